#include "exchange/ExchangeCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "base/Cp1252.h"
#include "base/FileBound.h"
#include "base/FileDescriptor.h"
#include "base/FileIo.h"
#include "base/FileReplace.h"
#include "base/IoError.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/ReadOnlyFile.h"
#include "base/SysCalls.h"
#include "base/TextLineReader.h"
#include "base/Transliterate.h"
#include "base/WaitScope.h"
#include "calendar/EventSort.h"
#include "calendar/EventStore.h"
#include "exchange/EventList.h"
#include "exchange/ExportLine.h"
#include "exchange/ForeignImport.h"
#include "exchange/ImportLine.h"
#include "exchange/PrintList.h"

namespace jb {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProgramFileNames[] = {
    kEventFileName,   kEventTempName,    kEventBackupName,  kEventUtf8BackupName,
    kOptionsFileName, kAnnounceFileName, kContactsFileName, kContactsSettingsName};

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

// The byte order mark with which some editors begin a file they save in UTF-8.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Whether text is what an editor writes in UTF-8: well-formed UTF-8 throughout, with at least one
// character of more than one byte that is not the byte order mark. Windows-1252 text almost never
// passes, since its umlauts stand alone between ASCII letters; text with no more than the mark
// would read the same either way, and is taken as it stands.
bool IsUtf8Text(std::string_view text) {
  bool multiByte = false;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = DecodeUtf8(text, i);
    if (!c.valid) {
      return false;
    }
    multiByte = multiByte || c.code != U'\uFEFF';
    i += c.length;
  }
  return multiByte;
}

// The import file's bytes as its lines are read, and whether they are the file's own.
struct ImportText {
  std::string bytes;
  bool converted = false;  // from UTF-8, without the mark at the start or what follows a Ctrl-Z
};

// The import file, open at file, read whole from its start, and closed. A file saved in UTF-8 is
// made Windows-1252 (Utf8ToCp1252), so that "Jürgen" is stored as the file means it, not as the
// two bytes of its ü. Throws IoError at the exchange file's places, and FileTooLarge: its events
// are held in memory with the old ones until all are stored.
ImportText ReadImportText(FileDescriptor file) {
  ImportText text{ReadForeignFile(file)};
  if (sys::Close(file.Release()) != 0) {
    ThrowIoError(errno, IoCode::ReadError, io_place::kExchangeClose);
  }
  std::string_view read = text.bytes;
  if (read.starts_with(kUtf8Bom)) {
    read.remove_prefix(kUtf8Bom.size());
  }
  // Only what comes before a Ctrl-Z is read as lines, so only that decides.
  read = read.substr(0, read.find(TextLineReader::kCtrlZ));
  if (IsUtf8Text(read)) {
    text.bytes = Utf8ToCp1252(read);
    text.converted = true;
  }
  return text;
}

// The lines of the import text, read by reader.
void OpenImportReader(TextLineReader& reader, const ImportText& text) {
  reader.OpenBytes(text.bytes);
  if (!text.converted) {
    // The mark is no part of the first line, which would then never be well formed.
    reader.SkipStart(kUtf8Bom);
  }
}

// Whether path, after its symbolic links, is something else than a regular file, or a name whose
// links loop. A name that cannot be looked up for another reason may still be a file.
bool IsNoRegularFile(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    return errno == ELOOP;
  }
  return !S_ISREG(info.st_mode);
}

// The number of lines of the import text, counted ahead so that the records are read into a
// buffer of exactly the room they need.
std::size_t CountImportLines(const ImportText& text) {
  TextLineReader reader(io_place::kExchangeRead, io_place::kExchangeClose);
  OpenImportReader(reader, text);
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
  FileDescriptor file(OpenReadOnlyFile(importPath));
  if (!file.IsOpen()) {
    ThrowIoError(errno, IoCode::FileNotFound, io_place::kExchangeOpen);
  }
  return ImportEvents(workDir, std::move(file), boxes, wait);
}

std::optional<FileDescriptor> OpenImportFile(const std::string& path) {
  // Known by its name first, so that a device is not even opened: for some, the open or the close
  // already acts.
  if (IsNoRegularFile(path)) {
    return std::nullopt;
  }
  // Without waiting, as the name may have become a FIFO since, which would wait for a writer.
  FileDescriptor file(sys::Open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!file.IsOpen()) {
    const int err = errno;
    // ENXIO and ENODEV: a socket, or a device without its driver.
    if (err == ELOOP || err == ENXIO || err == ENODEV || IsNoRegularFile(path)) {
      return std::nullopt;
    }
    ThrowIoError(err, IoCode::FileNotFound, io_place::kExchangeOpen);
  }
  // What was opened decides: the name may have been given to another file since it was looked up.
  struct stat opened;
  if (::fstat(file.Get(), &opened) != 0) {
    ThrowIoError(errno, IoCode::FileNotFound, io_place::kExchangeOpen);
  }
  if (!S_ISREG(opened.st_mode)) {
    return std::nullopt;
  }
  // Without effect on a regular file today, but its reads are meant to wait.
  (void)::fcntl(file.Get(), F_SETFL, 0);
  return file;
}

bool ImportEvents(std::string_view workDir, FileDescriptor importFile, MessageBoxService& boxes,
                  WaitCursor& wait) {
  WaitScope waiting(wait);
  // Both files are read whole before anything is written, so that even a file of the program
  // chosen for import is read as it was.
  // Room for every line to be an event, up to a bound: a large file chosen by mistake, whose
  // lines are mostly malformed, must not claim memory it will never fill.
  constexpr std::size_t kMostRoom = std::size_t{1} << 20;
  ImportText text = ReadImportText(std::move(importFile));
  std::string records = ReadEventList(workDir, std::min(CountImportLines(text), kMostRoom));
  TextLineReader reader(io_place::kExchangeRead, io_place::kExchangeClose);
  OpenImportReader(reader, text);
  const bool allLinesGood = AppendImportLines(reader, records);
  reader.Close();
  text = {};  // its room is the sort's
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

namespace {

// Whether path, which does not exist, is where one of the program's files would be created: the
// same name in the same directory, also where either is reached through a symbolic link.
bool WouldBeProgramFile(std::string_view workDir, const std::string& path) {
  auto folder = [](const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
  };
  const fs::path target = ResolveLinks(path);
  struct stat targetFolder;
  if (::stat(folder(target).c_str(), &targetFolder) != 0) {
    return false;
  }
  for (const std::string_view name : kProgramFileNames) {
    const fs::path own = ResolveLinks(JoinPath(workDir, name));
    struct stat ownFolder;
    if (own.filename() == target.filename() && ::stat(folder(own).c_str(), &ownFolder) == 0 &&
        SameFile(ownFolder, targetFolder)) {
      return true;
    }
  }
  return false;
}

// The exchange file's places for its replacement through a scratch file: each step at the place
// of the same step on the target itself, and the two the target itself does not have, the
// permission bits and the rename, at the place of its write.
constexpr ReplacePlaces kExportReplacePlaces{io_place::kExchangeCreate, io_place::kExchangeWrite,
                                             io_place::kExchangeWrite,  io_place::kExchangeFlush,
                                             io_place::kExchangeClose,  io_place::kExchangeWrite};

[[noreturn]] void ThrowCreateError(int err) {
  // With O_CREAT a missing entry can only be a directory on the way; ENXIO is a pipe without a
  // reader or a device without its driver.
  ThrowIoError(err == ENOENT  ? ENOTDIR
               : err == ENXIO ? EACCES
                              : err,
               IoCode::WriteError, io_place::kExchangeCreate);
}

// The export target opened with flags; the fatal stop at its create place where it cannot be.
FileDescriptor OpenExportTarget(const std::string& path, int flags) {
  const int fd = sys::Open(path.c_str(), flags, 0666);
  if (fd < 0) {
    ThrowCreateError(errno);
  }
  return FileDescriptor(fd);
}

// Writes the export's lines for the event list to fd as the records come in, in pieces of 64 KiB,
// so that neither is ever held whole. beforeFirst, when given, runs once before the first line is
// written, also for an empty list. A seekable fd is begun again should the event file turn out not
// to be in the regular form; what a device or a pipe has taken cannot be taken back.
void WriteExportLines(FileDescriptor events, int fd, bool seekable,
                      const std::function<void()>& beforeFirst) {
  bool begun = false;
  auto beginOnce = [&] {
    if (!std::exchange(begun, true) && beforeFirst) {
      beforeFirst();
    }
  };
  constexpr std::size_t kChunk = 64 * 1024;
  std::string chunk;
  chunk.reserve(kChunk + kExportLineMax + 2);
  auto writeChunk = [&] {
    if (!WriteFully(fd, chunk.data(), chunk.size())) {
      ThrowIoError(errno, IoCode::WriteError, io_place::kExchangeWrite);
    }
    chunk.clear();
  };
  auto exportRecords = [&](std::string_view records) {
    beginOnce();
    for (std::size_t at = 0; at < records.size(); at += kEventRecordSize) {
      TEventRecord record;
      std::memcpy(&record, records.data() + at, kEventRecordSize);
      AppendExportLine(record, chunk);
      if (chunk.size() >= kChunk) {
        writeChunk();
      }
    }
  };
  auto beginAgain = [&] {
    chunk.clear();
    if (sys::Ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
      ThrowIoError(errno, IoCode::WriteError, io_place::kExchangeCreate);
    }
  };
  VisitEventList(std::move(events), exportRecords,
                 seekable ? std::function<void()>(beginAgain) : std::function<void()>());
  beginOnce();
  if (!chunk.empty()) {
    writeChunk();
  }
}

// Writes content to fd in pieces of 64 KiB, so that a failure can stop it at any of them.
void WriteExportContent(int fd, std::string_view content) {
  constexpr std::size_t kChunk = 64 * 1024;
  for (std::size_t at = 0; at < content.size(); at += kChunk) {
    const std::size_t size = std::min(kChunk, content.size() - at);
    if (!WriteFully(fd, content.data() + at, size)) {
      ThrowIoError(errno, IoCode::WriteError, io_place::kExchangeWrite);
    }
  }
}

// The export written into the target itself: for a device or a pipe, and for a file whose folder
// may not be written, so that it cannot be replaced.
ExportResult ExportInPlace(std::string_view workDir, const std::string& exportPath,
                           const ExportWriter& write) {
  // Opened without truncating, so that a file of the program is seen before it is harmed, and
  // without waiting, so that a pipe nobody reads cannot hang the program.
  FileDescriptor file(
      OpenExportTarget(exportPath, O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  const int fd = file.Get();
  const int status = ::fcntl(fd, F_GETFL);
  if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
    ThrowIoError(errno, IoCode::WriteError, io_place::kExchangeCreate);
  }
  struct stat target;
  if (::fstat(fd, &target) != 0) {
    ThrowIoError(errno, IoCode::WriteError, io_place::kExchangeCreate);
  }
  if (IsProgramFileStat(workDir, target)) {
    return ExportResult::ProgramFile;
  }
  // Only a file has a length to cut and a disk to reach. It is cut once EREIGNIS.DAT has been
  // read far enough to give its first records, so that a failure to read it leaves the target as
  // it was.
  const bool regular = S_ISREG(target.st_mode);
  auto cut = [&] {
    if (sys::Ftruncate(fd, 0) != 0) {
      ThrowIoError(errno, IoCode::WriteError, io_place::kExchangeCreate);
    }
  };
  write(fd, regular, regular ? std::function<void()>(cut) : nullptr);
  if (regular && sys::Fsync(fd) != 0) {
    ThrowIoError(errno, IoCode::WriteError, io_place::kExchangeFlush);
  }
  if (sys::Close(file.Release()) != 0) {
    ThrowIoError(errno, IoCode::WriteError, io_place::kExchangeClose);
  }
  return ExportResult::Written;
}

// The target of an export, replaced whole or written in place as ExportEvents describes, with
// the content that write gives it.
ExportResult WriteExportTarget(std::string_view workDir, const std::string& exportPath,
                               const ExportWriter& write) {
  struct stat info;
  const bool exists = ::stat(exportPath.c_str(), &info) == 0;
  const bool missing = !exists && errno == ENOENT && !fs::path(exportPath).filename().empty();
  if (!(exists && S_ISREG(info.st_mode)) && !missing) {
    // A device or a pipe is written as it is; for anything else, its open says what is wrong.
    return ExportInPlace(workDir, exportPath, write);
  }
  if (exists) {
    // Opened as the target itself would be, so that a file that may not be written is refused as
    // before, and a file of the program is known by the file opened.
    FileDescriptor file(OpenExportTarget(exportPath, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat opened;
    if (::fstat(file.Get(), &opened) != 0) {
      ThrowIoError(errno, IoCode::WriteError, io_place::kExchangeCreate);
    }
    if (IsProgramFileStat(workDir, opened)) {
      return ExportResult::ProgramFile;
    }
    if (!S_ISREG(opened.st_mode)) {
      return ExportInPlace(workDir, exportPath, write);  // it became one meanwhile
    }
  } else if (WouldBeProgramFile(workDir, exportPath)) {
    return ExportResult::ProgramFile;
  }
  // The new content goes to a scratch file beside the target, which takes the target's place only
  // once it is complete and on the disk: a full disk or a failing one leaves the old file whole.
  const std::string target = ResolveLinks(exportPath);
  RemoveAbandonedScratchFiles(target);
  FileReplacement replacement;
  if (!replacement.Begin(target)) {
    if (errno == EACCES || errno == EPERM || errno == EROFS) {
      // The target's folder may not be written: the target is written where it stands.
      return ExportInPlace(workDir, exportPath, write);
    }
    ThrowCreateError(errno);
  }
  write(replacement.Fd(), true, {});
  replacement.Commit(kExportReplacePlaces);
  return ExportResult::Written;
}

}  // namespace

ExportResult ExportEvents(std::string_view workDir, const std::string& exportPath) {
  // Opened first, so that a file that cannot be read whole is refused before the target is made.
  FileDescriptor events = OpenEventList(workDir);
  return WriteExportTarget(workDir, exportPath,
                           [&](int fd, bool seekable, const std::function<void()>& beforeFirst) {
                             WriteExportLines(std::move(events), fd, seekable, beforeFirst);
                           });
}

ExportResult WriteExportFile(std::string_view workDir, const std::string& exportPath,
                             std::string_view content) {
  return WriteExportTarget(workDir, exportPath,
                           [&](int fd, bool, const std::function<void()>& beforeFirst) {
                             if (beforeFirst) {
                               beforeFirst();
                             }
                             WriteExportContent(fd, content);
                           });
}

ExportResult WriteExportFile(std::string_view workDir, const std::string& exportPath,
                             const ExportWriter& write) {
  return WriteExportTarget(workDir, exportPath, write);
}

void ShowNotRegularRefusal(MessageBoxService& boxes, std::string_view name,
                           std::string_view caption) {
  std::string text = "\x84";
  text.append(name);
  text += '\x93';
  text.append(kNotRegularText);
  boxes.Beep(BeepKind::Exclamation);
  boxes.Show(BoxOwner::MainWindow, text, caption, BoxButtons::Ok);
}

void ShowProgramFileRefusal(MessageBoxService& boxes, std::string_view caption) {
  boxes.Beep(BeepKind::Exclamation);
  boxes.Show(BoxOwner::MainWindow, kProgramFileText, caption, BoxButtons::Ok);
}

bool PrintEventList(std::string_view workDir, Printer& printer) {
  return printer.Print(BuildPrintStream(EventRecordsFromBytes(ReadEventList(workDir))));
}

void ShowNoPrinter(MessageBoxService& boxes) {
  boxes.Beep(BeepKind::Exclamation);
  boxes.Show(BoxOwner::MainWindow, kNoPrinterText, kPrintCaption, BoxButtons::Ok);
}

}  // namespace jb
