// The autostart entry without a window: where it lies, when it counts as on, the entry's text as
// desktop-file-validate and the Desktop Entry rules read it, and failures that change nothing.

#include "desktop/Autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "desktop/DesktopEntry.h"
#include "tests/fakes/ChildProcess.h"
#include "tests/fakes/FailingCalls.h"
#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// XDG_CONFIG_HOME decides when it is an absolute path. Unset, empty or relative, it gives way to
// .config below HOME, which must be absolute too: "cfg" with "/home/u/" gives
// /home/u/.config/autostart/jahresbote.desktop, without a doubled slash. With neither usable the
// result is empty, which the other functions take as having no place for the entry.
TEST(AutostartEntryPath, FollowsTheXdgRules) {
  struct Case {
    const char* name;
    const char* configHome;
    const char* home;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"XDG_CONFIG_HOME", "/cfg", "/home/u", "/cfg/autostart/jahresbote.desktop"},
      {"trailing slash", "/cfg/", "/home/u", "/cfg/autostart/jahresbote.desktop"},
      {"unset", nullptr, "/home/u", "/home/u/.config/autostart/jahresbote.desktop"},
      {"empty", "", "/home/u", "/home/u/.config/autostart/jahresbote.desktop"},
      {"relative, ignored", "cfg", "/home/u/", "/home/u/.config/autostart/jahresbote.desktop"},
      {"no HOME", nullptr, nullptr, ""},
      {"relative HOME", nullptr, "home", ""},
      {"relative HOME beside XDG_CONFIG_HOME", "/cfg", "home", "/cfg/autostart/jahresbote.desktop"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AutostartEntryPath(c.configHome, c.home), c.expected) << c.name;
}

TEST(LauncherBeside, OnlyAnExecutableFileNamedJahresbote) {
  TempDir dir;
  // This file is never created: the launcher is looked for in the folder of the given path,
  // whether or not the program itself is there.
  const std::string program = dir.File("tivola");
  EXPECT_EQ(LauncherBeside(program), "") << "a build tree has none";
  dir.Write("jahresbote", "#!/bin/sh\n");
  EXPECT_EQ(LauncherBeside(program), "") << "not executable";
  ::chmod(dir.File("jahresbote").c_str(), 0755);
  EXPECT_EQ(LauncherBeside(program), dir.File("jahresbote"));
  fs::remove(dir.File("jahresbote"));
  // A folder normally carries execute bits, so a check for execute permission alone would accept
  // it; the launcher must also be a file.
  fs::create_directory(dir.File("jahresbote"));
  EXPECT_EQ(LauncherBeside(program), "") << "a folder";
  // The program running here is a test in the build tree.
  EXPECT_EQ(InstalledLauncher(), "");
}

TEST(AutostartEnabled, TheEntryExistsAndNeitherItNorTheDesktopSwitchedItOff) {
  TempDir dir;
  const std::string entry = dir.File("jahresbote.desktop");
  struct Case {
    const char* name;
    std::optional<std::string> text;  // none: no file
    bool expected;
  };
  // The text ends inside the [Desktop Entry] group, so a line appended to it belongs to that group
  // unless the case opens another group first.
  const std::string head = "[Desktop Entry]\nType=Application\nName=Jahresbote\nExec=jahresbote\n";
  const std::vector<Case> cases = {
      {"no entry", std::nullopt, false},
      {"ours", AutostartEntry("/usr/bin/jahresbote"), true},
      {"plain", head, true},
      {"Hidden=true", head + "Hidden=true\n", false},
      {"Hidden = true with blanks", head + "Hidden = true\n", false},
      {"Hidden=false", head + "Hidden=false\n", true},
      {"GNOME switched it off", head + "X-GNOME-Autostart-enabled=false\n", false},
      {"GNOME on", head + "X-GNOME-Autostart-enabled=true\n", true},
      {"CR LF lines", "[Desktop Entry]\r\nExec=jahresbote\r\nHidden=true\r\n", false},
      {"in another group", head + "[Desktop Action x]\nHidden=true\n", true},
      {"a comment", head + "#Hidden=true\n", true},
  };
  for (const Case& c : cases) {
    // Clears what the case before left, or "no entry" and every later case could be judged by an
    // old file. Removing a path that does not exist is no error here.
    fs::remove(entry);
    if (c.text)
      dir.Write("jahresbote.desktop", *c.text);
    EXPECT_EQ(AutostartEnabled(entry), c.expected) << c.name;
  }
  fs::remove(entry);
  // The folder takes the entry's own path, so that mere existence of the path is not enough to
  // count as on.
  fs::create_directory(entry);
  EXPECT_FALSE(AutostartEnabled(entry)) << "a folder";
  EXPECT_FALSE(AutostartEnabled("")) << "no place";
}

// The Exec value as a desktop reads it back: the escapes of a string value, then the quoting of
// an argument, then %%.
std::string ReadExec(const std::string& value) {
  // First pass, the escapes of a string value: \n, \t and \r become their control characters, and
  // a backslash before another character gives that character. Four backslashes in the file become
  // two here and one after the quoting pass. A lone backslash at the very end stays.
  std::string unescaped;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      unescaped += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    } else {
      unescaped += value[i];
    }
  }
  std::string argument;
  // Second pass, the quoting: the loop starts behind the opening quote and stops before the last
  // character, the closing one. Within the quotes a backslash is dropped and the character after
  // it is taken as it is, even if it is a quote or another backslash.
  if (!unescaped.empty() && unescaped.front() == '"') {
    for (std::size_t i = 1; i + 1 < unescaped.size(); ++i) {
      if (unescaped[i] == '\\')
        ++i;
      argument += unescaped[i];
    }
  } else {
    // Without quotes the whole value is one argument; it is not split at blanks. A launcher path
    // with a blank must therefore be checked for its quotes separately, as the literal value for
    // "/a b/jahresbote" does.
    argument = unescaped;
  }
  std::string result;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    // Third pass: the percent sign is kept and the character behind it skipped, so 100%% reads
    // back as 100%.
    result += argument[i];
    if (argument[i] == '%')
      ++i;
  }
  return result;
}

// desktop-file-validate's verdict on the file at path, or nothing when it is not installed.
std::optional<bool> Validates(const std::string& path, const std::string& output) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const std::string tool = std::string(dir) + "/desktop-file-validate";
    if (::access(tool.c_str(), X_OK) != 0)
      continue;
    // The first folder that has the tool decides. Its messages go to the output file, which the
    // callers print when the verdict is bad.
    test::Child child(tool, {path}, test::ChildEnvironment({}, {}), "/", output);
    std::optional<int> code = child.Wait(std::chrono::seconds(30));
    // Exit code 0 is not enough: a message on an otherwise accepted entry counts as a failure too.
    // When the wait gives no exit code, the comparison with 0 is false, so that is a bad verdict
    // and not a missing tool.
    return code == std::optional<int>(0) && TempDir::ReadFile(output).empty();
  }
  return std::nullopt;
}

// Prefixes to install to, each awkward for the Exec key's quoting, for a shell word or for the
// install script's own configure step; the launcher lies in bin/ below each.
const std::vector<std::string> kPrefixes = {
    "/usr",
    "/opt/Jahres Bote",
    "/home/o'neil/pre fix",
    "/x/\"q\"/`b`/$HOME/back\\slash/100%",
    "/opt/\"q\" `b` $HOME 100%",
    "/home/j\xC3\xBCrgen",
    "/opt/a=b;c",
    "/opt/new\nline",
    "/opt/tab\there",
    "/opt/cr\rhere",
    "/opt/@JB_WINDOW_CLASS@/${jb_bindir}",
    "/opt/back\\slash",
};

std::string LauncherBelow(const std::string& prefix) {
  return prefix + "/bin/jahresbote";
}

// CMake's file(INSTALL) takes a backslash for a folder separator, so no install reaches such a
// prefix; only the autostart entry meets one, for a launcher put there by other means.
bool CMakeInstallsTo(const std::string& prefix) {
  return prefix.find('\\') == std::string::npos;
}

// The value of key in an entry's text, when it has the key.
std::optional<std::string> Value(const std::string& entry, const std::string& key) {
  // The equals sign belongs to the search text and the match must begin a line, so Exec finds
  // neither TryExec= nor a longer key that starts with Exec. Groups are not told apart; the first
  // matching line wins.
  const std::string start = key + "=";
  for (std::size_t line = 0; line < entry.size();) {
    std::size_t end = entry.find('\n', line);
    // A last line without a line feed ends with the text.
    if (end == std::string::npos)
      end = entry.size();
    // For the line "Exec=/a" at position 0, end is 7 and the search text 5 long, which leaves the
    // 2 characters "/a".
    if (entry.compare(line, start.size(), start) == 0)
      return entry.substr(line + start.size(), end - line - start.size());
    line = end + 1;
  }
  return std::nullopt;
}

TEST(AutostartEntry, ValidatesAndRunsExactlyTheLauncherWhateverItsPath) {
  TempDir dir;
  for (const std::string& prefix : kPrefixes) {
    const std::string launcher = LauncherBelow(prefix);
    const std::string entry = AutostartEntry(launcher);
    // The 6 is the length of the search text with its leading line feed, which ties the key to the
    // start of a line.
    const std::string exec = entry.substr(entry.find("\nExec=") + 6);
    // The value is cut at the first line feed, so the prefix with a line feed in its name passes
    // only if the entry writes it as an escape.
    EXPECT_EQ(ReadExec(exec.substr(0, exec.find('\n'))), launcher);
    dir.Write("jahresbote.desktop", entry);
    const std::optional<bool> valid =
        Validates(dir.File("jahresbote.desktop"), dir.File("validate.txt"));
    // The skip leaves the test at once, so the remaining prefixes and the two literal values below
    // are checked where the tool is installed.
    if (!valid)
      GTEST_SKIP() << "desktop-file-validate is not installed (package desktop-file-utils)";
    EXPECT_TRUE(*valid) << launcher << ":\n"
                        << entry << TempDir::ReadFile(dir.File("validate.txt"));
  }
  // A plain path stays without quotes, while a blank brings them. ReadExec accepts both forms, so
  // the exact text is pinned down here.
  EXPECT_EQ(DesktopExecValue("/usr/bin/jahresbote"), "/usr/bin/jahresbote");
  EXPECT_EQ(DesktopExecValue("/a b/jahresbote"), "\"/a b/jahresbote\"");
}

// The install script writes the installed entry at install time, the program its autostart entry
// at run time: for the launcher of each prefix both give the same Exec value and window class.
TEST(DesktopEntries, TheInstalledAndTheAutostartEntryStartTheLauncherAlike) {
  for (const std::string& prefix : kPrefixes) {
    SCOPED_TRACE(testing::PrintToString(prefix));
    if (!CMakeInstallsTo(prefix))
      continue;
    // A new stage for each prefix, so that no entry of an earlier install can be read in place of
    // a missing one.
    TempDir stage;
    const std::string log = stage.File("install.log");
    // DESTDIR puts the stage in front of the prefix: an install to /usr writes below the temporary
    // folder and leaves the real /usr alone.
    test::Child install(JB_CMAKE,
                        {"-DCMAKE_INSTALL_PREFIX=" + prefix, "-P", JB_INSTALL_LAUNCHER_SCRIPT},
                        test::ChildEnvironment({{"DESTDIR", stage.Path()}}, {}), stage.Path(), log);
    ASSERT_TRUE(install.Started());
    ASSERT_EQ(install.Wait(std::chrono::seconds(60)), std::optional<int>(0))
        << TempDir::ReadFile(log);

    const std::string installed = stage.Path() + prefix + "/share/applications/jahresbote.desktop";
    const std::string text = TempDir::ReadFile(installed);
    const std::string autostart = AutostartEntry(LauncherBelow(prefix));
    // Two absent values would compare equal, so the key must be there before the comparison means
    // anything. The same holds for StartupWMClass below.
    ASSERT_TRUE(Value(text, "Exec")) << text;
    EXPECT_EQ(Value(text, "Exec"), Value(autostart, "Exec"));
    ASSERT_TRUE(Value(text, "StartupWMClass")) << text;
    EXPECT_EQ(Value(text, "StartupWMClass"), Value(autostart, "StartupWMClass"));
    const std::optional<bool> valid = Validates(installed, stage.File("validate.txt"));
    // Differs from the test above in that a missing validator is no reason to skip: an empty
    // result is not equal to false and passes, so the comparison of the two entries still runs for
    // every prefix reached.
    EXPECT_NE(valid, std::optional<bool>(false))
        << text << TempDir::ReadFile(stage.File("validate.txt"));
  }
}

// The temporary folder plays the configuration folder, new for each test. The autostart folder in
// it is not made here; a test that needs it creates it or leaves that to SetAutostart.
class SetAutostartTest : public ::testing::Test {
 protected:
  std::string Entry() const { return config.File("autostart/jahresbote.desktop"); }
  TempDir config;
  const std::string launcher = "/usr/bin/jahresbote";
};

TEST_F(SetAutostartTest, OnWritesTheEntryIntoAPrivateNewFolderOffRemovesIt) {
  fs::remove_all(config.Path());  // not even the configuration folder is there yet
  EXPECT_EQ(SetAutostart(Entry(), launcher, true), "");
  EXPECT_EQ(TempDir::ReadFile(Entry()), AutostartEntry(launcher));
  EXPECT_TRUE(AutostartEnabled(Entry()));
  struct stat folder;
  ASSERT_EQ(::stat(config.File("autostart").c_str(), &folder), 0);
  // The mask drops the file type from st_mode and leaves the permission bits: access for the owner
  // alone.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  // Nothing but the entry: the scratch file is gone.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(config.File("autostart")), fs::directory_iterator()), 1);

  EXPECT_EQ(SetAutostart(Entry(), launcher, false), "");
  EXPECT_FALSE(fs::exists(Entry()));
  // The entry is gone by now, so switching off must take a missing file as success, not as an
  // error to report.
  EXPECT_EQ(SetAutostart(Entry(), launcher, false), "") << "off when it is off already";
}

TEST_F(SetAutostartTest, AnEntrySwitchedOffByAnotherToolIsWrittenAnewWhenSwitchedOn) {
  fs::create_directory(config.File("autostart"));
  config.Write("autostart/jahresbote.desktop",
               "[Desktop Entry]\nType=Application\nName=J\nExec=x\nHidden=true\n");
  // Makes sure the planted entry really counts as off; otherwise the check after switching on
  // would prove nothing.
  ASSERT_FALSE(AutostartEnabled(Entry()));
  EXPECT_EQ(SetAutostart(Entry(), launcher, true), "");
  EXPECT_TRUE(AutostartEnabled(Entry()));
  // The whole file is replaced, not just its Hidden line taken out: the planted Name and Exec must
  // be gone as well.
  EXPECT_EQ(TempDir::ReadFile(Entry()), AutostartEntry(launcher));
}

TEST_F(SetAutostartTest, AFailureSaysWhatAndWhereAndChangesNothing) {
  struct Case {
    const char* name;
    bool on;
    std::function<void()> plant;
    const char* reason;
    // Called after the attempt, to see that what plant put in the way is still there.
    std::function<bool()> unchanged;
  };
  const std::vector<Case> cases = {
      {"a file where the folder should be", true,
       [&] { config.Write("autostart", "not a folder"); }, "Ordner nicht gefunden",
       [&] { return TempDir::ReadFile(config.File("autostart")) == "not a folder"; }},
      {"a folder where the entry should be", false, [&] { fs::create_directories(Entry()); },
       "Zugriff verweigert", [&] { return fs::is_directory(Entry()); }},
  };
  for (const Case& c : cases) {
    // The cases block the same place in different ways, one with a file and one with a folder
    // tree, so each starts without the autostart path.
    fs::remove_all(config.File("autostart"));
    c.plant();
    const std::string text = SetAutostart(Entry(), launcher, c.on);
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // text begins with the sentence for the direction that was tried.
    EXPECT_EQ(text.rfind(c.on ? "Der Start beim Anmelden konnte nicht eingerichtet werden."
                              : "Der Start beim Anmelden konnte nicht abgestellt werden.",
                         0),
              0u)
        << c.name << ": " << text;
    EXPECT_NE(text.find(Entry()), std::string::npos) << c.name;
    EXPECT_NE(text.find(c.reason), std::string::npos) << c.name << ": " << text;
    // The planted folder is empty, so a removal that also takes empty folders would delete it and
    // be noticed here.
    EXPECT_TRUE(c.unchanged()) << c.name;
  }
}

TEST_F(SetAutostartTest, AFailedReplaceLeavesTheOldEntryAndNoScratchFile) {
  fs::create_directory(config.File("autostart"));
  const std::string old = "[Desktop Entry]\nType=Application\nName=J\nExec=x\nHidden=true\n";
  config.Write("autostart/jahresbote.desktop", old);
  // The three steps of replacing a file: writing the scratch file, flushing it and renaming it
  // over the entry. A failure at any of them must leave the old text, which is why the same old
  // entry serves all three rounds.
  for (const sys::Call call : {sys::Call::Write, sys::Call::Fsync, sys::Call::Rename}) {
    test::FailingCalls failing(call, 0, EIO, config.Path());
    const std::string text = SetAutostart(Entry(), launcher, true);
    EXPECT_NE(text.find("Schreibfehler"), std::string::npos) << text;
    // Shows that the error came from the injected call, and that the failed call was not tried
    // again.
    EXPECT_EQ(failing.Failed(), 1);
    EXPECT_EQ(TempDir::ReadFile(Entry()), old);
    // One name in the folder is the old entry; a second would be a scratch file left behind.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(config.File("autostart")), fs::directory_iterator()),
        1);
  }
}

TEST(SetAutostart, WithoutAPlaceForTheSettingsSaysSo) {
  // The empty path is what AutostartEntryPath gives when neither variable yields a place, so the
  // message has to name both.
  const std::string text = SetAutostart("", "/usr/bin/jahresbote", true);
  EXPECT_NE(text.find("weder XDG_CONFIG_HOME noch HOME"), std::string::npos) << text;
}

}  // namespace
}  // namespace jb
