#pragma once
// The command numbers of the menu GEBURTSTAG, by which menu items reach the main window.

namespace jb::cmd {

inline constexpr int kNew = 101;
inline constexpr int kChange = 102;
inline constexpr int kDelete = 103;
inline constexpr int kImport = 104;
inline constexpr int kExport = 105;
inline constexpr int kPrint = 106;
inline constexpr int kEnd = 107;
// "Ansage &vorlesen" (Ctrl+L), after "Drucken": the announcement spoken once.
inline constexpr int kSpeak = 111;
// The exchange with address books and calendars, below "Exportieren": "&Kontakte importieren..."
// (vCard), "Kalender &importieren..." and "Als Kalender e&xportieren..." (iCalendar).
inline constexpr int kImportContacts = 108;
inline constexpr int kImportCalendar = 109;
inline constexpr int kExportCalendar = 110;
inline constexpr int kHelp = 201;
inline constexpr int kAbout = 202;
inline constexpr int kAlarm = 401;
// "Beim A&nmelden starten", below "&Alarmzeit"; only where the program is installed.
inline constexpr int kAutostart = 402;
// The address book followed on a server or in a folder, after a separator: "Adressbuch
// a&bonnieren..." opens its dialog, "Kontakte &jetzt abgleichen" checks at once (enabled while
// there is a subscription).
inline constexpr int kSubscribe = 403;
inline constexpr int kSyncNow = 404;
// "Beim Start vorlesen", checkable, after a separator: the announcement spoken after the first
// paint and after the first refresh of a new day.
inline constexpr int kSpeakAtStart = 405;

}  // namespace jb::cmd
