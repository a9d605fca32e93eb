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
  std::string records;
  if (events.IsOpen()) {
    // The time of the file read, so that the stamp changes exactly when the events may have.
    struct stat info;
    if (::fstat(events.Get(), &info) != 0) {
      ThrowIoError(errno, IoCode::ReadError, io_place::kEventSize);
    }
    stamp = info.st_mtim.tv_sec;
    records.reserve(static_cast<std::size_t>(info.st_size));
  }
  VisitEventList(
      std::move(events), [&](std::string_view piece) { records.append(piece); },
      [&] { records.clear(); });
  const CalendarPlan plan = PlanCalendar(records, stamp);
  report.written = plan.entries.size();
  report.noFixedDay = plan.noFixedDay;
  report.malformedDate = plan.malformedDate;
  return ICalendarText(plan, JB_VERSION);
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
