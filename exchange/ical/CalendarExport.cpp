// The export half of the calendar commands: CalendarText, ExportCalendar and the closing box.

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/FileDescriptor.h"
#include "base/IoError.h"
#include "base/Platform.h"
#include "calendar/EventRecord.h"
#include "exchange/CalendarPlan.h"
#include "exchange/EventList.h"
#include "exchange/ical/CalendarCommands.h"
#include "exchange/ical/ICalendarWriter.h"

namespace jb {

namespace {

std::string Counted(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

std::string CalendarText(std::string_view workDir, CalendarExportReport& report) {
  FileDescriptor events = OpenEventList(workDir);
  std::int64_t stamp = 0;
  std::size_t records = 0;
  if (events.IsOpen()) {
    // The time of the file read, so that the stamp changes exactly when the events may have.
    struct stat info;
    if (::fstat(events.Get(), &info) != 0) {
      ThrowIoError(errno, IoCode::ReadError, io_place::kEventSize);
    }
    stamp = info.st_mtim.tv_sec;
    records = static_cast<std::size_t>(info.st_size) / kEventRecordSize;
  }
  // Each record planned and written as it is read, into one entry and one text.
  CalendarPlanner planner(records);
  ICalendarWriter writer(stamp, JB_VERSION, records);
  CalendarEntry entry;
  report.written = report.noFixedDay = report.malformedDate = 0;
  VisitEventList(
      std::move(events),
      [&](std::string_view piece) {
        planner.PlanEach(piece, entry, [&](RecordPlan plan, const CalendarEntry& planned) {
          switch (plan) {
            case RecordPlan::Entry:
              writer.Write(planned);
              ++report.written;
              break;
            case RecordPlan::NoFixedDay:
              ++report.noFixedDay;
              break;
            case RecordPlan::MalformedDate:
              ++report.malformedDate;
              break;
          }
        });
      },
      [&] {
        planner.Restart();
        writer.Restart();
        report.written = report.noFixedDay = report.malformedDate = 0;
      });
  return std::move(writer).Finish();
}

CalendarExportReport ExportCalendar(std::string_view workDir, const std::string& exportPath) {
  CalendarExportReport report;
  const std::string text = CalendarText(workDir, report);
  report.result = WriteExportFile(workDir, exportPath, text);
  return report;
}

std::string CalendarExportSummary(const CalendarExportReport& report) {
  std::string text = Counted(report.written, "Ereignis", "Ereignisse") + " als Kalender exportiert";
  if (report.noFixedDay + report.malformedDate > 0) {
    text += "; " + std::to_string(report.noFixedDay + report.malformedDate) + " ausgelassen: ";
    if (report.noFixedDay > 0) {
      text += std::to_string(report.noFixedDay) + " ohne festen Tag im Jahr";
    }
    if (report.malformedDate > 0) {
      text += report.noFixedDay > 0 ? ", " : "";
      text += std::to_string(report.malformedDate) + " mit unlesbarem Datum";
    }
  }
  return text + ".";
}

void ShowCalendarExportSummary(MessageBoxService& boxes, const CalendarExportReport& report) {
  boxes.Show(BoxOwner::MainWindow, CalendarExportSummary(report), kCalendarExportCaption,
             BoxButtons::Ok);
}

}  // namespace jb
