/*
 * Asks the user for an import or export file until a choice passes its check or the dialog is
 * cancelled. Choose drives the loop: RunDialog shows one dialog and returns an absolute path with
 * a suffix, Refusal tests that path, and a refused one is fed into the next round. lastFolder_
 * carries the folder over to later calls, whatever their format. Paths are byte strings in the
 * file system's encoding, which the POSIX checks take as they are; they become QString only for
 * Qt.
 */
#include "widgets/QtFileChooser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace jb {

namespace {

QString FromPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string ToPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// The folder part of a path; "/" for a file in the root.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// stat follows symbolic links, so a link to a folder counts as one.
bool IsFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Also false for a dangling link, and when stat fails for another reason, such as a parent folder
// that may not be searched.
bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

std::string ProcessDirectory() {
  // With an error code, a working directory that has been deleted yields "." instead of an
  // exception.
  std::error_code error;
  const std::filesystem::path path = std::filesystem::current_path(error);
  return error ? std::string(".") : path.string();
}

QString Latin1(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The filter as Qt takes it. The pattern lists both cases of each letter, since the desktops' own
// dialogs match patterns case by case and files from Windows are often *.TXT; the dialog shows
// only the filter's name, since the doubled pattern would read as noise.
QString FilterText(const ExchangeFilter& filter) {
  // For "txt" the loop builds "*.[tT][xX][tT]"; a character without case, such as a digit, goes in
  // once and without brackets.
  QString pattern = QStringLiteral("*.");
  for (const char c : filter.extension) {
    const QChar lower = QChar::fromLatin1(c).toLower();
    const QChar upper = QChar::fromLatin1(c).toUpper();
    if (lower == upper) {
      pattern += lower;
    } else {
      pattern += QLatin1Char('[') + lower + upper + QLatin1Char(']');
    }
  }
  // A name may have parentheses of its own: the vCard filter becomes "vCard (*.vcf)
  // (*.[vV][cC][fF])", and only the last pair is the pattern.
  return Latin1(filter.name) + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

}  // namespace

ExchangeFilter FilterOf(ExchangeFormat format) {
  switch (format) {
    case ExchangeFormat::Text:
      return kTextFilter;
    case ExchangeFormat::VCard:
      return kVCardFilter;
    case ExchangeFormat::ICalendar:
      return kICalendarFilter;
  }
  return kTextFilter;
}

std::string_view DialogTitle(FileChoice choice, ExchangeFormat format) {
  const bool open = choice == FileChoice::Open;
  switch (format) {
    case ExchangeFormat::Text:
      // Leads to the empty title, which RunDialog takes as leaving the dialog's title alone and
      // RefusalCaption as a reason to use its own captions.
      break;
    case ExchangeFormat::VCard:
      return open ? kContactsImportTitle : kContactsExportTitle;
    case ExchangeFormat::ICalendar:
      return open ? kCalendarImportTitle : kCalendarExportTitle;
  }
  return {};
}

std::string_view RefusalCaption(FileChoice choice, ExchangeFormat format) {
  if (const std::string_view title = DialogTitle(choice, format); !title.empty())
    return title;
  // Each choice is that of one command: the import opens, the export saves.
  return choice == FileChoice::Open ? kOpenRefusalCaption : kSaveRefusalCaption;
}

bool MayReadExchangeFile(const std::string& path) {
  struct stat info;
  // AT_EACCESS checks with the effective user and group, the ones that opening the file will use;
  // without it the real ones would count.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
}

bool MayWriteExchangeFile(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    // For root, faccessat grants writing even on a file of mode 0444, so the owner's bit is tested
    // separately.
    return S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) != 0 &&
           ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  }
  // Only a missing name may go on to the folder check. ENOENT also stands for a missing folder,
  // which IsFolder then catches.
  if (errno != ENOENT)
    return false;
  // A new name, or a symbolic link to one: the file is made in the folder of the name.
  const std::string folder = FolderOf(path);
  // Creating an entry in a folder takes both write and search permission on it.
  return IsFolder(folder) && ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool IsInHiddenFolder(std::string_view path) {
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos)
      end = path.size();
    const std::string_view part = path.substr(start, end - start);
    // "/home/u/.config/x" splits into an empty part, "home", "u" and ".config", where the search
    // ends. "." and ".." are steps in a path, not hidden names. The last part is tested like the
    // others.
    if (!part.empty() && part.front() == '.' && part != "." && part != "..")
      return true;
    start = end + 1;
  }
  return false;
}

std::string WithDefaultSuffix(std::string path, ExchangeFormat format) {
  const std::size_t slash = path.rfind('/');
  // The dot is searched from the last part on, so "/a.b/list" still gets ".txt". A name such as
  // "list." or ".list" has its dot and stays unchanged, as does a path ending in a slash.
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  if (name < path.size() && path.find('.', name) == std::string::npos) {
    path += '.';
    path += FilterOf(format).extension;
  }
  return path;
}

QtFileChooser::QtFileChooser(MessageBoxService& boxes, Options options)
    : boxes_(boxes), options_(std::move(options)) {}

std::string QtFileChooser::StartFolder() const {
  // The remembered folder may have been removed since the last dialog, so it is looked up again
  // each time. It is used even when hidden, because the user went there.
  if (!lastFolder_.empty() && IsFolder(lastFolder_))
    return lastFolder_;
  const std::string current =
      options_.currentDirectory ? options_.currentDirectory() : ProcessDirectory();
  if (!IsInHiddenFolder(current))
    return current;
  return options_.homeDirectory ? options_.homeDirectory() : ToPath(QDir::homePath());
}

std::optional<std::string> QtFileChooser::Choose(FileChoice choice, ExchangeFormat format) {
  // Empty in the first round, then the refused path, which RunDialog selects again. Cancelling
  // after a refusal still leaves lastFolder_ at that path's folder.
  std::string again;
  for (;;) {
    std::optional<std::string> chosen = RunDialog(choice, format, again);
    if (!chosen)
      return std::nullopt;
    // The next dialog opens where the user went, whether this choice stands or not.
    lastFolder_ = FolderOf(*chosen);
    const std::string_view refusal = Refusal(choice, *chosen);
    if (refusal.empty())
      return chosen;
    boxes_.Beep(BeepKind::Exclamation);
    boxes_.Show(BoxOwner::MainWindow, refusal, RefusalCaption(choice, format), BoxButtons::Ok);
    again = *chosen;
  }
}

std::optional<std::string> QtFileChooser::RunDialog(FileChoice choice, ExchangeFormat format,
                                                    const std::string& again) {
  QFileDialog dialog(options_.owner ? options_.owner() : nullptr);
  dialog.setObjectName(QStringLiteral("exchangeFileDialog"));
  // Before anything else: the other settings go to whichever dialog this chooses.
  dialog.setOption(
      QFileDialog::DontUseNativeDialog,
      options_.qtDialog.value_or(QGuiApplication::platformName() == QLatin1String("offscreen")));
  const bool save = choice == FileChoice::Save;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // AnyFile lets the user type a name that does not exist yet; ExistingFile accepts one existing
  // file.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // An existing file is written over without a question.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  const ExchangeFilter filter = FilterOf(format);
  dialog.setNameFilter(FilterText(filter));
  dialog.setDefaultSuffix(Latin1(filter.extension));
  if (const std::string_view title = DialogTitle(choice, format); !title.empty())
    dialog.setWindowTitle(Latin1(title));
  if (again.empty()) {
    dialog.setDirectory(FromPath(StartFolder()));
  } else {
    dialog.setDirectory(FromPath(FolderOf(again)));
    dialog.selectFile(FromPath(again));
  }
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  // An accepted dialog without a file name counts as cancelled, so Choose ends instead of testing
  // an empty path.
  if (files.isEmpty() || files.first().isEmpty())
    return std::nullopt;
  // A desktop's dialog may return a typed name as it stands.
  return WithDefaultSuffix(ToPath(QFileInfo(files.first()).absoluteFilePath()), format);
}

// Sees the path with its suffix already added, so the check applies to the very name Choose
// returns.
std::string_view QtFileChooser::Refusal(FileChoice choice, const std::string& path) const {
  if (choice == FileChoice::Open) {
    const bool readable = options_.mayRead ? options_.mayRead(path) : MayReadExchangeFile(path);
    if (!readable)
      return kUnreadableText;
  }
  if (choice == FileChoice::Save) {
    const bool writable = options_.mayWrite ? options_.mayWrite(path) : MayWriteExchangeFile(path);
    // Something at the path that may not be written, a folder or device included, gets the
    // read-only text; otherwise the folder is given as the reason. Exists asks the real file
    // system even when mayWrite is set.
    if (!writable)
      return Exists(path) ? kReadOnlyText : kFolderReadOnlyText;
  }
  return {};
}

}  // namespace jb
