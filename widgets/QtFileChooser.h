#pragma once
// The file dialog of the imports and the exports on Qt 6: the desktop's own dialog where it has
// one, Qt's otherwise, for the files of one format, their extension in any case.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/Platform.h"

class QWidget;

namespace jb {

// The files the dialog offers for a format: the one filter it shows, by name, for the extension in
// any case, which is also what a name typed without an extension gets.
struct ExchangeFilter {
  std::string_view name;
  std::string_view extension;
};
// The text files' name is the program's own and stays as it is, though the files hold
// Windows-1252 rather than ASCII. The others name their pattern as users know it, in small
// letters, as the pattern the dialog matches with is not shown.
inline constexpr ExchangeFilter kTextFilter{"Windows Ascii Files", "txt"};
inline constexpr ExchangeFilter kVCardFilter{"vCard (*.vcf)", "vcf"};
inline constexpr ExchangeFilter kICalendarFilter{"iCalendar (*.ics)", "ics"};
ExchangeFilter FilterOf(ExchangeFormat format);

// The titles of the dialogs of the commands that exchange another program's files, their menu
// items' names as the captions of their boxes are. The text import and export keep the titles Qt
// or the desktop gives an open and a save dialog.
inline constexpr std::string_view kContactsImportTitle = "Kontakte importieren";
inline constexpr std::string_view kCalendarImportTitle = "Kalender importieren";
inline constexpr std::string_view kCalendarExportTitle = "Als Kalender exportieren";
inline constexpr std::string_view kContactsExportTitle = "Als Kontakte exportieren";
// The title of the dialog for choice and format; empty: the dialog's own.
std::string_view DialogTitle(FileChoice choice, ExchangeFormat format);

// The refusals of a choice, each after the exclamation beep with an OK button; the dialog then
// opens again. Windows-1252 bytes. Their caption is the dialog's title where it has one of the
// program's, else that of the text import's or export's boxes.
inline constexpr std::string_view kUnreadableText = "Diese Datei kann nicht gelesen werden.";
inline constexpr std::string_view kReadOnlyText =
    "Diese Datei ist schreibgesch\xFCtzt. Bitte w\xE4hlen Sie einen anderen Namen.";
inline constexpr std::string_view kFolderReadOnlyText =
    "In diesem Ordner kann keine Datei angelegt werden. Bitte w\xE4hlen Sie einen anderen Ordner.";
inline constexpr std::string_view kOpenRefusalCaption = "Importieren";
inline constexpr std::string_view kSaveRefusalCaption = "Exportieren";
std::string_view RefusalCaption(FileChoice choice, ExchangeFormat format);

// Whether the import may read path: a regular file (after symbolic links) that this process may
// read.
bool MayReadExchangeFile(const std::string& path);
// Whether the export may write path. An existing file must be a regular one that the user has not
// made read-only (the owner's write bit, which holds for root too) and that this process may
// write; a new name needs a folder in which this process may create files.
bool MayWriteExchangeFile(const std::string& path);
// Whether the absolute path is hidden or lies in a hidden folder: a part of it starts with a dot.
bool IsInHiddenFolder(std::string_view path);
// path with format's extension added when its last part has none.
std::string WithDefaultSuffix(std::string path, ExchangeFormat format);

class QtFileChooser : public FileChooser {
 public:
  struct Options {
    // The owner of the dialog and of its boxes: the main window once it exists (nullptr before).
    std::function<QWidget*()> owner;
    // Qt's own dialog instead of the desktop's; empty: Qt's own on the offscreen platform only,
    // where no desktop could show one.
    std::optional<bool> qtDialog = {};
    // The working directory and the home folder; empty: the process's.
    std::function<std::string()> currentDirectory = {};
    std::function<std::string()> homeDirectory = {};
    // The checks of a choice; empty: MayReadExchangeFile and MayWriteExchangeFile.
    std::function<bool(const std::string&)> mayRead = {};
    std::function<bool(const std::string&)> mayWrite = {};
  };

  QtFileChooser(MessageBoxService& boxes, Options options);

  // Open: an open dialog for existing files, and a file that cannot be read is refused. Save: a
  // save dialog that does not ask before overwriting, and a choice that cannot be written is
  // refused. A refused choice gets its box and the dialog opens again on it. The dialog offers
  // the files of format. Returns the full path, in the file system's encoding.
  std::optional<std::string> Choose(FileChoice choice, ExchangeFormat format) override;

  // The folder the next dialog opens in, whatever its format: the one last chosen in this run, at
  // first the working directory, or the home folder when that directory is hidden or lies in a
  // hidden folder.
  std::string StartFolder() const;

 private:
  std::optional<std::string> RunDialog(FileChoice choice, ExchangeFormat format,
                                       const std::string& again);
  // The refusal's text for a choice, or an empty view when the choice stands.
  std::string_view Refusal(FileChoice choice, const std::string& path) const;

  MessageBoxService& boxes_;
  Options options_;
  std::string lastFolder_;  // empty until the first choice
};

}  // namespace jb
