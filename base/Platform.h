#pragma once
// The small platform services that the core asks for (the clock, which reads into a TDateStamp,
// stands beside it in calendar/Clock.h). The shell implements them with Qt (and SDL2
// and CUPS where sound and printing come in); tests use scripted fakes. Texts crossing these
// interfaces are Windows-1252 bytes, exactly as the files hold them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jb {

// Message-beep styles.
enum class BeepKind : std::uint16_t { Question = 0x20, Exclamation = 0x30 };

// Message-box styles; only the two the program uses.
enum class BoxButtons : std::uint16_t { Ok = 0, YesNo = 4 };

// Message-box answers, numbered as the program's callers test them.
enum class BoxAnswer : int { Ok = 1, Yes = 6, No = 7 };

// Which window owns a box: none (before the main window exists), the main window, or whichever
// window has the keyboard focus.
enum class BoxOwner { None, MainWindow, Focus };

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  virtual void Beep(BeepKind kind) = 0;
  // A modal box without an icon; returns the button pressed.
  virtual BoxAnswer Show(BoxOwner owner, std::string_view text, std::string_view caption,
                         BoxButtons buttons) = 0;
  // The system-modal box with the stop icon, the default caption and an OK button that the fatal
  // input/output stop shows before the program ends.
  virtual void ShowFatal(std::string_view text) = 0;
};

// The hourglass for long operations.
class WaitCursor {
 public:
  virtual ~WaitCursor() = default;
  virtual void Begin() = 0;
  virtual void End() = 0;
};

// What the file dialog of the import and the export chooses.
enum class FileChoice {
  Open,  // the import: a file that exists and can be read
  Save,  // the export: a file that can be written, an existing one overwritten without asking
};

// The kind of file the import or the export exchanges, which decides the files the dialog offers
// and the extension a name typed without one gets.
enum class ExchangeFormat {
  Text,       // the interchange lines of Importieren and Exportieren, "*.txt"
  VCard,      // an address book's contacts, "*.vcf"
  ICalendar,  // a calendar, "*.ics"
};

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // Shows the modal dialog for files of format; the full path chosen, or nothing when the user
  // cancelled or the dialog failed.
  virtual std::optional<std::string> Choose(FileChoice choice, ExchangeFormat format) = 0;
};

// The printer that takes the printed event list: one job per list.
class Printer {
 public:
  virtual ~Printer() = default;
  // Sends stream (Windows-1252 bytes: lines with CR LF, pages ended by form feeds) as one job.
  // False when no printer could be reached or the job was refused.
  virtual bool Print(std::string_view stream) = 0;
};

// A request to queue melody n and start playing; the sound subsystem fulfils it.
class MelodyRequest {
 public:
  virtual ~MelodyRequest() = default;
  virtual void PlayMelody(std::uint8_t n) = 0;
};

// Ends the process. The real one exits at once; a test's fake records the code and throws, so
// that nothing after a fatal stop runs there either.
class ProcessExit {
 public:
  virtual ~ProcessExit() = default;
  [[noreturn]] virtual void Exit(int code) = 0;
};

}  // namespace jb
