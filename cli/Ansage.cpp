#include "cli/Ansage.h"

#include <memory>
#include <new>
#include <optional>

#include "announce/Announcer.h"
#include "base/IoError.h"
#include "base/Paths.h"
#include "cli/AnsageOptions.h"
#include "cli/CommandLine.h"
#include "cli/DataDirectory.h"
#include "cli/TerminalText.h"
#include "options/TOptionsRecord.h"

namespace jb {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string Prefixed(std::string_view message) {
  return CommandMessage(kAnsageName, message);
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
    result.err = UsageMessage(kAnsageName, parsed.error);
    return result;
  }
  const AnsageOptions& options = parsed.options;
  if (options.help) {
    result.out = kAnsageHelp;
    result.status = kAnsageAnnounced;
    return result;
  }

  std::string error;
  const std::string dir = ChooseReadableDataDirectory(options.dir, error);
  if (!error.empty()) {
    result.err = Prefixed(error);
    return result;
  }
  const std::string eventPath = JoinPath(dir, kEventFileName);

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
                           IoCodeReason(failure.Code()) + " (" + FatalMessage(failure) + ")");
    result.status = kAnsageError;
    return result;
  } catch (const std::bad_alloc&) {
    result.err += Prefixed("der Arbeitsspeicher reicht nicht aus");
    result.status = kAnsageError;
    return result;
  }
  // A header without the events of a file that was not read would pass for a day without events.
  if (const std::optional<std::int64_t> size = oversize.Size()) {
    result.err += Prefixed(PrintableUtf8(eventPath) + ": " + TooLargeReason(*size));
    result.status = kAnsageError;
    return result;
  }

  result.out = TerminalLines(std::string_view(announcement).substr(options.quiet ? sentences : 0));
  result.status = state.EventPending ? kAnsageAnnounced : kAnsageNothing;
  return result;
}

}  // namespace jb
