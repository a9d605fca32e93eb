// The export half of the calendar commands: CalendarText, WriteCalendar, ExportCalendar and the
// closing box.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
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

// A subscribed event's record as a view of its columns.
std::string_view ColumnsOf(const SubscribedEvent& event) {
  return {event.record.data(), event.record.size()};
}

// The subscribed events' records that EREIGNIS.DAT holds as well, found as its records pass by:
// the address book's events are few, so they are what is kept and looked up, and EREIGNIS.DAT of
// any size still goes through without being held.
class SharedRecords {
 public:
  explicit SharedRecords(std::span<const SubscribedEvent> subscribed) {
    subscribed_.reserve(subscribed.size());
    for (const SubscribedEvent& event : subscribed) {
      subscribed_.insert(ColumnsOf(event));
    }
  }
  // Notes those of the records (82 bytes each) that are subscribed as well.
  void See(std::string_view records) {
    if (subscribed_.empty()) {
      return;
    }
    for (std::size_t at = 0; at + kEventRecordSize <= records.size(); at += kEventRecordSize) {
      const auto found = subscribed_.find(records.substr(at, kEventLineWidth));
      if (found != subscribed_.end()) {
        shared_.insert(*found);
      }
    }
  }
  bool IsShared(const SubscribedEvent& event) const {
    return !shared_.empty() && shared_.contains(ColumnsOf(event));
  }
  void Restart() { shared_.clear(); }

 private:
  std::unordered_set<std::string_view> subscribed_;  // views of the subscribed records
  std::unordered_set<std::string_view> shared_;
};

// The calendar of the event list that OpenEventList opened, to sink in pieces as it is made, each
// record planned and written as it is read, through one entry and one small buffer, then the
// subscribed events that EREIGNIS.DAT does not hold. beginAgain, when given, takes back what sink
// received, and the file is read once: should a later piece show that it is not in the regular
// form, the calendar begins anew with its lines. Without it, the file's form is known before
// anything goes to sink.
CalendarExportReport StreamCalendar(FileDescriptor events, const ICalendarWriter::Sink& sink,
                                    const std::function<void()>& beginAgain,
                                    std::span<const SubscribedEvent> subscribed,
                                    std::int64_t subscribedStamp) {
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
  stamp = std::max(stamp, subscribedStamp);
  CalendarPlanner planner(records);
  ICalendarWriter writer(stamp, JB_VERSION, records + subscribed.size(), sink);
  CalendarEntry entry;
  CalendarExportReport report;
  auto count = [&](RecordPlan plan, const CalendarEntry& planned) {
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
  };
  SharedRecords shared(subscribed);
  auto visit = [&](std::string_view piece) {
    shared.See(piece);
    planner.PlanEach(piece, entry, count);
  };
  auto restart = [&] {
    planner.Restart();
    writer.Restart();
    shared.Restart();
    report = {};
    beginAgain();
  };
  VisitEventList(std::move(events), visit,
                 beginAgain ? std::function<void()>(restart) : std::function<void()>());

  if (!subscribed.empty()) {
    // A planner of their own, as their UIDs are not counted among EREIGNIS.DAT's records.
    CalendarPlanner subscribedPlanner(subscribed.size());
    std::array<char, kEventRecordSize> record;
    record[kEventLineWidth] = '\r';
    record[kEventLineWidth + 1] = '\n';
    for (const SubscribedEvent& event : subscribed) {
      if (shared.IsShared(event)) {
        continue;
      }
      std::memcpy(record.data(), event.record.data(), kEventLineWidth);
      subscribedPlanner.PlanEach({record.data(), record.size()}, entry,
                                 [&](RecordPlan plan, CalendarEntry& planned) {
                                   planned.uid = event.uid;
                                   count(plan, planned);
                                 });
    }
  }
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

std::string CalendarText(std::string_view workDir, CalendarExportReport& report,
                         std::span<const SubscribedEvent> subscribed,
                         std::int64_t subscribedStamp) {
  FileDescriptor events = OpenEventList(workDir);
  std::string text;
  struct stat info;
  if (events.IsOpen() && ::fstat(events.Get(), &info) == 0) {
    // About what the writer takes for an event, so that the pieces never move the text.
    text.reserve((static_cast<std::size_t>(info.st_size) / kEventRecordSize + subscribed.size()) *
                     512 +
                 1024);
  }
  const CalendarExportReport made = StreamCalendar(
      std::move(events), [&](std::string_view piece) { text += piece; }, [&] { text.clear(); },
      subscribed, subscribedStamp);
  report.written = made.written;
  report.noFixedDay = made.noFixedDay;
  report.malformedDate = made.malformedDate;
  return text;
}

CalendarExportReport WriteCalendar(std::string_view workDir, int fd,
                                   std::span<const SubscribedEvent> subscribed,
                                   std::int64_t subscribedStamp) {
  // What went to fd stays there: the file's form is known before the first piece.
  return StreamCalendar(
      OpenEventList(workDir), [&](std::string_view piece) { WritePiece(fd, piece); }, {},
      subscribed, subscribedStamp);
}

CalendarExportReport ExportCalendar(std::string_view workDir, const std::string& exportPath,
                                    std::span<const SubscribedEvent> subscribed,
                                    std::int64_t subscribedStamp) {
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
                                seekable ? std::function<void()>(beginAgain) : nullptr, subscribed,
                                subscribedStamp);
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
