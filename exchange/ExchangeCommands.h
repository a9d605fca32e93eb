#pragma once
// The commands Importieren, Exportieren and Drucken without their dialogs: what the main window's
// responses call once the user has chosen a file. Each reads EREIGNIS.DAT from workDir as the
// event list: a missing file is an empty list, and a file not in the regular form is read as the
// records its lines make, never as shifted 82-byte records. Input/output failures are thrown as
// IoError for the caller's fatal stop. EREIGNIS.DAT or an import file beyond kMaxFileBytes is
// thrown as FileTooLarge before anything is written or printed, for the caller's box. Texts are
// Windows-1252 bytes.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/FileDescriptor.h"

namespace jb {

class MessageBoxService;
class Printer;
class WaitCursor;

// The caption of an import refused before it began, and how it names an import file beyond
// kMaxFileBytes.
inline constexpr std::string_view kImportCaption = "Importieren";
inline constexpr std::string_view kImportFileSubject = "Die Importdatei";
// The import's one report of malformed lines, with Yes and No after the exclamation beep.
inline constexpr std::string_view kImportErrorText = "Fehler im Ascii-Format";
inline constexpr std::string_view kImportErrorCaption = "Konvertierung";
// The import's refusal of a file that is no regular file, with OK after the exclamation beep: the
// file's name in German quotes, then the text.
inline constexpr std::string_view kNotRegularText =
    " ist keine gew\xF6hnliche Datei und kann nicht importiert werden.";
// The export's refusal of a file of the program, with OK after the exclamation beep.
inline constexpr std::string_view kProgramFileText = "Diese Datei geh\xF6rt zum Jahresboten";
inline constexpr std::string_view kExportCaption = "Exportieren";
// When the list could not be printed, with OK after the exclamation beep.
inline constexpr std::string_view kNoPrinterText = "Kein Drucker erreichbar";
inline constexpr std::string_view kPrintCaption = "Drucken";

// Adds the events of the interchange file at importPath to EREIGNIS.DAT, all or nothing. When
// every line is well formed, EREIGNIS.DAT becomes the old events followed by the new ones, sorted
// stably by month and day, and EREIGNIS.TMP the same records; returns true. Otherwise
// EREIGNIS.DAT stays as it was (a missing one stays missing), EREIGNIS.TMP holds the old events
// and the well-formed lines, the one box "Fehler im Ascii-Format" is shown, and it returns false.
// wait shows while the files are read and written, never over the box. Throws IoError, also for
// an importPath that is no regular file.
bool ImportEvents(std::string_view workDir, const std::string& importPath, MessageBoxService& boxes,
                  WaitCursor& wait);

// The file chosen for the import, opened for reading; nullopt when it is no regular file: a
// directory, a FIFO, a device, a socket, or a name whose symbolic links loop. Nothing waits on
// what is refused, and nothing is read from it. A regular file that cannot be opened (gone, not
// permitted, a failing disk) throws IoError at the exchange file's open, as the import would.
std::optional<FileDescriptor> OpenImportFile(const std::string& path);

// ImportEvents on the file that OpenImportFile opened, read from its start: the file checked is
// the file read, even where its name has been given to another file since.
bool ImportEvents(std::string_view workDir, FileDescriptor importFile, MessageBoxService& boxes,
                  WaitCursor& wait);

// The beep and the box for a file that OpenImportFile refused, named by name in Windows-1252, under
// the caption of the import that refused it; the caller opens the dialog again.
void ShowNotRegularRefusal(MessageBoxService& boxes, std::string_view name,
                           std::string_view caption = kImportCaption);

// Whether path is one of the program's own files in workDir (EREIGNIS.DAT, EREIGNIS.TMP,
// EREIGNIS.BAK, EREIGNIS.UTF8.BAK, OPTIONS.DAT, ANSAGE.TXT): the same file by device and inode, so
// also through a symbolic or a hard link. A path that does not exist is none of them.
bool IsProgramFile(std::string_view workDir, const std::string& path);

enum class ExportResult {
  Written,
  ProgramFile,  // refused untouched: the target is one of the program's own files
};

// Writes every event, in file order, as one interchange line each to exportPath, which is created
// or overwritten without asking. A file is replaced whole, as ReplaceFileWhole replaces one: the
// lines go to a scratch file beside it that takes its place once complete and flushed, so that a
// failure leaves the old file as it was and no part of the new one (other hard links to the old
// file keep the old content). Scratch files that exports to the same target left in processes
// that no longer run are removed first. Only where the target's folder may not be written, and
// for a device or a pipe, is the target written where it stands. A target that is one of the
// program's own files, or would be created as one, is left untouched and reported, even when it
// became one after the caller asked IsProgramFile. Throws IoError (the exchange file's places
// 0005:x).
ExportResult ExportEvents(std::string_view workDir, const std::string& exportPath);

// Writes content to exportPath, with the target handled as ExportEvents handles it: replaced whole
// through a scratch file, written in place where it must be, and the program's own files refused.
// For an export whose text is made before anything is written. Throws IoError (the exchange file's
// places 0005:x).
ExportResult WriteExportFile(std::string_view workDir, const std::string& exportPath,
                             std::string_view content);

// An export's content, written by the export to fd (a file, a device or a pipe) as it is made.
// Where seekable, fd may be begun again (cut to nothing and rewound) should the content turn out
// to need it; what a device or a pipe has taken cannot be taken back. beforeFirst, when given, is
// called once before the first byte is written, also for empty content: a target written in place
// is cut there, so that a failure before it leaves the target as it was.
using ExportWriter =
    std::function<void(int fd, bool seekable, const std::function<void()>& beforeFirst)>;

// WriteExportFile with the content that write gives to the target as it makes it, so that it is
// never held whole. IoError thrown by write goes on unchanged.
ExportResult WriteExportFile(std::string_view workDir, const std::string& exportPath,
                             const ExportWriter& write);

// The beep and the box for ExportResult::ProgramFile, under the caption of the export that refused
// it; the caller opens the dialog again.
void ShowProgramFileRefusal(MessageBoxService& boxes, std::string_view caption = kExportCaption);

// Prints the event list as one job on printer. False when the printer could not be reached or
// refused the job; the program goes on, and the caller shows ShowNoPrinter. Throws IoError.
bool PrintEventList(std::string_view workDir, Printer& printer);

// The beep and the box for a list that could not be printed.
void ShowNoPrinter(MessageBoxService& boxes);

}  // namespace jb
