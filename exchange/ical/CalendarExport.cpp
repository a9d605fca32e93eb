// The export half of the calendar commands: CalendarText, WriteCalendar, ExportCalendar and the
// closing box.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/FileDescriptor.h"
#include "base/FileIo.h"
#include "base/IoError.h"
#include "base/Platform.h"
#include "base/SysCalls.h"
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

namespace {

// The calendar of the event list that OpenEventList opened, to sink in pieces as it is made, each
// record planned and written as it is read, through one entry and one small buffer. beginAgain,
// when given, takes back what sink received, and the file is read once: should a later piece show
// that it is not in the regular form, the calendar begins anew with its lines. Without it, the
// file's form is known before anything goes to sink.
CalendarExportReport StreamCalendar(FileDescriptor events, const ICalendarWriter::Sink& sink,
                                    const std::function<void()>& beginAgain) {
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
  CalendarPlanner planner(records);
  ICalendarWriter writer(stamp, JB_VERSION, records, sink);
  CalendarEntry entry;
  CalendarExportReport report;
  auto visit = [&](std::string_view piece) {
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
  };
  auto restart = [&] {
    planner.Restart();
    writer.Restart();
    report = {};
    beginAgain();
  };
  VisitEventList(std::move(events), visit,
                 beginAgain ? std::function<void()>(restart) : std::function<void()>());
  std::move(writer).Finish();
  return report;
}

// Writes piece to fd whole; IoError at the exchange file's write place where it cannot.
void WritePiece(int fd, std::string_view piece) {
  if (!WriteFully(fd, piece.data(), piece.size())) {
    ThrowIoError(errno, IoCode::WriteError, io_place::kExchangeWrite);
  }
}

}  // namespace

std::string CalendarText(std::string_view workDir, CalendarExportReport& report) {
  FileDescriptor events = OpenEventList(workDir);
  std::string text;
  struct stat info;
  if (events.IsOpen() && ::fstat(events.Get(), &info) == 0) {
    // About what the writer takes for an event, so that the pieces never move the text.
    text.reserve(static_cast<std::size_t>(info.st_size) / kEventRecordSize * 512 + 1024);
  }
  const CalendarExportReport made = StreamCalendar(
      std::move(events), [&](std::string_view piece) { text += piece; }, [&] { text.clear(); });
  report.written = made.written;
  report.noFixedDay = made.noFixedDay;
  report.malformedDate = made.malformedDate;
  return text;
}

CalendarExportReport WriteCalendar(std::string_view workDir, int fd) {
  // What went to fd stays there: the file's form is known before the first piece.
  return StreamCalendar(OpenEventList(workDir),
                        [&](std::string_view piece) { WritePiece(fd, piece); }, {});
}

CalendarExportReport ExportCalendar(std::string_view workDir, const std::string& exportPath) {
  // Opened first, so that a file that cannot be read is refused before the target is made.
  FileDescriptor events = OpenEventList(workDir);
  CalendarExportReport report;
  const ExportResult result = WriteExportFile(
      workDir, exportPath, [&](int fd, bool seekable, const std::function<void()>& beforeFirst) {
        bool begun = false;
        auto sink = [&](std::string_view piece) {
          if (!std::exchange(begun, true) && beforeFirst) {
            beforeFirst();
          }
          WritePiece(fd, piece);
        };
        auto beginAgain = [&] {
          if (begun && (sys::Ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)) {
            ThrowIoError(errno, IoCode::WriteError, io_place::kExchangeCreate);
          }
        };
        report = StreamCalendar(std::move(events), sink,
                                seekable ? std::function<void()>(beginAgain) : nullptr);
      });
  report.result = result;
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
