#include "exchange/ExchangeCommands.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "base/FileDescriptor.h"
#include "base/FileIo.h"
#include "base/IoError.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SysCalls.h"
#include "base/TextLineReader.h"
#include "calendar/EventSort.h"
#include "calendar/EventStore.h"
#include "exchange/EventList.h"
#include "exchange/ExportLine.h"
#include "exchange/ImportLine.h"
#include "exchange/PrintList.h"

namespace jb {

namespace {

constexpr std::string_view kProgramFileNames[] = {kEventFileName, kEventTempName, kOptionsFileName,
                                                  kAnnounceFileName};

// The wait cursor for one scope, lifted early where a box follows.
class WaitScope {
 public:
  explicit WaitScope(WaitCursor& wait) : wait_(wait) { wait_.Begin(); }
  ~WaitScope() { End(); }
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;
  void End() {
    if (std::exchange(shown_, false)) {
      wait_.End();
    }
  }

 private:
  WaitCursor& wait_;
  bool shown_ = true;
};

// Appends the events of the import file's lines to records; false when any line was malformed.
// Throws IoError at the exchange file's places.
bool AppendImportLines(TextLineReader& reader, std::string& records) {
  bool allLinesGood = true;
  char line[kImportLineMax];
  while (!reader.AtEnd()) {
    const std::size_t length = reader.ReadLine(line, sizeof line);
    if (std::optional<TEventRecord> record = ParseImportLine({line, length})) {
      records.append(EventRecordBytes(*record));
    } else {
      allLinesGood = false;  // dropped; the rest is still read
    }
  }
  return allLinesGood;
}

// Room for the records of an import file, from its size: a well-formed line has at least 12
// characters and a line end. Memory reserved and not used is never touched, so this costs
// nothing beyond the address space, which is bounded here.
std::size_t ImportRoom(const std::string& path) {
  constexpr std::size_t kShortestLine = 13;
  constexpr std::size_t kMostRoom = std::size_t{1} << 22;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || info.st_size <= 0) {
    return 0;
  }
  return std::min(static_cast<std::size_t>(info.st_size) / kShortestLine + 1, kMostRoom);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsProgramFileStat(std::string_view workDir, const struct stat& target) {
  for (const std::string_view name : kProgramFileNames) {
    struct stat own;
    if (::stat(JoinPath(workDir, name).c_str(), &own) == 0 && SameFile(own, target)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool ImportEvents(std::string_view workDir, const std::string& importPath, MessageBoxService& boxes,
                  WaitCursor& wait) {
  WaitScope waiting(wait);
  TextLineReader reader(io_place::kExchangeRead, io_place::kExchangeClose);
  if (!reader.Open(importPath)) {
    ThrowIoError(errno, IoCode::FileNotFound, io_place::kExchangeOpen);
  }
  // Both files are read whole before anything is written, so that even a file of the program
  // chosen for import is read as it was.
  std::string records = ReadEventList(workDir, ImportRoom(importPath));
  const bool allLinesGood = AppendImportLines(reader, records);
  reader.Close();
  if (allLinesGood) {
    StoreSortedEventBytes(workDir, records);
    return true;
  }
  // EREIGNIS.DAT stays as it was; the scratch file keeps what the import got so far.
  ReplaceEventTemp(workDir, records);
  waiting.End();
  boxes.Beep(BeepKind::Exclamation);
  boxes.Show(BoxOwner::MainWindow, kImportErrorText, kImportErrorCaption, BoxButtons::YesNo);
  return false;
}

bool IsProgramFile(std::string_view workDir, const std::string& path) {
  struct stat target;
  return ::stat(path.c_str(), &target) == 0 && IsProgramFileStat(workDir, target);
}

ExportResult ExportEvents(std::string_view workDir, const std::string& exportPath) {
  // Opened without truncating, so that a file of the program is seen before it is harmed.
  const int fd = sys::Open(exportPath.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    // With O_CREAT a missing entry can only be a directory on the way.
    ThrowIoError(errno == ENOENT ? ENOTDIR : errno, IoCode::WriteError, io_place::kExchangeCreate);
  }
  FileDescriptor file(fd);
  struct stat target;
  if (::fstat(file.Get(), &target) != 0) {
    ThrowIoError(errno, IoCode::WriteError, io_place::kExchangeCreate);
  }
  if (IsProgramFileStat(workDir, target)) {
    return ExportResult::ProgramFile;
  }
  // A device or a pipe is written as it is; only a file has a length to cut and a disk to reach.
  // The file is cut once EREIGNIS.DAT has been read far enough to give its first records, so
  // that a failure to read it leaves the target as it was.
  const bool regular = S_ISREG(target.st_mode);
  bool cut = !regular;
  auto cutOnce = [&] {
    if (!std::exchange(cut, true) && sys::Ftruncate(file.Get(), 0) != 0) {
      ThrowIoError(errno, IoCode::WriteError, io_place::kExchangeCreate);
    }
  };
  // The lines go out in pieces as the records come in, so that neither is ever held whole.
  constexpr std::size_t kChunk = 64 * 1024;
  std::string chunk;
  chunk.reserve(kChunk + kExportLineMax + 2);
  auto writeChunk = [&] {
    if (!WriteFully(file.Get(), chunk.data(), chunk.size())) {
      ThrowIoError(errno, IoCode::WriteError, io_place::kExchangeWrite);
    }
    chunk.clear();
  };
  VisitEventList(workDir, [&](std::string_view records) {
    cutOnce();
    for (std::size_t at = 0; at < records.size(); at += kEventRecordSize) {
      TEventRecord record;
      std::memcpy(&record, records.data() + at, kEventRecordSize);
      AppendExportLine(record, chunk);
      if (chunk.size() >= kChunk) {
        writeChunk();
      }
    }
  });
  cutOnce();
  if (!chunk.empty()) {
    writeChunk();
  }
  if (regular && sys::Fsync(file.Get()) != 0) {
    ThrowIoError(errno, IoCode::WriteError, io_place::kExchangeFlush);
  }
  if (sys::Close(file.Release()) != 0) {
    ThrowIoError(errno, IoCode::WriteError, io_place::kExchangeClose);
  }
  return ExportResult::Written;
}

void ShowProgramFileRefusal(MessageBoxService& boxes) {
  boxes.Beep(BeepKind::Exclamation);
  boxes.Show(BoxOwner::MainWindow, kProgramFileText, kExportCaption, BoxButtons::Ok);
}

bool PrintEventList(std::string_view workDir, Printer& printer) {
  return printer.Print(BuildPrintStream(EventRecordsFromBytes(ReadEventList(workDir))));
}

void ShowNoPrinter(MessageBoxService& boxes) {
  boxes.Beep(BeepKind::Exclamation);
  boxes.Show(BoxOwner::MainWindow, kNoPrinterText, kPrintCaption, BoxButtons::Ok);
}

}  // namespace jb
