// The file dialog of the import and the export, as Qt's own dialog on the offscreen platform.

#include "widgets/QtFileChooser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/ModalScript.h"
#include "tests/fakes/TempDir.h"
#include "widgets/QtGermanTranslation.h"

// Readable failures: QString as its text.
void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace jb {
namespace {

using test::ModalScript;
using test::ScriptedBoxes;
using test::TempDir;

QString Q(const std::string& path) {
  return QString::fromStdString(path);
}

QString WithoutMnemonic(QString text) {
  return text.remove(QLatin1Char('&'));
}

QPushButton* AcceptButton(QFileDialog* dialog) {
  auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  if (buttons == nullptr)
    return nullptr;
  for (QAbstractButton* button : buttons->buttons()) {
    if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
      return qobject_cast<QPushButton*>(button);
  }
  return nullptr;
}

// The names the dialog lists in the folder it shows, once every one of expected is there.
std::set<std::string> ListedNames(QFileDialog* dialog, const std::set<std::string>& expected) {
  auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
  std::set<std::string> names;
  if (view == nullptr || view->model() == nullptr)
    return names;
  const auto read = [&] {
    names.clear();
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
      names.insert(view->model()->index(row, 0, root).data().toString().toStdString());
    return std::includes(names.begin(), names.end(), expected.begin(), expected.end());
  };
  (void)QTest::qWaitFor(read, 5000);  // the caller compares what is there
  return names;
}

// What one dialog showed as it opened.
struct SeenDialog {
  QString title;
  QString folder;
  QString preset;  // the text of the name field
  QString acceptText;
  QString rejectText;
  QStringList filters;   // as the filter list shows them
  QStringList patterns;  // of the filter, as a desktop's dialog is given them
  QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
  QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
  bool confirmsOverwrite = true;
};

// Answers each file dialog in turn as it opens, and records what it showed; a ModalScript, so that
// a dialog beyond the script is cancelled. So is a dialog that stays open two seconds after its
// answer (Qt asked something, which is recorded and refused), so that a fault cannot hang the
// test.
class FileDialogScript : public ModalScript<QFileDialog> {
 public:
  explicit FileDialogScript(std::vector<Step> steps)
      : ModalScript(Settled(std::move(steps)),
                    {.taken = [this](QFileDialog* dialog) { Record(dialog); },
                     .other = [this](QWidget* modal) { Refuse(modal); }}) {}

  std::vector<SeenDialog> seen;
  std::vector<QString> questions;  // Qt's own boxes over the dialog

 private:
  static std::vector<Step> Settled(std::vector<Step> steps) {
    std::vector<Step> settled;
    for (Step& step : steps) {
      settled.push_back([step = std::move(step)](QFileDialog* dialog) {
        step(dialog);
        QTimer::singleShot(2000, dialog, [dialog] {
          if (dialog->isVisible())
            dialog->reject();
        });
      });
    }
    return settled;
  }
  void Refuse(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      questions.push_back(box->text());
      box->reject();
    }
  }
  void Record(QFileDialog* dialog) {
    SeenDialog s;
    s.title = dialog->windowTitle();
    s.folder = dialog->directory().absolutePath();
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
      s.preset = edit->text();
    if (QPushButton* accept = AcceptButton(dialog))
      s.acceptText = WithoutMnemonic(accept->text());
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
      if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel))
        s.rejectText = WithoutMnemonic(cancel->text());
    }
    if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
      for (int i = 0; i < combo->count(); ++i)
        s.filters << combo->itemText(i);
    }
    for (const QString& filter : dialog->nameFilters()) {
      const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
      s.patterns << filter.mid(open + 1).chopped(1).split(QLatin1Char(' '));
    }
    s.acceptMode = dialog->acceptMode();
    s.fileMode = dialog->fileMode();
    s.confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    seen.push_back(s);
  }
};

// Types name into the name field and presses the accept button, as a user does.
FileDialogScript::Step Type(const QString& name) {
  return [name](QFileDialog* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    // With the keyboard in the name field, as for a user who types, so that a name typed over a
    // file the dialog shows selected replaces it.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    edit->setFocus();
    edit->setText(name);
    QPushButton* accept = AcceptButton(dialog);
    ASSERT_NE(accept, nullptr);
    ASSERT_TRUE(accept->isEnabled()) << name.toStdString();
    // From the dialog's own loop, so that a box Qt opens over it does not stop the script.
    QMetaObject::invokeMethod(accept, &QPushButton::click, Qt::QueuedConnection);
  };
}

FileDialogScript::Step Cancel() {
  return [](QFileDialog* dialog) { dialog->reject(); };
}

class FileChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt's dialog keeps its history in the user's settings: here in the test's own home.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home.File(".config")));
    static const bool german = InstallQtGermanTranslation();
    ASSERT_TRUE(german) << "Qt's German translation (qt6-translations-l10n) is not installed";
  }

  QtFileChooser::Options MakeOptions() {
    return {
        .owner = [] { return nullptr; },
        .qtDialog = true,
        .currentDirectory = [this] { return current; },
        .homeDirectory = [this] { return home.Path(); },
        .mayRead = mayRead,
        .mayWrite = mayWrite,
    };
  }

  TempDir dir;
  TempDir home;
  std::string current = dir.Path();
  ScriptedBoxes boxes;
  std::function<bool(const std::string&)> mayRead;
  std::function<bool(const std::string&)> mayWrite;
};

TEST_F(FileChooserTest, TheImportIsAGermanOpenDialogThatListsTxtFilesInAnyCase) {
  for (const char* name : {"a.txt", "B.TXT", "c.Txt", "d.dat", "e.txt.bak"})
    dir.Write(name, "x");
  std::filesystem::create_directory(dir.File("Ordner"));
  std::set<std::string> listed;
  FileDialogScript script({[&](QFileDialog* dialog) {
    listed = ListedNames(dialog, {"a.txt", "B.TXT", "c.Txt", "Ordner"});
    Type(QStringLiteral("B.TXT"))(dialog);
  }});
  QtFileChooser chooser(boxes, MakeOptions());

  EXPECT_EQ(chooser.Choose(FileChoice::Open), dir.File("B.TXT"));

  EXPECT_EQ(listed, (std::set<std::string>{"a.txt", "B.TXT", "c.Txt", "Ordner"}));
  ASSERT_EQ(script.seen.size(), 1u);
  const SeenDialog& seen = script.seen[0];
  EXPECT_EQ(seen.acceptMode, QFileDialog::AcceptOpen);
  EXPECT_EQ(seen.fileMode, QFileDialog::ExistingFile);
  EXPECT_EQ(seen.title, QStringLiteral("Öffnen"));
  EXPECT_EQ(seen.acceptText, QStringLiteral("Öffnen"));
  EXPECT_EQ(seen.rejectText, QStringLiteral("Abbrechen"));
  EXPECT_EQ(seen.filters, QStringList{QStringLiteral("Windows Ascii Files")});
  EXPECT_EQ(seen.folder, Q(dir.Path()));
  EXPECT_TRUE(boxes.boxes.empty());
  // A desktop's own dialog matches the patterns case by case: they still take every case.
  for (const char* name : {"a.txt", "B.TXT", "c.Txt", "d.dat", "e.txt.bak"}) {
    bool matched = false;
    for (const QString& pattern : seen.patterns) {
      matched |= QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
                     .match(QLatin1String(name))
                     .hasMatch();
    }
    EXPECT_EQ(matched, listed.count(name) == 1) << name;
  }
}

TEST_F(FileChooserTest, TheExportIsASaveDialogThatOverwritesWithoutAskingAndTakesNewNames) {
  struct Case {
    const char* name;
    QString typed;
    const char* returned;
  };
  const std::vector<Case> cases = {
      {"an existing file", QStringLiteral("alt.txt"), "alt.txt"},
      {"an existing file in capitals", QStringLiteral("ALT.TXT"), "ALT.TXT"},
      {"a new name", QStringLiteral("neu.txt"), "neu.txt"},
      {"a new name without extension", QStringLiteral("liste"), "liste.txt"},
      {"another extension stays", QStringLiteral("liste.csv"), "liste.csv"},
  };
  dir.Write("alt.txt", "alt");
  dir.Write("ALT.TXT", "ALT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileDialogScript script({Type(c.typed)});
    QtFileChooser chooser(boxes, MakeOptions());
    EXPECT_EQ(chooser.Choose(FileChoice::Save), dir.File(c.returned));
    EXPECT_EQ(script.questions, std::vector<QString>{});
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(script.seen[0].acceptMode, QFileDialog::AcceptSave);
    EXPECT_EQ(script.seen[0].fileMode, QFileDialog::AnyFile);
    EXPECT_FALSE(script.seen[0].confirmsOverwrite);
    EXPECT_EQ(script.seen[0].acceptText, QStringLiteral("Speichern"));
    EXPECT_EQ(script.seen[0].filters, QStringList{QStringLiteral("Windows Ascii Files")});
  }
  // Choosing is not writing: the files are as they were.
  EXPECT_EQ(dir.Read("alt.txt"), "alt");
  EXPECT_FALSE(std::filesystem::exists(dir.File("neu.txt")));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(FileChooserTest, ANameWithoutExtensionOpensTheTxtFile) {
  dir.Write("liste.txt", "x");
  FileDialogScript script({Type(QStringLiteral("liste"))});
  QtFileChooser chooser(boxes, MakeOptions());
  EXPECT_EQ(chooser.Choose(FileChoice::Open), dir.File("liste.txt"));
}

TEST_F(FileChooserTest, TheFullPathIsReturnedHoweverLong) {
  std::string deep = dir.Path();
  for (const char part : {'a', 'b', 'c'})
    deep += "/" + std::string(100, part);
  std::filesystem::create_directories(deep);
  const std::string file = deep + "/" + std::string(120, 'n') + ".txt";
  {
    std::FILE* out = std::fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fclose(out);
  }
  ASSERT_GT(file.size(), 420u);
  current = deep;
  FileDialogScript script({Type(Q(std::string(120, 'n') + ".txt"))});
  QtFileChooser chooser(boxes, MakeOptions());
  EXPECT_EQ(chooser.Choose(FileChoice::Open), file);
}

// A refused choice gets its box, and the dialog opens again on it; the next choice stands.
TEST_F(FileChooserTest, ARefusedChoiceIsNamedInABoxAndTheDialogOpensAgainOnIt) {
  struct Case {
    const char* name;
    FileChoice choice;
    QString typed;
    bool readable;
    bool writable;
    std::string_view text;
    std::string_view caption;
  };
  const std::vector<Case> cases = {
      {"an import file that cannot be read", FileChoice::Open, QStringLiteral("gesperrt.txt"),
       false, true, kUnreadableText, "Importieren"},
      {"an export file without write access", FileChoice::Save, QStringLiteral("gesperrt.txt"),
       true, false, kReadOnlyText, "Exportieren"},
      {"a new name in a folder without write access", FileChoice::Save, QStringLiteral("neu.txt"),
       true, false, kFolderReadOnlyText, "Exportieren"},
  };
  dir.Write("gesperrt.txt", "x");
  dir.Write("frei.txt", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes = {};
    std::vector<std::string> asked;
    const std::string refused = dir.File(WithDefaultSuffix(c.typed.toStdString()));
    mayRead = [&](const std::string& path) {
      asked.push_back(path);
      return path != refused || c.readable;
    };
    mayWrite = [&](const std::string& path) {
      asked.push_back(path);
      return path != refused || c.writable;
    };
    FileDialogScript script({Type(c.typed), Type(QStringLiteral("frei.txt"))});
    QtFileChooser chooser(boxes, MakeOptions());

    EXPECT_EQ(chooser.Choose(c.choice), dir.File("frei.txt"));

    EXPECT_EQ(asked, (std::vector<std::string>{refused, dir.File("frei.txt")}));
    EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0], (ScriptedBoxes::Box{BoxOwner::MainWindow, std::string(c.text),
                                                  std::string(c.caption), BoxButtons::Ok}));
    ASSERT_EQ(script.seen.size(), 2u);
    EXPECT_EQ(script.seen[1].folder, Q(dir.Path()));
    EXPECT_EQ(script.seen[1].preset, c.typed);
    EXPECT_EQ(script.unscripted, 0);
  }
}

TEST_F(FileChooserTest, ARefusedChoiceCanBeCancelledAfterwards) {
  mayRead = [](const std::string&) { return false; };
  dir.Write("a.txt", "x");
  FileDialogScript script({Type(QStringLiteral("a.txt")), Cancel()});
  QtFileChooser chooser(boxes, MakeOptions());
  EXPECT_EQ(chooser.Choose(FileChoice::Open), std::nullopt);
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(script.seen.size(), 2u);
}

TEST_F(FileChooserTest, AReadOnlyFileIsRefusedByTheRealCheckAlsoForRoot) {
  dir.Write("schreibgeschuetzt.txt", "x");
  ASSERT_EQ(::chmod(dir.File("schreibgeschuetzt.txt").c_str(), 0444), 0);
  FileDialogScript script({Type(QStringLiteral("schreibgeschuetzt.txt")), Cancel()});
  QtFileChooser chooser(boxes, MakeOptions());
  EXPECT_EQ(chooser.Choose(FileChoice::Save), std::nullopt);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, kReadOnlyText);
}

TEST_F(FileChooserTest, TheDialogStartsInTheWorkingDirectoryThenWhereTheLastChoiceWas) {
  std::filesystem::create_directory(dir.File("anderswo"));
  dir.Write("anderswo/liste.txt", "x");
  dir.Write("hier.txt", "x");
  FileDialogScript script({
      Cancel(),                                 // the first dialog of the run
      Type(Q(dir.File("anderswo/liste.txt"))),  // an import from another folder
      Type(QStringLiteral("export.txt")),       // the export opens there
      Cancel(),                                 // and so does the next import
  });
  QtFileChooser chooser(boxes, MakeOptions());
  EXPECT_EQ(chooser.Choose(FileChoice::Open), std::nullopt);
  EXPECT_EQ(chooser.Choose(FileChoice::Open), dir.File("anderswo/liste.txt"));
  EXPECT_EQ(chooser.Choose(FileChoice::Save), dir.File("anderswo/export.txt"));
  EXPECT_EQ(chooser.Choose(FileChoice::Open), std::nullopt);
  ASSERT_EQ(script.seen.size(), 4u);
  EXPECT_EQ(script.seen[0].folder, Q(dir.Path()));
  EXPECT_EQ(script.seen[1].folder, Q(dir.Path()));
  EXPECT_EQ(script.seen[2].folder, Q(dir.File("anderswo")));
  EXPECT_EQ(script.seen[3].folder, Q(dir.File("anderswo")));
}

TEST_F(FileChooserTest, AHiddenWorkingDirectoryStartsTheDialogInTheHomeFolder) {
  struct Case {
    const char* name;
    std::string folder;
    bool home;
  };
  const std::vector<Case> cases = {
      {"a plain folder", "daten/jahresbote", false},
      {"a hidden folder", ".jahresbote", true},
      {"inside a hidden folder, as the desktop entry's data", ".local/share/jahresbote", true},
      {"a dot inside a name is no hidden folder", "daten.2024/jb", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(dir.File(c.folder));
    current = dir.File(c.folder);
    FileDialogScript script({Cancel()});
    QtFileChooser chooser(boxes, MakeOptions());
    EXPECT_EQ(chooser.StartFolder(), c.home ? home.Path() : current);
    EXPECT_EQ(chooser.Choose(FileChoice::Save), std::nullopt);
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(script.seen[0].folder, Q(c.home ? home.Path() : current));
  }
}

TEST(FileChooserPaths, HiddenFoldersAndTheDefaultSuffix) {
  struct Hidden {
    const char* path;
    bool hidden;
  };
  for (const Hidden& c : std::vector<Hidden>{{"/home/ida", false},
                                             {"/home/ida/.local/share/jahresbote", true},
                                             {"/home/ida/.jahresbote", true},
                                             {"/home/ida/./daten/../x", false},
                                             {"/home/ida/daten.alt", false},
                                             {"/", false}}) {
    EXPECT_EQ(IsInHiddenFolder(c.path), c.hidden) << c.path;
  }
  struct Suffix {
    const char* path;
    const char* result;
  };
  for (const Suffix& c : std::vector<Suffix>{{"/tmp/liste", "/tmp/liste.txt"},
                                             {"/tmp/liste.txt", "/tmp/liste.txt"},
                                             {"/tmp/LISTE.TXT", "/tmp/LISTE.TXT"},
                                             {"/tmp/liste.csv", "/tmp/liste.csv"},
                                             {"/tmp/ordner.alt/liste", "/tmp/ordner.alt/liste.txt"},
                                             {"liste", "liste.txt"}}) {
    EXPECT_EQ(WithDefaultSuffix(c.path), c.result) << c.path;
  }
}

TEST(FileChooserChecks, WhatTheImportMayReadAndTheExportMayWrite) {
  TempDir dir;
  dir.Write("datei.txt", "x");
  dir.Write("nurlesen.txt", "x");
  ASSERT_EQ(::chmod(dir.File("nurlesen.txt").c_str(), 0444), 0);
  std::filesystem::create_directory(dir.File("ordner"));
  ASSERT_EQ(::mkfifo(dir.File("fifo.txt").c_str(), 0666), 0);
  std::filesystem::create_symlink(dir.File("datei.txt"), dir.File("verweis.txt"));
  struct Case {
    const char* name;
    bool read;
    bool write;
  };
  const std::vector<Case> cases = {
      {"datei.txt", true, true},       {"nurlesen.txt", true, false}, {"ordner", false, false},
      {"fifo.txt", false, false},      {"verweis.txt", true, true},   {"neu.txt", false, true},
      {"fehlt/neu.txt", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MayReadExchangeFile(dir.File(c.name)), c.read);
    EXPECT_EQ(MayWriteExchangeFile(dir.File(c.name)), c.write);
  }
}

}  // namespace
}  // namespace jb
