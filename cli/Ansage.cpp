#include "cli/Ansage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "announce/Announcer.h"
#include "base/FileBound.h"
#include "base/IoError.h"
#include "base/Paths.h"
#include "base/ReadOnlyFile.h"
#include "base/SysCalls.h"
#include "cli/AnsageOptions.h"
#include "cli/DataDirectory.h"
#include "cli/TerminalText.h"
#include "options/TOptionsRecord.h"

namespace jb {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string Prefixed(std::string_view message) {
  std::string line(kAnsageName);
  line += ": ";
  line += message;
  line += '\n';
  return line;
}

// Why a file operation failed, in German.
std::string Reason(int err) {
  switch (err) {
    case ENOENT:
      return "nicht gefunden";
    case EACCES:
    case EPERM:
      return "Zugriff verweigert";
    case EISDIR:
      return "ist ein Verzeichnis, keine Datei";
    case ENOTDIR:
      return "ein Teil des Pfades ist kein Verzeichnis";
    case ELOOP:
      return "zu viele symbolische Verknüpfungen";
    case ENAMETOOLONG:
      return "der Name ist zu lang";
    case EIO:
      return "Ein-/Ausgabefehler";
    default:
      return "Fehler " + std::to_string(err) + " (" + std::strerror(err) + ")";
  }
}

std::string Reason(IoCode code) {
  switch (code) {
    case IoCode::FileNotFound:
      return "nicht gefunden";
    case IoCode::PathNotFound:
      return "Pfad nicht gefunden";
    case IoCode::AccessDenied:
      return "Zugriff verweigert";
    case IoCode::ReadError:
      return "Lesefehler";
    case IoCode::WriteError:
      return "Schreibfehler";
    case IoCode::FileNotOpen:
    case IoCode::NotOpenForInput:
    case IoCode::NotOpenForOutput:
      return "Datei nicht geöffnet";
  }
  return "Fehler " + std::to_string(static_cast<int>(code));
}

// The file a failing place of the core names.
std::string_view PlaceFile(IoPlace place) {
  switch (place.file) {
    case 1:
      return kAnnounceFileName;
    case 2:
      return kEventFileName;
    case 3:
      return kOptionsFileName;
    default:
      return "?";
  }
}

// ANSAGE.TXT kept in memory: the core creates it, writes it and closes it as it would a file.
class MemorySinkFactory : public TextSinkFactory {
 public:
  explicit MemorySinkFactory(std::string& bytes) : bytes_(bytes) {}

  std::unique_ptr<TextSink> Create(const std::string&) override {
    bytes_.clear();
    return std::make_unique<MemorySink>(bytes_);
  }

 private:
  class MemorySink : public TextSink {
   public:
    explicit MemorySink(std::string& bytes) : bytes_(bytes) {}
    void Write(std::string_view bytes) override { bytes_.append(bytes); }
    void Close() override {}

   private:
    std::string& bytes_;
  };

  std::string& bytes_;
};

class NoMelodies : public MelodyRequest {
 public:
  void PlayMelody(std::uint8_t) override {}
};

// The warnings as lines of standard error: each line of EREIGNIS.DAT with a control character
// once, and every one of them. A box stops the program until it is answered, which is why the
// window shows a few; a terminal takes them all at no cost.
class ControlLineWarnings : public ControlLineReport {
 public:
  ControlLineWarnings(std::string path, std::string& err) : path_(std::move(path)), err_(err) {}

  void ControlLine(std::size_t number, std::string_view line) override {
    const std::size_t last = line.find_last_not_of(' ');
    line = line.substr(0, last == std::string_view::npos ? 0 : last + 1);
    std::string message = PrintableUtf8(path_) + ", Zeile " + std::to_string(number) +
                          ": Steuerzeichen (Tabulator ?): ";
    AppendTerminalText(message, line);
    err_ += Prefixed(message);
  }

 private:
  std::string path_;
  std::string& err_;
};

// Boxes as lines of standard error. The core shows none here, since its warnings go to
// ControlLineWarnings; this only keeps any future box from being lost.
class ErrBoxes : public MessageBoxService {
 public:
  explicit ErrBoxes(std::string& err) : err_(err) {}
  void Beep(BeepKind) override {}
  BoxAnswer Show(BoxOwner, std::string_view text, std::string_view caption, BoxButtons) override {
    err_ += Prefixed(TerminalText(caption) + ": " + TerminalText(text));
    return BoxAnswer::Ok;
  }
  void ShowFatal(std::string_view text) override { err_ += Prefixed(TerminalText(text)); }

 private:
  std::string& err_;
};

// The scan's report of an EREIGNIS.DAT it would not read.
class OversizeNote : public OversizeFileReport {
 public:
  void OversizeFile(std::int64_t size) override { size_ = size; }
  std::optional<std::int64_t> Size() const { return size_; }

 private:
  std::optional<std::int64_t> size_;
};

bool IsMissing(int err) {
  return err == ENOENT || err == ENOTDIR;
}

// The data directory: the one asked for, or the working directory, or the launcher's when the
// working directory holds no EREIGNIS.DAT. Empty with error set when there is none to use.
std::string ChooseDirectory(const AnsageOptions& options, std::string& error) {
  if (options.dir) {
    const std::string& dir = *options.dir;
    struct stat info;
    if (::stat(dir.c_str(), &info) != 0) {
      error = PrintableUtf8(dir) + ": " +
              (IsMissing(errno) ? std::string("Verzeichnis nicht gefunden") : Reason(errno));
      return {};
    }
    if (!S_ISDIR(info.st_mode)) {
      error = PrintableUtf8(dir) + ": ist kein Verzeichnis";
      return {};
    }
    return dir;
  }

  const std::string cwd = CurrentDirectory();
  struct stat info;
  if (::stat(JoinPath(cwd, kEventFileName).c_str(), &info) == 0 || !IsMissing(errno)) {
    return cwd;
  }
  DataDirectory data = DesktopDataDirectory();
  if (data.path.empty()) {
    error =
        "keine EREIGNIS.DAT im Arbeitsverzeichnis, und das Datenverzeichnis ist nicht zu "
        "finden: " +
        data.error;
  }
  return data.path;
}

// Whether EREIGNIS.DAT can be read, when it is there. The scan takes a file it cannot open as
// missing, which suits a window that must come up; a command that said nothing about a file it
// could not read would pass an error off as a day without events.
std::string CheckEventFile(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    return IsMissing(errno) ? std::string() : Reason(errno);
  }
  if (S_ISDIR(info.st_mode)) {
    return Reason(EISDIR);
  }
  if (!S_ISREG(info.st_mode)) {
    return "ist keine gewöhnliche Datei";
  }
  const int fd = OpenReadOnlyFile(path);
  if (fd < 0) {
    return Reason(errno);
  }
  sys::Close(fd);
  return {};
}

// The lines of an announcement, without the empty ones, as UTF-8 with LF.
std::string TerminalLines(std::string_view announcement) {
  std::string out;
  out.reserve(announcement.size());
  while (!announcement.empty()) {
    const std::size_t end = announcement.find(kLineEnd);
    const std::string_view line = announcement.substr(0, end);
    if (!line.empty()) {
      AppendTerminalText(out, line);
      out += '\n';
    }
    if (end == std::string_view::npos) {
      break;
    }
    announcement.remove_prefix(end + kLineEnd.size());
  }
  return out;
}

}  // namespace

AnsageResult RunAnsage(const std::vector<std::string>& args, Clock& clock) {
  AnsageResult result;
  const ParsedArguments parsed = ParseAnsageArguments(args);
  if (!parsed.error.empty()) {
    result.err =
        Prefixed(parsed.error) + "„" + std::string(kAnsageName) + " --help“ zeigt die Optionen.\n";
    return result;
  }
  const AnsageOptions& options = parsed.options;
  if (options.help) {
    result.out = kAnsageHelp;
    result.status = kAnsageAnnounced;
    return result;
  }

  std::string error;
  const std::string dir = ChooseDirectory(options, error);
  if (!error.empty()) {
    result.err = Prefixed(error);
    return result;
  }
  const std::string eventPath = JoinPath(dir, kEventFileName);
  if (error = CheckEventFile(eventPath); !error.empty()) {
    result.err = Prefixed(PrintableUtf8(eventPath) + ": " + error);
    return result;
  }

  AnnounceState state;
  FillNameTables(state);
  state.WorkDir = dir;
  if (options.days) {
    state.AlarmDays = *options.days;
  } else if (const std::optional<TOptionsRecord> saved = ReadOptionsFile(dir)) {
    state.AlarmDays = saved->AlarmDays;
  }

  MomentClock moment(clock, options.date, options.time);
  NoMelodies melodies;
  ErrBoxes boxes(result.err);
  std::string announcement;
  Announcer announcer(state, moment, melodies, boxes,
                      std::make_unique<MemorySinkFactory>(announcement));
  ControlLineWarnings warnings(eventPath, result.err);
  announcer.ReportControlLines(&warnings);
  OversizeNote oversize;
  announcer.ReportOversizeFile(&oversize);

  std::size_t sentences = 0;
  try {
    // As the window's constructor: one reading of the clock, the header, the scan.
    GetNow(moment, state.Now);
    announcer.WriteHeader();
    sentences = announcement.size();
    announcer.ScanEvents();
  } catch (const IoError& failure) {
    result.err += Prefixed(PrintableUtf8(JoinPath(dir, PlaceFile(failure.Place()))) + ": " +
                           Reason(failure.Code()) + " (" + FatalMessage(failure) + ")");
    result.status = kAnsageError;
    return result;
  } catch (const std::bad_alloc&) {
    result.err += Prefixed("der Arbeitsspeicher reicht nicht aus");
    result.status = kAnsageError;
    return result;
  }
  // A header without the events of a file that was not read would pass for a day without events.
  if (const std::optional<std::int64_t> size = oversize.Size()) {
    result.err +=
        Prefixed(PrintableUtf8(eventPath) + ": zu groß: " + std::to_string(MegabytesOf(*size)) +
                 " MB, gelesen werden Ereignisdateien bis " +
                 std::to_string(MegabytesOf(kMaxFileBytes)) + " MB");
    result.status = kAnsageError;
    return result;
  }

  result.out = TerminalLines(std::string_view(announcement).substr(options.quiet ? sentences : 0));
  result.status = state.EventPending ? kAnsageAnnounced : kAnsageNothing;
  return result;
}

}  // namespace jb
