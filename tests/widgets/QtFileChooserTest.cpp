// The file dialog of the imports and the exports, as Qt's own dialog on the offscreen platform.

#include "widgets/QtFileChooser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFileDialog>
#include <QRegularExpression>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/FileDialogScript.h"
#include "tests/fakes/ScriptedFileChooser.h"
#include "tests/fakes/TempDir.h"
#include "widgets/QtGermanTranslation.h"

namespace jb {
namespace {

using test::CancelDialog;
using test::FileDialogScript;
using test::ListedNames;
using test::ScriptedBoxes;
using test::SeenDialog;
using test::TempDir;
using test::Type;

QString Q(const std::string& path) {
  return QString::fromStdString(path);
}

// Gives each test two scratch folders, one as working directory and one as home, and the boxes in
// which the chooser reports refusals. A test sets mayRead and mayWrite before it calls
// MakeOptions; current may also change later, since a callback reads it.
class FileChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt's dialog keeps its history in the user's settings: here in the test's own home.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home.File(".config")));
    // The static runs the installation once for the whole process and keeps its result, so each
    // later test still stops here if the translation is missing. The German button and title texts
    // expected below depend on it.
    static const bool german = InstallQtGermanTranslation();
    ASSERT_TRUE(german) << "Qt's German translation (qt6-translations-l10n) is not installed";
  }

  // The two folder callbacks read the fixture when they are called, but mayRead and mayWrite are
  // handed over as they stand now. Left empty, they leave the decision to the chooser's own
  // checks, as the test with the read-only file relies on.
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
  // Initialised from dir, so it has to stay declared after it.
  std::string current = dir.Path();
  ScriptedBoxes boxes;
  std::function<bool(const std::string&)> mayRead;
  std::function<bool(const std::string&)> mayWrite;
};

// Each format's dialog lists its own files whatever the case of their extension, and no other.
TEST_F(FileChooserTest, TheImportIsAGermanOpenDialogThatListsTheFilesOfItsFormatInAnyCase) {
  struct Case {
    ExchangeFormat format;
    std::set<std::string> listed;  // with the folder
    std::string chosen;
    QString title;
    QString filter;
  };
  const std::vector<Case> cases = {
      {ExchangeFormat::Text,
       {"a.txt", "B.TXT", "c.Txt", "f.ics.txt", "Ordner"},
       "B.TXT",
       QStringLiteral("Öffnen"),
       QStringLiteral("Windows Ascii Files")},
      {ExchangeFormat::VCard,
       {"a.vcf", "B.VCF", "c.Vcf", "Ordner"},
       "B.VCF",
       QStringLiteral("Kontakte importieren"),
       QStringLiteral("vCard (*.vcf)")},
      {ExchangeFormat::ICalendar,
       {"a.ics", "B.ICS", "c.Ics", "Ordner"},
       "c.Ics",
       QStringLiteral("Kalender importieren"),
       QStringLiteral("iCalendar (*.ics)")},
  };
  // Near misses sit among the matches: "vcf" has no dot, "e.txt.bak" ends in another extension,
  // and "f.ics.txt" belongs to the text import alone because only its last extension counts.
  const std::vector<std::string> files = {
      "a.txt", "B.TXT", "c.Txt",     "a.vcf",     "B.VCF",     "c.Vcf", "a.ics",    "B.ICS",
      "c.Ics", "d.dat", "e.txt.bak", "e.vcf.bak", "e.ics.bak", "vcf",   "f.ics.txt"};
  for (const std::string& name : files)
    dir.Write(name, "x");
  // The folder is expected in the list of each format, although its name matches no pattern.
  std::filesystem::create_directory(dir.File("Ordner"));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.format));
    // The boxes belong to the fixture, so they are emptied for each case; otherwise a box from an
    // earlier format would be blamed on this one.
    boxes = {};
    std::set<std::string> listed;
    // The step runs while Choose is still waiting in the dialog. It has to read the list before it
    // types the name, since typing ends the dialog and the list with it.
    FileDialogScript script({[&](QFileDialog* dialog) {
      listed = ListedNames(dialog, c.listed);
      Type(Q(c.chosen))(dialog);
    }});
    QtFileChooser chooser(boxes, MakeOptions());

    EXPECT_EQ(chooser.Choose(FileChoice::Open, c.format), dir.File(c.chosen));

    EXPECT_EQ(listed, c.listed);
    ASSERT_EQ(script.seen.size(), 1u);
    const SeenDialog& seen = script.seen[0];
    EXPECT_EQ(seen.acceptMode, QFileDialog::AcceptOpen);
    EXPECT_EQ(seen.fileMode, QFileDialog::ExistingFile);
    EXPECT_EQ(seen.title, c.title);
    EXPECT_EQ(seen.acceptText, QStringLiteral("Öffnen"));
    EXPECT_EQ(seen.rejectText, QStringLiteral("Abbrechen"));
    EXPECT_EQ(seen.filters, QStringList{c.filter});
    EXPECT_EQ(seen.folder, Q(dir.Path()));
    EXPECT_TRUE(boxes.boxes.empty());
    // A desktop's own dialog matches the patterns case by case: they still take every case.
    for (const std::string& name : files) {
      // A name counts as taken if at least one pattern matches it. QRegularExpression is
      // case-sensitive by default, so "c.Txt" passes only if the patterns themselves allow mixed
      // case. The comparison runs both ways: a listed file must match, and a file that is not
      // listed must not.
      bool matched = false;
      for (const QString& pattern : seen.patterns) {
        matched |= QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
                       .match(Q(name))
                       .hasMatch();
      }
      EXPECT_EQ(matched, listed.count(name) == 1) << name;
    }
  }
}

TEST_F(FileChooserTest, TheExportIsASaveDialogThatOverwritesWithoutAskingAndTakesNewNames) {
  // The typed name and the returned name differ only where an extension is added: "liste" comes
  // back as "liste.txt" for text, while "liste.csv" keeps the extension the user chose.
  struct Case {
    const char* name;
    ExchangeFormat format;
    QString typed;
    const char* returned;
  };
  const std::vector<Case> cases = {
      {"an existing file", ExchangeFormat::Text, QStringLiteral("alt.txt"), "alt.txt"},
      {"an existing file in capitals", ExchangeFormat::Text, QStringLiteral("ALT.TXT"), "ALT.TXT"},
      {"a new name", ExchangeFormat::Text, QStringLiteral("neu.txt"), "neu.txt"},
      {"a new name without extension", ExchangeFormat::Text, QStringLiteral("liste"), "liste.txt"},
      {"another extension stays", ExchangeFormat::Text, QStringLiteral("liste.csv"), "liste.csv"},
      {"an existing calendar", ExchangeFormat::ICalendar, QStringLiteral("alt.ics"), "alt.ics"},
      {"an existing calendar in capitals", ExchangeFormat::ICalendar, QStringLiteral("ALT.ICS"),
       "ALT.ICS"},
      {"a new calendar without extension", ExchangeFormat::ICalendar, QStringLiteral("kalender"),
       "kalender.ics"},
      {"a calendar under another extension", ExchangeFormat::ICalendar,
       QStringLiteral("kalender.txt"), "kalender.txt"},
      {"contacts without extension", ExchangeFormat::VCard, QStringLiteral("kontakte"),
       "kontakte.vcf"},
  };
  // Names that differ in case are separate files here, and each holds its own name as content.
  // That way the check at the end notices both a file that was written to and one that was mixed
  // up with its twin.
  for (const char* name : {"alt.txt", "ALT.TXT", "alt.ics", "ALT.ICS"})
    dir.Write(name, name);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileDialogScript script({Type(c.typed)});
    QtFileChooser chooser(boxes, MakeOptions());
    EXPECT_EQ(chooser.Choose(FileChoice::Save, c.format), dir.File(c.returned));
    // Qt would put its overwrite question here for the existing names; the list must stay empty
    // for them as well as for the new ones.
    EXPECT_EQ(script.questions, std::vector<QString>{});
    ASSERT_EQ(script.seen.size(), 1u);
    const SeenDialog& seen = script.seen[0];
    EXPECT_EQ(seen.acceptMode, QFileDialog::AcceptSave);
    EXPECT_EQ(seen.fileMode, QFileDialog::AnyFile);
    EXPECT_FALSE(seen.confirmsOverwrite);
    EXPECT_EQ(seen.acceptText, QStringLiteral("Speichern"));
    const QString title = QString::fromLatin1(DialogTitle(FileChoice::Save, c.format).data());
    // DialogTitle is empty for the text format, so the expected title is the one the dialog then
    // shows by itself, in German. The other formats bring their own title.
    EXPECT_EQ(seen.title,
              c.format == ExchangeFormat::Text ? QStringLiteral("Speichern unter") : title);
    const QString filter = QString::fromLatin1(FilterOf(c.format).name.data());
    EXPECT_EQ(seen.filters, QStringList{filter});
  }
  // Choosing is not writing: the files are as they were.
  for (const char* name : {"alt.txt", "ALT.TXT", "alt.ics", "ALT.ICS"})
    EXPECT_EQ(dir.Read(name), name);
  // These are the returned names, with the added extension, and not the typed ones: the chooser
  // must not create a file just to test whether it could.
  for (const char* name : {"neu.txt", "liste.txt", "kalender.ics", "kontakte.vcf"})
    EXPECT_FALSE(std::filesystem::exists(dir.File(name))) << name;
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST(FileChooserTexts, TheTitlesAndFiltersOfTheFormats) {
  // An empty title means that the dialog keeps its standard one: the tests above see "Öffnen" for
  // the text import and "Speichern unter" for the text export.
  EXPECT_EQ(DialogTitle(FileChoice::Open, ExchangeFormat::Text), "");
  EXPECT_EQ(DialogTitle(FileChoice::Save, ExchangeFormat::Text), "");
  EXPECT_EQ(DialogTitle(FileChoice::Open, ExchangeFormat::VCard), "Kontakte importieren");
  EXPECT_EQ(DialogTitle(FileChoice::Open, ExchangeFormat::ICalendar), "Kalender importieren");
  EXPECT_EQ(DialogTitle(FileChoice::Save, ExchangeFormat::ICalendar), "Als Kalender exportieren");
  EXPECT_EQ(FilterOf(ExchangeFormat::Text).name, "Windows Ascii Files");
  EXPECT_EQ(FilterOf(ExchangeFormat::VCard).name, "vCard (*.vcf)");
  EXPECT_EQ(FilterOf(ExchangeFormat::ICalendar).name, "iCalendar (*.ics)");
}

// Beside files of the same name in the other formats, each dialog opens the file of its own.
TEST_F(FileChooserTest, ANameWithoutExtensionOpensTheFileOfTheFormat) {
  for (const char* name : {"liste.txt", "liste.vcf", "liste.ics"})
    dir.Write(name, "x");
  for (const auto& [format, file] : std::vector<std::pair<ExchangeFormat, const char*>>{
           {ExchangeFormat::Text, "liste.txt"},
           {ExchangeFormat::VCard, "liste.vcf"},
           {ExchangeFormat::ICalendar, "liste.ics"}}) {
    SCOPED_TRACE(file);
    // The same five letters are typed each time while all three files exist, so only the format
    // passed to Choose can decide which one is opened.
    FileDialogScript script({Type(QStringLiteral("liste"))});
    QtFileChooser chooser(boxes, MakeOptions());
    EXPECT_EQ(chooser.Choose(FileChoice::Open, format), dir.File(file));
    EXPECT_TRUE(boxes.boxes.empty());
  }
}

TEST_F(FileChooserTest, TheFullPathIsReturnedHoweverLong) {
  // Three folders of 100 characters with their slashes make 303, and the file name with its slash
  // and ".txt" makes 125. That is 428 characters on top of the scratch folder's path, so the
  // assertion on 420 holds wherever that folder lies. Each single name stays below the 255 bytes
  // that Linux file systems commonly allow.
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
  // Only the file name is typed; the long folder part has to come from the directory in which the
  // dialog started.
  FileDialogScript script({Type(Q(std::string(120, 'n') + ".txt"))});
  QtFileChooser chooser(boxes, MakeOptions());
  EXPECT_EQ(chooser.Choose(FileChoice::Open, ExchangeFormat::Text), file);
}

// A refused choice gets its box, and the dialog opens again on it; the next choice stands.
TEST_F(FileChooserTest, ARefusedChoiceIsNamedInABoxAndTheDialogOpensAgainOnIt) {
  // The fields readable and writable are the answers for the refused path alone; the second choice
  // is always allowed. The caption names the command, and the text tells an existing file that is
  // read-only from a new name in a folder that cannot be written.
  struct Case {
    const char* name;
    FileChoice choice;
    ExchangeFormat format;
    QString typed;
    bool readable;
    bool writable;
    std::string_view text;
    std::string_view caption;
  };
  const std::vector<Case> cases = {
      {"an import file that cannot be read", FileChoice::Open, ExchangeFormat::Text,
       QStringLiteral("gesperrt.txt"), false, true, kUnreadableText, "Importieren"},
      {"an export file without write access", FileChoice::Save, ExchangeFormat::Text,
       QStringLiteral("gesperrt.txt"), true, false, kReadOnlyText, "Exportieren"},
      {"a new name in a folder without write access", FileChoice::Save, ExchangeFormat::Text,
       QStringLiteral("neu.txt"), true, false, kFolderReadOnlyText, "Exportieren"},
      {"contacts that cannot be read, typed without extension", FileChoice::Open,
       ExchangeFormat::VCard, QStringLiteral("gesperrt"), false, true, kUnreadableText,
       "Kontakte importieren"},
      {"a calendar that cannot be read", FileChoice::Open, ExchangeFormat::ICalendar,
       QStringLiteral("gesperrt.ics"), false, true, kUnreadableText, "Kalender importieren"},
      {"a calendar export without write access", FileChoice::Save, ExchangeFormat::ICalendar,
       QStringLiteral("gesperrt.ics"), true, false, kReadOnlyText, "Als Kalender exportieren"},
      {"a new calendar in a folder without write access", FileChoice::Save,
       ExchangeFormat::ICalendar, QStringLiteral("neu"), true, false, kFolderReadOnlyText,
       "Als Kalender exportieren"},
  };
  // No "neu" file is made: its absence is what turns a refused export into the message about the
  // folder instead of the one about the file.
  for (const char* name :
       {"gesperrt.txt", "gesperrt.vcf", "gesperrt.ics", "frei.txt", "frei.vcf", "frei.ics"})
    dir.Write(name, "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes = {};
    std::vector<std::string> asked;
    // Predicts the path the chooser asks about, including the extension that the user left out:
    // "gesperrt" for contacts becomes "gesperrt.vcf" in the scratch folder, and "neu" for a
    // calendar becomes "neu.ics".
    const std::string refused = dir.File(WithDefaultSuffix(c.typed.toStdString(), c.format));
    // Both checks write to the same list, so it shows the order of the questions and also any
    // question too many. They refer to variables of this loop pass, so they are set anew for each
    // case, before MakeOptions passes them on.
    mayRead = [&](const std::string& path) {
      asked.push_back(path);
      return path != refused || c.readable;
    };
    mayWrite = [&](const std::string& path) {
      asked.push_back(path);
      return path != refused || c.writable;
    };
    // Qt's own dialog opens no file that its filter hides.
    const std::string free = WithDefaultSuffix(dir.File("frei"), c.format);
    // One step for each dialog: the first choice is refused, the second goes to the file that is
    // allowed.
    FileDialogScript script({Type(c.typed), Type(QStringLiteral("frei"))});
    QtFileChooser chooser(boxes, MakeOptions());

    EXPECT_EQ(chooser.Choose(c.choice, c.format), free);

    // Exactly one question for each choice: an import never asks about writing, nor an export
    // about reading, because either would add a second entry for the same path.
    EXPECT_EQ(asked, (std::vector<std::string>{refused, free}));
    EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0], (ScriptedBoxes::Box{BoxOwner::MainWindow, std::string(c.text),
                                                  std::string(c.caption), BoxButtons::Ok}));
    // The second dialog must open in the same folder, with the refused name already filled in and
    // with the title and filter of the first, so that the user can correct the choice instead of
    // starting over.
    ASSERT_EQ(script.seen.size(), 2u);
    EXPECT_EQ(script.seen[1].folder, Q(dir.Path()));
    // The name as the dialog made it of what was typed.
    EXPECT_EQ(script.seen[1].preset, Q(WithDefaultSuffix(c.typed.toStdString(), c.format)));
    EXPECT_EQ(script.seen[1].title, script.seen[0].title);
    EXPECT_EQ(script.seen[1].filters, script.seen[0].filters);
    EXPECT_EQ(script.unscripted, 0);
  }
}

TEST_F(FileChooserTest, ARefusedChoiceCanBeCancelledAfterwards) {
  // Refuses every path, so the loop of box and dialog can only end by cancelling. Cancelling gives
  // nullopt and adds no second box.
  mayRead = [](const std::string&) { return false; };
  dir.Write("a.txt", "x");
  FileDialogScript script({Type(QStringLiteral("a.txt")), CancelDialog()});
  QtFileChooser chooser(boxes, MakeOptions());
  EXPECT_EQ(chooser.Choose(FileChoice::Open, ExchangeFormat::Text), std::nullopt);
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(script.seen.size(), 2u);
}

TEST_F(FileChooserTest, AReadOnlyFileIsRefusedByTheRealCheckAlsoForRoot) {
  dir.Write("schreibgeschuetzt.txt", "x");
  // Root may write to a file whatever its mode says, so merely asking the system for access would
  // let this one through for root. The refusal has to come from the missing write bits.
  ASSERT_EQ(::chmod(dir.File("schreibgeschuetzt.txt").c_str(), 0444), 0);
  FileDialogScript script({Type(QStringLiteral("schreibgeschuetzt.txt")), CancelDialog()});
  QtFileChooser chooser(boxes, MakeOptions());
  EXPECT_EQ(chooser.Choose(FileChoice::Save, ExchangeFormat::Text), std::nullopt);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, kReadOnlyText);
}

// One folder for every format: the commands share the chooser of the run.
TEST_F(FileChooserTest, TheDialogStartsInTheWorkingDirectoryThenWhereTheLastChoiceWas) {
  std::filesystem::create_directory(dir.File("anderswo"));
  dir.Write("anderswo/kontakte.vcf", "x");
  dir.Write("hier.txt", "x");
  // The steps are used up in order, one for each dialog, so they must match the five calls of
  // Choose below.
  FileDialogScript script({
      CancelDialog(),                              // the first dialog of the run
      Type(Q(dir.File("anderswo/kontakte.vcf"))),  // an import from another folder
      Type(QStringLiteral("kalender")),            // the calendar's export opens there
      Type(QStringLiteral("export.txt")),          // and so does the text export
      CancelDialog(),                              // and the next import
  });
  // A single chooser serves all five calls because it carries the last folder from one to the
  // next; a new one for each call would start in the working directory again.
  QtFileChooser chooser(boxes, MakeOptions());
  EXPECT_EQ(chooser.Choose(FileChoice::Open, ExchangeFormat::Text), std::nullopt);
  EXPECT_EQ(chooser.Choose(FileChoice::Open, ExchangeFormat::VCard),
            dir.File("anderswo/kontakte.vcf"));
  EXPECT_EQ(chooser.Choose(FileChoice::Save, ExchangeFormat::ICalendar),
            dir.File("anderswo/kalender.ics"));
  EXPECT_EQ(chooser.Choose(FileChoice::Save, ExchangeFormat::Text),
            dir.File("anderswo/export.txt"));
  EXPECT_EQ(chooser.Choose(FileChoice::Open, ExchangeFormat::ICalendar), std::nullopt);
  ASSERT_EQ(script.seen.size(), 5u);
  EXPECT_EQ(script.seen[0].folder, Q(dir.Path()));
  // The cancelled first dialog leaves the starting folder as it was. Only the import that follows,
  // typed with its full path, moves it to "anderswo".
  EXPECT_EQ(script.seen[1].folder, Q(dir.Path()));
  for (std::size_t i = 2; i < 5; ++i)
    EXPECT_EQ(script.seen[i].folder, Q(dir.File("anderswo"))) << i;
}

TEST_F(FileChooserTest, AHiddenWorkingDirectoryStartsTheDialogInTheHomeFolder) {
  struct Case {
    const char* name;
    std::string folder;
    bool home;
  };
  // A name is hidden if it begins with a dot, and one such folder anywhere on the path is enough:
  // "jahresbote" under ".local" counts, "daten.2024" does not. The plain cases also need a scratch
  // folder whose own path has no hidden part, or they too would start at home.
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
    FileDialogScript script({CancelDialog()});
    QtFileChooser chooser(boxes, MakeOptions());
    // Asked before the first choice, while no remembered folder can take the place of the working
    // directory. The dialog must then really open in the folder that StartFolder named.
    EXPECT_EQ(chooser.StartFolder(), c.home ? home.Path() : current);
    EXPECT_EQ(chooser.Choose(FileChoice::Save, ExchangeFormat::Text), std::nullopt);
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(script.seen[0].folder, Q(c.home ? home.Path() : current));
  }
}

TEST(FileChooserPaths, HiddenFoldersAndTheDefaultSuffix) {
  struct Hidden {
    const char* path;
    bool hidden;
  };
  // The parts "." and ".." begin with a dot too, but they are steps on the path and not hidden
  // folders.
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
    ExchangeFormat format;
    const char* result;
  };
  using enum ExchangeFormat;
  // An extension is added only if the last part of the path has none, so a dot in a folder name
  // does not count: "/tmp/ordner.ics/kalender" still gets its ".ics". An extension that is there
  // stays, in capitals or of another format.
  for (const Suffix& c : std::vector<Suffix>{
           {"/tmp/liste", Text, "/tmp/liste.txt"},
           {"/tmp/liste.txt", Text, "/tmp/liste.txt"},
           {"/tmp/LISTE.TXT", Text, "/tmp/LISTE.TXT"},
           {"/tmp/liste.csv", Text, "/tmp/liste.csv"},
           {"/tmp/ordner.alt/liste", Text, "/tmp/ordner.alt/liste.txt"},
           {"liste", Text, "liste.txt"},
           {"/tmp/kontakte", VCard, "/tmp/kontakte.vcf"},
           {"/tmp/KONTAKTE.VCF", VCard, "/tmp/KONTAKTE.VCF"},
           {"/tmp/kontakte.txt", VCard, "/tmp/kontakte.txt"},
           {"/tmp/kalender", ICalendar, "/tmp/kalender.ics"},
           {"/tmp/ordner.ics/kalender", ICalendar, "/tmp/ordner.ics/kalender.ics"},
           {"/tmp/kalender.ics", ICalendar, "/tmp/kalender.ics"},
       }) {
    EXPECT_EQ(WithDefaultSuffix(c.path, c.format), c.result) << c.path;
  }
}

TEST(FileChooserChecks, WhatTheImportMayReadAndTheExportMayWrite) {
  TempDir dir;
  dir.Write("datei.txt", "x");
  dir.Write("nurlesen.txt", "x");
  ASSERT_EQ(::chmod(dir.File("nurlesen.txt").c_str(), 0444), 0);
  std::filesystem::create_directory(dir.File("ordner"));
  // The mode asks for reading and writing, so a refusal rests on the kind of file. Opening a FIFO
  // to read normally blocks until something opens it to write, which would hang an import.
  ASSERT_EQ(::mkfifo(dir.File("fifo.txt").c_str(), 0666), 0);
  std::filesystem::create_symlink(dir.File("datei.txt"), dir.File("verweis.txt"));
  struct Case {
    const char* name;
    bool read;
    bool write;
  };
  // The link gets the answers of the file it points to. For a name that does not exist yet,
  // reading is out and writing depends on its folder: "neu.txt" may be written, "fehlt/neu.txt"
  // may not, because the folder "fehlt" is not there.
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
