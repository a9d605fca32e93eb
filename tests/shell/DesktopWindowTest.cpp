// The window on a desktop: the menu item that starts the program at login, the box about an
// EREIGNIS.DAT saved in UTF-8, and the names under which the desktop knows the program.

#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "desktop/Autostart.h"
#include "desktop/qt/AppIcon.h"
#include "shell/AnnouncementView.h"
#include "shell/MenuCommands.h"
#include "shell/Utf8FileNotice.h"
#include "tests/shell/WindowTestSupport.h"

namespace jb::test {
namespace {

namespace fs = std::filesystem;

// --- Starting at login ------------------------------------------------------------------------

class AutostartMenuTest : public WindowTest {
 protected:
  AutostartMenuTest() {
    if (const char* old = std::getenv("XDG_CONFIG_HOME"))
      oldConfigHome_ = old;
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
  }
  ~AutostartMenuTest() override {
    if (oldConfigHome_)
      ::setenv("XDG_CONFIG_HOME", oldConfigHome_->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }

  // The window of an installed program, its launcher given as found; launcher empty: none.
  std::unique_ptr<TReminderWindow> MakeInstalled(const std::string& found) {
    WindowServices services = Services();
    services.findLauncher = [found] { return found; };
    return std::make_unique<TReminderWindow>(nullptr, QStringLiteral("Jahresbote 1.9"),
                                             std::move(services));
  }

  // Opens the Optionen menu as the user does and reads the item's check mark; closes it again.
  static bool CheckedAsTheMenuOpens(TReminderWindow& window) {
    auto* menu = window.findChild<QMenu*>(QStringLiteral("menuOptions"));
    menu->popup(window.mapToGlobal(QPoint(0, 0)));
    const bool checked = window.Action(cmd::kAutostart)->isChecked();
    menu->close();
    return checked;
  }

  std::string Entry() const { return config.File("autostart/jahresbote.desktop"); }

  TempDir config;
  const std::string launcher = "/opt/Jahres Bote/bin/jahresbote";

 private:
  std::optional<std::string> oldConfigHome_;
};

TEST_F(AutostartMenuTest, TheItemStandsBelowAlarmzeitOnlyWhereTheProgramIsInstalled) {
  auto installed = MakeInstalled(launcher);
  auto* menu = installed->findChild<QMenu*>(QStringLiteral("menuOptions"));
  ASSERT_NE(menu, nullptr);
  const QList<QAction*> actions = menu->actions();
  // Then the separator and the items of the address book followed, and those of the speech.
  ASSERT_EQ(actions.size(), 7);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("&Alarmzeit"));
  EXPECT_EQ(actions[1]->text(), QStringLiteral("Beim A&nmelden starten"));
  EXPECT_TRUE(actions[2]->isSeparator());
  EXPECT_EQ(actions[3], installed->Action(cmd::kSubscribe));
  EXPECT_TRUE(actions[5]->isSeparator());
  EXPECT_EQ(actions[6], installed->Action(cmd::kSpeakAtStart));
  EXPECT_EQ(actions[1]->objectName(), QStringLiteral("actionAutostart"));
  EXPECT_EQ(actions[1], installed->Action(cmd::kAutostart));
  EXPECT_TRUE(actions[1]->isCheckable());
  EXPECT_TRUE(actions[1]->isEnabled());

  // A build tree has no launcher beside the program, and the test runs in one.
  for (auto* window : {MakeInstalled("").release(), Make().release()}) {
    std::unique_ptr<TReminderWindow> owned(window);
    EXPECT_EQ(window->Action(cmd::kAutostart), nullptr);
    const QList<QAction*> items =
        window->findChild<QMenu*>(QStringLiteral("menuOptions"))->actions();
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[0], window->Action(cmd::kAlarm));
    EXPECT_TRUE(items[1]->isSeparator());
  }
}

TEST_F(AutostartMenuTest, CheckedWritesTheEntryUncheckedRemovesIt) {
  auto window = MakeInstalled(launcher);
  ShowAndWait(*window);
  EXPECT_FALSE(CheckedAsTheMenuOpens(*window));

  window->Action(cmd::kAutostart)->trigger();
  ASSERT_TRUE(fs::exists(Entry()));
  EXPECT_EQ(TempDir::ReadFile(Entry()), AutostartEntry(launcher));
  EXPECT_NE(TempDir::ReadFile(Entry()).find("Exec=\"/opt/Jahres Bote/bin/jahresbote\"\n"),
            std::string::npos);
  EXPECT_TRUE(window->Action(cmd::kAutostart)->isChecked());
  EXPECT_TRUE(CheckedAsTheMenuOpens(*window));

  window->Action(cmd::kAutostart)->trigger();
  EXPECT_FALSE(fs::exists(Entry()));
  EXPECT_FALSE(window->Action(cmd::kAutostart)->isChecked());
  EXPECT_FALSE(CheckedAsTheMenuOpens(*window));
  EXPECT_TRUE(boxes.boxes.empty());
  // Nothing of the program's own files is touched by it.
  EXPECT_FALSE(Exists("OPTIONS.DAT"));
}

TEST_F(AutostartMenuTest, TheCheckMarkFollowsTheEntryAsAnotherToolLeavesIt) {
  auto window = MakeInstalled(launcher);
  ShowAndWait(*window);
  window->Action(cmd::kAutostart)->trigger();
  ASSERT_TRUE(CheckedAsTheMenuOpens(*window));

  // The desktop's settings switch it off, or hide it; the file stays.
  const std::string ours = TempDir::ReadFile(Entry());
  for (const char* off : {"X-GNOME-Autostart-enabled=false\n", "Hidden=true\n"}) {
    std::string changed = ours;
    changed.replace(changed.find("X-GNOME-Autostart-enabled=true\n"),
                    std::string("X-GNOME-Autostart-enabled=true\n").size(), off);
    config.Write("autostart/jahresbote.desktop", changed);
    EXPECT_FALSE(CheckedAsTheMenuOpens(*window)) << off;
    // Checked again, it is the program's own entry again.
    window->Action(cmd::kAutostart)->trigger();
    EXPECT_EQ(TempDir::ReadFile(Entry()), ours) << off;
    EXPECT_TRUE(CheckedAsTheMenuOpens(*window)) << off;
  }
  // Removed by another tool.
  fs::remove(Entry());
  EXPECT_FALSE(CheckedAsTheMenuOpens(*window));
}

TEST_F(AutostartMenuTest, APlaceThatCannotBeWrittenGetsABoxAndChangesNothing) {
  config.Write("autostart", "a file where the folder should be");
  auto window = MakeInstalled(launcher);
  ShowAndWait(*window);
  window->Action(cmd::kAutostart)->trigger();

  ASSERT_EQ(boxes.boxes.size(), 1u);
  const ScriptedBoxes::Box& box = boxes.boxes[0];
  // Of the text, what the program says and the place; the reason is the system's.
  EXPECT_EQ(
      box, (ScriptedBoxes::Box{BoxOwner::MainWindow, box.text, kAutostartCaption, BoxButtons::Ok}));
  EXPECT_EQ(box.text.rfind("Der Start beim Anmelden konnte nicht eingerichtet werden.", 0), 0u)
      << box.text;
  EXPECT_NE(box.text.find(config.File("autostart")), std::string::npos);
  EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
  EXPECT_TRUE(exit.codes.empty());
  EXPECT_FALSE(window->Action(cmd::kAutostart)->isChecked());
  EXPECT_EQ(TempDir::ReadFile(config.File("autostart")), "a file where the folder should be");
  EXPECT_TRUE(window->isVisible());
}

// --- EREIGNIS.DAT in UTF-8 ----------------------------------------------------------------

class Utf8FileTest : public WindowTest {
 protected:
  Utf8FileTest() { holdDeferred = true; }

  // The boxes of the UTF-8 notice so far.
  int Notices() const {
    int count = 0;
    for (const ScriptedBoxes::Box& box : boxes.boxes)
      count += box.caption == kUtf8FileCaption ? 1 : 0;
    return count;
  }
  void RunDeferred() {
    std::vector<std::function<void()>> due;
    due.swap(deferred);
    for (auto& action : due)
      action();
  }
};

TEST_F(Utf8FileTest, AFileInUtf8GetsOneBoxAfterTheFirstPaintAndStaysAsItIs) {
  // "Jürgen" as a UTF-8 editor writes it, today.
  const std::string events = EventLine(5, 15, "1990", "Geburtstag", "J\xC3\xBCrgen") +
                             EventLine(5, 16, "0000", "Namenstag", "Anna");
  WriteFile("EREIGNIS.DAT", events);
  auto window = Make();
  EXPECT_EQ(Notices(), 0) << "no box before the window is on screen";
  ShowAndWait(*window);
  EXPECT_EQ(Notices(), 0) << "not inside the paint";
  RunDeferred();
  ASSERT_EQ(Notices(), 1);
  EXPECT_EQ(boxes.boxes.back(),
            (ScriptedBoxes::Box{
                BoxOwner::MainWindow,
                "EREIGNIS.DAT ist in UTF-8 gespeichert; gelesen wird es als Windows-1252, Umlaute "
                "erscheinen falsch. Umwandeln mit: iconv -f UTF-8 -t WINDOWS-1252",
                kUtf8FileCaption, BoxButtons::Ok}));
  EXPECT_EQ(boxes.beeps.back(), BeepKind::Exclamation);

  // Once per run, however often the window paints.
  for (int i = 0; i < 3; ++i) {
    window->View()->viewport()->repaint();
    RunDeferred();
  }
  EXPECT_EQ(Notices(), 1);
  // The file is the user's, byte for byte; the announcement takes its bytes as they stand, each
  // one a Windows-1252 character.
  EXPECT_EQ(ReadFile("EREIGNIS.DAT"), events);
  EXPECT_NE(ReadFile("ANSAGE.TXT").find("J\xC3\xBCrgen hat heute 34sten Geburtstag.\r\n"),
            std::string::npos);
}

TEST_F(Utf8FileTest, AWindows1252FileGetsNoBoxUntilAUtf8LineArrives) {
  WriteFile("EREIGNIS.DAT", EventLine(5, 15, "1990", "Geburtstag", "J\xFCrgen M\xFCller"));
  auto window = Make();
  ShowAndWait(*window);
  RunDeferred();
  EXPECT_EQ(Notices(), 0);

  // Another program adds a line in UTF-8; the next repaint reads it.
  WriteFile("EREIGNIS.DAT", EventLine(5, 15, "1990", "Geburtstag", "J\xFCrgen M\xFCller") +
                                EventLine(5, 16, "0000", "Jubil\xC3\xA4um", "Verein"));
  window->View()->viewport()->repaint();
  EXPECT_EQ(Notices(), 0);
  RunDeferred();
  EXPECT_EQ(Notices(), 1);
}

// --- The names the desktop knows the program by --------------------------------------------

// The value of key in the desktop entry's template, as the source tree has it.
std::string DesktopEntryValue(const std::string& key) {
  std::ifstream in(JB_DESKTOP_ENTRY_TEMPLATE);
  EXPECT_TRUE(in) << "cannot read " << JB_DESKTOP_ENTRY_TEMPLATE;
  const std::string prefix = key + "=";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0)
      return line.substr(prefix.size());
  }
  ADD_FAILURE() << "no " << key << " in " << JB_DESKTOP_ENTRY_TEMPLATE;
  return {};
}

// The window class the installed desktop entry names: the install script fills the template's
// placeholder with what the install tool answers.
std::string InstalledWindowClass() {
  const std::string value = DesktopEntryValue("StartupWMClass");
  if (value != "@JB_WINDOW_CLASS@")
    return value;
  QProcess tool;
  tool.start(QStringLiteral(JB_DESKTOP_ENTRY_VALUES), {QStringLiteral("window-class")});
  EXPECT_TRUE(tool.waitForFinished(10000)) << JB_DESKTOP_ENTRY_VALUES << " did not finish";
  EXPECT_EQ(tool.exitCode(), 0);
  return tool.readAllStandardOutput().toStdString();
}

TEST(DesktopNames, TheApplicationNameIsTheEntrysWindowClassAndTheDesktopEntryJahresbote) {
  // The X11 window class comes from the application name, which docks match to the entry's
  // StartupWMClass; the Wayland app id from the desktop file's name, matched to
  // jahresbote.desktop.
  EXPECT_EQ(QCoreApplication::applicationName().toStdString(), InstalledWindowClass());
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("jahresbote"));
  EXPECT_EQ(QGuiApplication::desktopFileName(), QLatin1String(kDesktopName));
}

}  // namespace
}  // namespace jb::test
