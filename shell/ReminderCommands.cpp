#include "shell/ReminderCommands.h"

#include <QByteArray>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "base/Cp1252.h"
#include "base/FileDescriptor.h"
#include "base/WaitScope.h"
#include "desktop/Autostart.h"
#include "editor/dialogs/EventEditorDialog.h"
#include "exchange/ExchangeCommands.h"
#include "exchange/ForeignImport.h"
#include "exchange/ical/CalendarCommands.h"
#include "options/AlarmText.h"
#include "shell/Dialogs.h"
#include "subscription/ContactsStore.h"
#include "widgets/QtFileChooser.h"

namespace jb {

namespace {

void PutDecimal(EditBuffer& buffer, std::int16_t value) {
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size() - 1, value);
  *end = '\0';
  (void)error;  // six characters always fit
}

// The last part of a chosen path as a box shows it: from the file system's encoding into the
// program's character set.
std::string BoxName(const std::string& path) {
  const QString decoded = QFile::decodeName(QByteArray::fromStdString(path));
  const QString name = QFileInfo(decoded).fileName();
  return Utf16ToCp1252((name.isEmpty() ? decoded : name).toStdU16String());
}

}  // namespace

ReminderCommands::ReminderCommands(CommandHost& host, AnnounceState& state,
                                   CommandServices services, std::string launcher)
    : host_(host), state_(state), services_(services), launcher_(std::move(launcher)) {}

void ReminderCommands::RunEditor(EditorMode mode) {
  TEventEditor editor(services_.boxes, services_.waitCursor);
  if (!editor.Setup(mode, state_.WorkDir))
    return;  // the user kept a file in UTF-8 as it is: no dialog, nothing written
  ExecDialog(
      [&] {
        return MakeEventEditorDialog(host_.DialogParent(), editor, services_.boxes, services_.exit);
      },
      services_.boxes, services_.exit);
  // However the editor ended, EREIGNIS.DAT may be another file now (Setup creates or normalises it
  // even when the user cancels): the whole window is drawn anew from it, so that no sentence of
  // the old file stays beside those of the new.
  host_.RedrawAnnouncement();
}

void ReminderCommands::ImportEvents() {
  RunImport(ExchangeFormat::Text, [this](FileDescriptor file) {
    return jb::ImportEvents(state_.WorkDir, std::move(file), services_.boxes, services_.waitCursor);
  });
}

void ReminderCommands::ExportEvents() {
  RunExport(ExchangeFormat::Text,
            [this](const std::string& path) { return jb::ExportEvents(state_.WorkDir, path); });
}

void ReminderCommands::ImportContacts() {
  RunImport(ExchangeFormat::VCard, [this](FileDescriptor file) {
    return jb::ImportContacts(state_.WorkDir, std::move(file), services_.boxes,
                              services_.waitCursor);
  });
}

void ReminderCommands::ImportCalendar() {
  RunImport(ExchangeFormat::ICalendar, [this](FileDescriptor file) {
    return jb::ImportCalendar(state_.WorkDir, std::move(file), services_.boxes,
                              services_.waitCursor);
  });
}

void ReminderCommands::ExportCalendar() {
  CalendarExportReport report;
  const bool written = RunExport(ExchangeFormat::ICalendar, [&](const std::string& path) {
    std::int64_t contactsStamp = 0;
    const std::vector<SubscribedEvent> subscribed = SubscribedEvents(state_.WorkDir, contactsStamp);
    report = jb::ExportCalendar(state_.WorkDir, path, subscribed, contactsStamp);
    return report.result;
  });
  // Once the wait cursor is lifted: it would stand over the box.
  if (written)
    ShowCalendarExportSummary(services_.boxes, report);
}

void ReminderCommands::RunImport(ExchangeFormat format, const Import& import) {
  for (;;) {
    ImportFileName.clear();
    const std::optional<std::string> chosen = services_.files.Choose(FileChoice::Open, format);
    if (!chosen)
      return;
    ImportFileName = *chosen;
    std::optional<FileDescriptor> file = OpenImportFile(ImportFileName);
    if (!file) {
      // A folder, a pipe or a device holds no list to import, and some would never end: the user
      // chooses again.
      ShowNotRegularRefusal(services_.boxes, BoxName(ImportFileName),
                            RefusalCaption(FileChoice::Open, format));
      continue;
    }
    if (import(std::move(*file))) {
      // Only a repaint rebuilds the announcement from the new file, and a paint of the part the
      // dialog covered alone would show new sentences beside old ones.
      host_.RedrawAnnouncement();
    }
    return;
  }
}

bool ReminderCommands::RunExport(ExchangeFormat format, const Export& write) {
  for (;;) {
    ExportFileName.clear();
    const std::optional<std::string> chosen = services_.files.Choose(FileChoice::Save, format);
    if (!chosen)
      return false;
    ExportFileName = *chosen;
    ExportResult result;
    {
      WaitScope waiting(services_.waitCursor);
      result = write(ExportFileName);
    }
    if (result == ExportResult::Written)
      return true;
    // One of the program's own files, left as it was: the user chooses again.
    ShowProgramFileRefusal(services_.boxes, RefusalCaption(FileChoice::Save, format));
  }
}

void ReminderCommands::PrintEventList() {
  bool printed = false;
  {
    WaitScope waiting(services_.waitCursor);
    printed = jb::PrintEventList(state_.WorkDir, services_.printer);
  }
  // A printer that is off or away is no reason to end the program.
  if (!printed)
    ShowNoPrinter(services_.boxes);
}

void ReminderCommands::End() {
  host_.CloseWindow();
}

void ReminderCommands::ShowHelp() {
  ExecDialog([this] { return MakeHelpDialog(host_.DialogParent()); }, services_.boxes,
             services_.exit);
}

void ReminderCommands::ShowAbout() {
  ExecDialog([this] { return MakeAboutDialog(host_.DialogParent()); }, services_.boxes,
             services_.exit);
}

void ReminderCommands::RunAlarmDialog() {
  const std::int16_t old = state_.AlarmDays;
  for (;;) {
    // The dialog shows the saved value where there is one, else the value in force.
    OptionsRec.AlarmDays = state_.AlarmDays;
    if (const std::optional<TOptionsRecord> saved = ReadOptionsFile(state_.WorkDir)) {
      OptionsRec = *saved;
    }
    PutDecimal(AlarmText, OptionsRec.AlarmDays);
    if (!ExecDialog([this] { return MakeAlarmDialog(host_.DialogParent(), AlarmText); },
                    services_.boxes, services_.exit)) {
      return;  // the dialog could not be made and the user chose to go on without it
    }
    // The session's end closed the dialog: the program ends here and saves nothing.
    if (host_.SessionEnding())
      return;
    const std::string_view text(AlarmText.data(), strnlen(AlarmText.data(), AlarmText.size()));
    if (const std::optional<std::int16_t> value = ParseAlarmText(text)) {
      state_.AlarmDays = *value;
      OptionsRec = host_.Options();
      WriteOptionsFile(state_.WorkDir, OptionsRec);
      break;
    }
  }
  if (state_.AlarmDays != old)
    host_.RewriteAnnouncement();
}

void ReminderCommands::ToggleAutostart() {
  if (launcher_.empty())
    return;
  const std::string entry = AutostartEntryPath();
  const std::string failure = SetAutostart(entry, launcher_, !AutostartEnabled(entry));
  if (!failure.empty()) {
    services_.boxes.Beep(BeepKind::Exclamation);
    services_.boxes.Show(BoxOwner::MainWindow, failure, kAutostartCaption, BoxButtons::Ok);
  }
}

bool ReminderCommands::StartsAtLogin() const {
  return AutostartEnabled(AutostartEntryPath());
}

}  // namespace jb
