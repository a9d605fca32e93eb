#pragma once
// The commands of the menu GEBURTSTAG: the event editor, the import, the export, the printed list,
// the exchange with address books and calendars, the dialogs ALARM, HILFE and ABOUT, the end, and
// the start at login. They reach the window they run in only through CommandHost. Input/output
// failures are thrown as IoError for the caller's fatal stop.

#include <cstdint>
#include <functional>
#include <string>

#include "announce/Announcer.h"
#include "base/FileDescriptor.h"
#include "base/Platform.h"
#include "editor/TEventEditor.h"
#include "exchange/ExchangeCommands.h"
#include "options/TOptionsRecord.h"
#include "widgets/EditField.h"

class QWidget;

namespace jb {

// What the commands need of the main window.
class CommandHost {
 public:
  virtual ~CommandHost() = default;
  // The window the commands' dialogs open over.
  virtual QWidget* DialogParent() = 0;
  // The whole announcement drawn anew, and so rewritten from the files, once control is back in
  // the event loop.
  virtual void RedrawAnnouncement() = 0;
  // The melodies silenced, the announcement rewritten, and drawn at once from its top.
  virtual void RewriteAnnouncement() = 0;
  // AlarmDays in force and the window's frame, as OPTIONS.DAT receives them.
  virtual TOptionsRecord Options() const = 0;
  // Whether the desktop session is ending the program.
  virtual bool SessionEnding() const = 0;
  // Closes the window as its close button does.
  virtual void CloseWindow() = 0;
};

// The platform services the commands use.
struct CommandServices {
  MessageBoxService& boxes;
  ProcessExit& exit;
  // The hourglass of the editor's commit and sort, of the import, the export and the print.
  WaitCursor& waitCursor;
  FileChooser& files;
  Printer& printer;
};

class ReminderCommands {
 public:
  // state is the window's announcement, whose WorkDir the commands work in and whose AlarmDays
  // ALARM sets. launcher is the installed launcher the entry for starting at login runs; empty:
  // there is none, and so no such command.
  ReminderCommands(CommandHost& host, AnnounceState& state, CommandServices services,
                   std::string launcher);

  // 101 to 103: the event editor in mode, from Setup to the end of its dialog.
  void RunEditor(EditorMode mode);
  // 104 to 106.
  void ImportEvents();
  void ExportEvents();
  void PrintEventList();
  // 107: the window closes, asking first where an event was announced.
  void End();
  // 108 and 109: the events of an address book's vCards and of an iCalendar file added to
  // EREIGNIS.DAT, as the import adds those of a text file, with a closing box.
  void ImportContacts();
  void ImportCalendar();
  // 110: EREIGNIS.DAT as an iCalendar file, as the export writes a text file, with a closing box.
  void ExportCalendar();
  // 201 and 202.
  void ShowHelp();
  void ShowAbout();
  // 401: asks for AlarmDays until the text is a number or the dialog is cancelled, and saves it.
  void RunAlarmDialog();
  // 402, "Beim Anmelden starten": writes the autostart entry where there is none that starts the
  // program, else removes it; a failure is a box.
  void ToggleAutostart();
  // Whether there is a launcher to start at login.
  bool CanStartAtLogin() const { return !launcher_.empty(); }
  // Whether the autostart entry as it stands starts the program at login.
  bool StartsAtLogin() const;

 private:
  using Import = std::function<bool(FileDescriptor)>;
  using Export = std::function<ExportResult(const std::string&)>;
  // The dialog for files of format until it is cancelled or a regular file is chosen, which is
  // then opened and given to import. The whole window is drawn anew where import says it changed
  // EREIGNIS.DAT.
  void RunImport(ExchangeFormat format, const Import& import);
  // The dialog for files of format until it is cancelled or write, under the wait cursor, has
  // written the file chosen; false when it was cancelled.
  bool RunExport(ExchangeFormat format, const Export& write);

  CommandHost& host_;
  AnnounceState& state_;
  CommandServices services_;
  std::string launcher_;

  TOptionsRecord OptionsRec;
  EditBuffer AlarmText{};
  // The files last chosen for an import and an export: full paths, of any length.
  std::string ImportFileName;
  std::string ExportFileName;
};

}  // namespace jb
