// jahresbote-kalender from this build tree, run as a child process on fixture directories, as a
// shell or cron would run it. The calendar's own form is the exporter's to test; here, that the
// command puts it where it was asked to, and says what went wrong where it must.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/ChildProcess.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/NotRegularFiles.h"
#include "tests/fakes/SparseFile.h"
#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

using test::ChildOptions;
using test::ChildResult;
using Environment = std::map<std::string, std::optional<std::string>>;
using test::EventLine;

// Expected error texts start with this prefix and are mostly compared as a whole, so the colon and
// the space belong to it.
const std::string kCommand = "jahresbote-kalender: ";

// Counts matches that do not overlap, because the search goes on behind the whole match: "aa" is
// found twice in "aaaa". The part must not be empty, or the position would never advance.
std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// The line breaks on both sides make this match a whole line, so the same words inside a summary
// do not count. An event therefore needs a line before it, which the calendar's first line
// provides.
std::size_t EventCount(std::string_view calendar) {
  return Count(calendar, "\r\nBEGIN:VEVENT\r\n");
}

// An iCalendar file from its first line to its last.
bool IsCalendar(std::string_view text) {
  // Empty or cut-off output fails here, as does a last line without its line break. One line break
  // may serve both checks, so a calendar of just these two lines passes.
  return text.starts_with("BEGIN:VCALENDAR\r\n") && text.ends_with("\r\nEND:VCALENDAR\r\n");
}

// Each test gets its own scratch tree with three sibling directories: one for the program's data,
// one for HOME, and one to run in. The last starts out empty, so a file the command makes by
// mistake in its working directory shows up there.
class Kalender : public ::testing::Test {
 protected:
  Kalender() {
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(elsewhere);
  }

  // Runs in cwd (default: elsewhere, an empty directory) with HOME in the scratch tree and no
  // XDG_DATA_HOME, unless env says otherwise; stdoutPath, where given, takes standard output.
  ChildResult Run(const std::vector<std::string>& args, const std::string& cwd = {},
                  Environment env = {}, std::optional<std::string> stdoutPath = {}) const {
    ChildOptions options;
    options.cwd = cwd.empty() ? elsewhere : cwd;
    options.env = std::move(env);
    // try_emplace leaves an entry that the caller passed in env as it is, so a test can set its
    // own HOME or XDG_DATA_HOME. The nullopt below makes RunChild remove the variable instead of
    // inheriting it from whoever runs the tests.
    options.env.try_emplace("HOME", home);
    options.env.try_emplace("XDG_DATA_HOME", std::nullopt);
    options.stdoutPath = std::move(stdoutPath);
    return test::RunChild(JB_KALENDER, args, options);
  }
  // Only the data directory is named; the working directory stays elsewhere. A relative --out such
  // as k.ics therefore lands in elsewhere, not beside the event file.
  ChildResult RunOnData(std::vector<std::string> more = {}) const {
    more.insert(more.begin(), {"-d", data});
    return Run(more);
  }
  void WriteEvents(std::string_view bytes) const { dir.Write("data/EREIGNIS.DAT", bytes); }

  // Must stay the first member: the paths below are initialised from it in the order of
  // declaration, and eventFile in turn from data.
  test::TempDir dir;
  const std::string data = dir.File("data");
  const std::string home = dir.File("home");
  const std::string elsewhere = dir.File("elsewhere");
  const std::string eventFile = data + "/EREIGNIS.DAT";
};

const std::string kThreeEvents = EventLine(3, 7, "1915", "Geburtstag", "Oma") +
                                 EventLine(6, 1, "0000", "Namenstag", "J\xFCrgen") +
                                 EventLine(12, 24, "1990", "Hochzeitstag", "Eva und Ben");

TEST_F(Kalender, PrintsTheEventsAsACalendarAndChangesNoFile) {
  WriteEvents(kThreeEvents);
  const auto before = dir.Snapshot("data");

  // Named with -d, and as the working directory.
  for (const ChildResult& r : {RunOnData(), Run({}, data)}) {
    // Both runs have finished before the first check, since the list in the loop header is built
    // as a whole.
    EXPECT_TRUE(IsCalendar(r.out)) << r.out;
    EXPECT_EQ(EventCount(r.out), 3u) << r.out;
    EXPECT_NE(r.out.find("\r\nSUMMARY:Oma: Geburtstag\r\n"), std::string::npos) << r.out;
    // Windows-1252 in the file, UTF-8 in the calendar.
    EXPECT_NE(r.out.find("\r\nSUMMARY:Jürgen: Namenstag\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_EQ(dir.Snapshot("data"), before);
  // The run in the data directory cannot leave anything here, so this covers the run with -d; the
  // snapshot above covers both.
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST_F(Kalender, WithoutEreignisDatTheCalendarHasNoEvents) {
  const ChildResult r = RunOnData();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(IsCalendar(r.out)) << r.out;
  // Searched without line breaks, unlike EventCount, so that even a misplaced event would be
  // noticed.
  EXPECT_EQ(Count(r.out, "BEGIN:VEVENT"), 0u) << r.out;

  // The file of --out holds the same empty calendar, and EREIGNIS.DAT is not made.
  const ChildResult written = RunOnData({"--out", "k.ics"});
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(written.err, "");
  // The two texts come from separate processes, so this also requires that nothing in the calendar
  // differs from one run to the next.
  EXPECT_EQ(dir.Read("elsewhere/k.ics"), r.out);
  EXPECT_TRUE(std::filesystem::is_empty(data));
}

// What cron would mail: one line, only when something was left out, and with --quiet nothing.
TEST_F(Kalender, WhatWasLeftOutIsCountedOnStandardErrorUnlessQuiet) {
  // Five lines in all: the three good ones, 30 February, which no year has, and one whose month is
  // not a number. That gives the 3 exported and the 1 + 1 left out in the summary.
  WriteEvents(kThreeEvents + EventLine(2, 30, "1990", "Fest", "Dreissig") +
              EventLine("ab", "07", "1990", "Fest", "Kaputt"));
  const std::string summary =
      kCommand +
      "3 Ereignisse als Kalender exportiert; 2 ausgelassen: 1 ohne festen Tag im Jahr, 1 mit "
      "unlesbarem Datum.\n";
  const struct {
    std::vector<std::string> args;
    bool toFile;
    std::string err;
  } cases[] = {
      {{}, false, summary},
      {{"--out", "k.ics"}, true, summary},
      {{"--quiet"}, false, ""},
      {{"--quiet", "--out", "k.ics"}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Takes away the file of the case before, so that a run that writes nothing cannot pass on an
    // old result. Removing a file that does not exist is no error.
    std::filesystem::remove(dir.File("elsewhere/k.ics"));
    const ChildResult r = RunOnData(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(EventCount(c.toFile ? dir.Read("elsewhere/k.ics") : r.out), 3u);
  }
}

TEST_F(Kalender, OutReplacesTheFileWholeAndPrintsNothing) {
  WriteEvents(kThreeEvents);
  const std::string calendar = RunOnData().out;
  // Stops the test here if the reference itself is wrong, as the comparisons below would then
  // prove nothing.
  ASSERT_EQ(EventCount(calendar), 3u);

  // An old calendar, longer than the new one, with a second name that keeps it.
  const std::string old =
      "BEGIN:VCALENDAR\r\n" + std::string(100000, 'x') + "\r\nEND:VCALENDAR\r\n";
  // The length matters: writing over the old file without cutting it would leave a tail of x
  // behind the new calendar.
  dir.Write("elsewhere/k.ics", old);
  std::filesystem::create_hard_link(dir.File("elsewhere/k.ics"), dir.File("kept.ics"));

  // Relative to the working directory, and absolute.
  for (const std::string& target : {std::string("k.ics"), dir.File("elsewhere/k.ics")}) {
    SCOPED_TRACE(target);
    const ChildResult r = RunOnData({"--out", target});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.Read("elsewhere/k.ics"), calendar);
    // No temporary file may stay behind next to the target.
    EXPECT_EQ(dir.Entries("elsewhere"), std::vector<std::string>{"k.ics"});
  }
  // Both names were one file at first. Had the command written into that file, the old text would
  // be gone here too; it survives only if k.ics was given a new file.
  EXPECT_EQ(dir.Read("kept.ics"), old);
}

// The events of the address book the data directory follows come after EREIGNIS.DAT's, on
// standard output and in the file of --out alike; one that EREIGNIS.DAT holds as well comes once.
TEST_F(Kalender, TheAddressBooksEventsFollowOnce) {
  WriteEvents(kThreeEvents);
  // The first line is the same as one in kThreeEvents, so 3 + 2 lines make 4 events.
  dir.Write("data/KONTAKTE.DAT", EventLine(3, 7, "1915", "Geburtstag", "Oma") +
                                     EventLine(5, 16, "1990", "Geburtstag", "Hanna M\xFCller"));
  const ChildResult r = RunOnData();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(IsCalendar(r.out)) << r.out;
  EXPECT_EQ(EventCount(r.out), 4u) << r.out;
  EXPECT_EQ(Count(r.out, "\r\nSUMMARY:Oma: Geburtstag\r\n"), 1u) << r.out;
  const std::size_t hanna = r.out.find("\r\nSUMMARY:Hanna Müller: Geburtstag\r\n");
  EXPECT_NE(hanna, std::string::npos) << r.out;
  // If the wedding day were missing, find would return npos and this would fail as well, so the
  // order is not confirmed by accident.
  EXPECT_GT(hanna, r.out.find("\r\nSUMMARY:Eva und Ben: Hochzeitstag\r\n"));

  const ChildResult written = RunOnData({"--out", "k.ics"});
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(dir.Read("elsewhere/k.ics"), r.out);
}

// The program's own files are refused, also under another name; nothing is written anywhere.
TEST_F(Kalender, OutOntoAFileOfTheProgramIsRefused) {
  WriteEvents(kThreeEvents);
  // The length is given because the bytes contain zeros, at the first of which a plain literal
  // would end.
  dir.Write("data/OPTIONS.DAT", std::string("\x02\x00\x01\x00\x01\x00\x90\x01\xC8\x00", 10));
  dir.Write("data/KONTAKTE.DAT", EventLine(5, 16, "1990", "Geburtstag", "Hanna"));
  dir.Write("data/KONTAKTE.INI", "[Abonnement]\r\n");
  std::filesystem::create_symlink(eventFile, dir.File("link.ics"));
  std::filesystem::create_hard_link(eventFile, dir.File("hard.ics"));
  const auto before = dir.Snapshot("data");
  // The relative path leads from elsewhere to its sibling data. The message repeats each target as
  // it was typed, not the file it resolves to.
  for (const std::string& target :
       {eventFile, data + "/OPTIONS.DAT", std::string("../data/./EREIGNIS.DAT"),
        dir.File("link.ics"), dir.File("hard.ics"), data + "/KONTAKTE.DAT",
        data + "/KONTAKTE.INI"}) {
    SCOPED_TRACE(target);
    const ChildResult r = RunOnData({"--out", target});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kCommand + target +
                         ": Diese Datei gehört zum Jahresboten; sie wird nicht überschrieben\n");
    EXPECT_EQ(dir.Snapshot("data"), before);
    // The link lies outside data, so the snapshot would not show it being replaced by a calendar;
    // reading through it does.
    EXPECT_EQ(dir.Read("link.ics"), kThreeEvents);
  }
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST_F(Kalender, AnEreignisDatThatCannotBeReadIsAnErrorThatNamesIt) {
  using namespace test::not_regular;
  const struct {
    test::NotRegularFile kind;
    std::string reason;
  } cases[] = {
      {kDirectory, "ist ein Verzeichnis, keine Datei"},
      {kFifo, "ist keine gewöhnliche Datei"},
      {kLinkToDevZero, "ist keine gewöhnliche Datei"},
      {kLinkToItself, "zu viele symbolische Verknüpfungen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind.name);
    // Clears what the previous case made, a directory included. For a symbolic link it removes the
    // link and not what it points to, so /dev/zero is left alone.
    std::filesystem::remove_all(eventFile);
    c.kind.make(eventFile);
    // The third run finds the file through its working directory, yet the message must still name
    // the full path.
    for (const ChildResult& r : {RunOnData(), RunOnData({"--out", "k.ics"}), Run({}, data)}) {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, kCommand + eventFile + ": " + c.reason + "\n");
    }
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  }
}

// Sparse files, which cost no disk.
TEST_F(Kalender, AnEreignisDatBeyondTheBoundIsAnErrorAndNothingIsWritten) {
  // A readable event stands at the start, so only the size can be the reason for the refusal.
  const std::string head = EventLine(3, 7, "1915", "Geburtstag", "Oma") + "\x1A";
  for (const std::int64_t size : {test::kFileBound + 1, test::kFortyGigabytes}) {
    SCOPED_TRACE(size);
    test::WriteSparse(eventFile, head, size);
    // Rounds up to whole megabytes: one byte more than 256 MB gives 257, where rounding down would
    // report a file of 256 MB as too large for a bound of 256 MB.
    const std::string reason = ": zu groß: " + std::to_string((size + (1 << 20) - 1) >> 20) +
                               " MB, gelesen werden Ereignisdateien bis 256 MB\n";
    for (const ChildResult& r : {RunOnData(), RunOnData({"--out", "k.ics"})}) {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, kCommand + eventFile + reason);
    }
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_EQ(test::SizeOf(eventFile), size);
  }
}

TEST_F(Kalender, AFileOfOutThatCannotBeMadeIsAnErrorThatNamesIt) {
  WriteEvents(kThreeEvents);
  const std::string target = dir.File("no such folder/k.ics");
  const ChildResult r = RunOnData({"--out", target});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // Only the start and the mention of a runtime error are fixed; the wording and number between
  // them are left open.
  EXPECT_TRUE(r.err.starts_with(kCommand + target + ": ")) << r.err;
  EXPECT_NE(r.err.find("(Runtime error "), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("no such folder")));
}

TEST_F(Kalender, ACalendarThatCannotBePrintedIsAnError) {
  WriteEvents(kThreeEvents);
  // Every write to /dev/full fails for lack of space. The child's output goes there and not into
  // the pipe, so there is no r.out to check.
  const ChildResult r = Run({"-d", data}, {}, {}, "/dev/full");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, kCommand + "Standardausgabe: kann nicht geschrieben werden\n");
}

TEST_F(Kalender, ADataDirectoryThatIsNotThereIsAnError) {
  dir.Write("a file", "");
  // The third case gives no -d and runs where there is no EREIGNIS.DAT, so the command has to fall
  // back on HOME, which is relative here.
  const struct {
    std::vector<std::string> args;
    Environment env;
    std::string message;
  } cases[] = {
      {{"-d", "/no/such/directory"}, {}, "/no/such/directory: Verzeichnis nicht gefunden"},
      {{"-d", dir.File("a file")}, {}, dir.File("a file") + ": ist kein Verzeichnis"},
      {{"--out", "k.ics"}, {{"HOME", "relative"}}, "HOME ist kein absoluter Pfad"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const ChildResult r = Run(c.args, {}, c.env);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with(kCommand)) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  }
}

// The rule of jahresbote-ansage, which its own tests cover case by case.
TEST_F(Kalender, WithoutEreignisDatInTheWorkingDirectoryReadsTheLaunchersDataDirectory) {
  const std::string xdg = dir.File("xdg data");
  std::filesystem::create_directories(xdg + "/jahresbote");
  dir.Write("xdg data/jahresbote/EREIGNIS.DAT", EventLine(3, 7, "0000", "Fest", "Xdg"));
  // HOME is still set to the empty home directory, so finding the event shows that XDG_DATA_HOME
  // is preferred. The space in its path must survive too.
  const ChildResult r = Run({}, {}, {{"XDG_DATA_HOME", xdg}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(EventCount(r.out), 1u);
  EXPECT_NE(r.out.find("\r\nSUMMARY:Xdg: Fest\r\n"), std::string::npos) << r.out;
}

TEST_F(Kalender, HelpDescribesEveryOption) {
  const ChildResult r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("Aufruf: jahresbote-kalender [OPTION]...\n")) << r.out;
  for (const char* option :
       {"-d, --dir VERZEICHNIS", "-o, --out DATEI", "--quiet", "-h, --help", "Rückgabewert"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
  // The short form must print the same text, so the checks above hold for it as well.
  EXPECT_EQ(Run({"-h"}).out, r.out);
}

}  // namespace
}  // namespace jb
