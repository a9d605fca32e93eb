#include "exchange/ExchangeCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include "base/FileBound.h"
#include "base/FileDescriptor.h"
#include "base/FileIo.h"
#include "base/IoError.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SysCalls.h"
#include "base/TextLineReader.h"
#include "base/WaitScope.h"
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

void OpenImportFile(TextLineReader& reader, const std::string& path) {
  if (!reader.Open(path)) {
    ThrowIoError(errno, IoCode::FileNotFound, io_place::kExchangeOpen);
  }
  // Its events are held in memory with the old ones until all are stored.
  RequireWithinFileBound(reader.Size(), kImportFileSubject);
}

// The number of lines of the import file, counted ahead so that the records are read into a
// buffer of exactly the room they need.
std::size_t CountImportLines(const std::string& path) {
  TextLineReader reader(io_place::kExchangeRead, io_place::kExchangeClose);
  OpenImportFile(reader, path);
  std::size_t lines = 0;
  char none;
  while (!reader.AtEnd()) {
    reader.ReadLine(&none, 0);
    ++lines;
  }
  reader.Close();
  return lines;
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
  // Both files are read whole before anything is written, so that even a file of the program
  // chosen for import is read as it was.
  // Room for every line to be an event, up to a bound: a large file chosen by mistake, whose
  // lines are mostly malformed, must not claim memory it will never fill.
  constexpr std::size_t kMostRoom = std::size_t{1} << 20;
  std::string records = ReadEventList(workDir, std::min(CountImportLines(importPath), kMostRoom));
  TextLineReader reader(io_place::kExchangeRead, io_place::kExchangeClose);
  OpenImportFile(reader, importPath);
  const bool allLinesGood = AppendImportLines(reader, records);
  reader.Close();
  if (allLinesGood) {
    StoreSortedEventBuffer(workDir, records);
    return true;
  }
  // EREIGNIS.DAT stays as it was; the scratch file keeps what the import got so far.
  ReplaceEventTemp(workDir, records);
  waiting.Lift();
  boxes.Beep(BeepKind::Exclamation);
  boxes.Show(BoxOwner::MainWindow, kImportErrorText, kImportErrorCaption, BoxButtons::YesNo);
  return false;
}

bool IsProgramFile(std::string_view workDir, const std::string& path) {
  struct stat target;
  return ::stat(path.c_str(), &target) == 0 && IsProgramFileStat(workDir, target);
}

ExportResult ExportEvents(std::string_view workDir, const std::string& exportPath) {
  // Opened first, so that a file that cannot be read whole is refused before the target is made.
  FileDescriptor events = OpenEventList(workDir);
  // Opened without truncating, so that a file of the program is seen before it is harmed, and
  // without waiting, so that a pipe nobody reads cannot hang the program.
  const int fd =
      sys::Open(exportPath.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    // With O_CREAT a missing entry can only be a directory on the way; ENXIO is a pipe without a
    // reader or a device without its driver.
    const int err = errno == ENOENT ? ENOTDIR : errno == ENXIO ? EACCES : errno;
    ThrowIoError(err, IoCode::WriteError, io_place::kExchangeCreate);
  }
  FileDescriptor file(fd);
  const int status = ::fcntl(fd, F_GETFL);
  if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
    ThrowIoError(errno, IoCode::WriteError, io_place::kExchangeCreate);
  }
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
  auto exportRecords = [&](std::string_view records) {
    cutOnce();
    for (std::size_t at = 0; at < records.size(); at += kEventRecordSize) {
      TEventRecord record;
      std::memcpy(&record, records.data() + at, kEventRecordSize);
      AppendExportLine(record, chunk);
      if (chunk.size() >= kChunk) {
        writeChunk();
      }
    }
  };
  // A file can be written as EREIGNIS.DAT is read, and begun again should it turn out not to be
  // in the regular form; what a device or a pipe has taken cannot be taken back.
  auto beginAgain = [&] {
    chunk.clear();
    if (sys::Ftruncate(file.Get(), 0) != 0 || ::lseek(file.Get(), 0, SEEK_SET) != 0) {
      ThrowIoError(errno, IoCode::WriteError, io_place::kExchangeCreate);
    }
  };
  VisitEventList(std::move(events), exportRecords,
                 regular ? std::function<void()>(beginAgain) : std::function<void()>());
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
