// jahresbote-ansage from this build tree, run as a child process on fixture directories, as a
// shell script or a login file would run it.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/Cp1252.h"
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

// A fixed moment keeps the greeting, the weekday and the count of years independent of the day the
// tests run.
const std::vector<std::string> kTuesday7March1995 = {"--date", "1995-03-07", "--time", "09:30"};
// The two lines that come before the sentences when --quiet is not given.
const std::string kHeader7March =
    "Guten Morgen, heute ist Dienstag, der 7te März 1995.\n"
    "Es ist jetzt 9 Uhr 30.\n";
// U+FFFD in UTF-8, printed once for each control or undefined byte.
const std::string kFffd = "\xEF\xBF\xBD";

// Takes args by value, so the shared constant lists stay unchanged. The additions go last, which
// matters because a later option wins over an earlier one.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Windows-1252 text as UTF-8, without the command's own converter.
std::string Utf8(std::string_view cp1252) {
  std::string out;
  // Windows-1252 has no character beyond U+FFFF, so each unit is a whole character and three bytes
  // are enough. The euro sign, 0x80, becomes U+20AC and then E2 82 AC; "ä", 0xE4, becomes C3 A4.
  for (const char16_t unit : Cp1252ToUtf16(cp1252)) {
    if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else if (unit < 0x800) {
      out += static_cast<char>(0xC0 | (unit >> 6));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (unit >> 12));
      out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return out;
}

bool HasControlByte(std::string_view text) {
  for (const char c : text) {
    // Without the cast, bytes from 128 up could be negative where char is signed, and each umlaut
    // in UTF-8 would pass for a control byte.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 32 && c != '\n') || byte == 127) {
      return true;
    }
  }
  return false;
}

// Splits at line feeds. A line feed at the end opens no further line, so "a\nb\n" gives two lines;
// a last line without one is kept, and empty lines in between are kept as empty strings.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Gives each test its own scratch tree with a data directory, a home and an empty working
// directory, so that neither the user's own files nor those of another test can reach the command.
class Ansage : public ::testing::Test {
 protected:
  Ansage() {
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(elsewhere);
  }

  // Runs in cwd (default: elsewhere, an empty directory) with HOME in the scratch tree and no
  // XDG_DATA_HOME, unless env says otherwise; stdoutPath, where given, takes standard output.
  ChildResult Run(const std::vector<std::string>& args, const std::string& cwd = {},
                  Environment env = {}, std::optional<std::string> stdoutPath = {}) const {
    // A test's own env entries go in first; try_emplace then fills in only what is absent, so a
    // case can replace HOME or set XDG_DATA_HOME.
    ChildOptions options;
    options.cwd = cwd.empty() ? elsewhere : cwd;
    options.env = std::move(env);
    options.env.try_emplace("HOME", home);
    options.env.try_emplace("XDG_DATA_HOME", std::nullopt);
    options.stdoutPath = std::move(stdoutPath);
    return test::RunChild(JB_ANSAGE, args, options);
  }
  // The fixed moment of the examples, on the data directory.
  ChildResult RunOnData(const std::vector<std::string>& more = {}) const {
    return Run(With(With({"-d", data}, kTuesday7March1995), more));
  }
  void WriteEvents(std::string_view bytes) const { dir.Write("data/EREIGNIS.DAT", bytes); }

  // Has to stay declared before the three paths, which are initialised from it in order of
  // declaration. The constructor's body runs after that and can create the directories.
  test::TempDir dir;
  const std::string data = dir.File("data");
  const std::string home = dir.File("home");
  const std::string elsewhere = dir.File("elsewhere");
};

TEST_F(Ansage, PrintsTheExampleOfTheAnnouncementAndWritesNoFile) {
  WriteEvents(EventLine(3, 7, "1915", "geburtstag", "Oma") +
              EventLine(6, 1, "1960", "Geburtstag", "Nobody"));
  // The length is given because the record holds NUL bytes; without it the string would end after
  // the first byte. The first two bytes are the alarm days, low byte first, here 2.
  dir.Write("data/OPTIONS.DAT", std::string("\x02\x00\x01\x00\x01\x00\x90\x01\xC8\x00", 10));
  // Taken after the inputs are written and before the command runs, so that any difference later
  // is the command's doing.
  const auto before = dir.Snapshot("data");

  // Named with -d, and as the working directory.
  for (const ChildResult& r : {RunOnData(), Run(kTuesday7March1995, data)}) {
    // 1995 less 1915 gives the 80; the June event lies outside the two alarm days. The occasion,
    // stored in small letters, is printed with a capital.
    EXPECT_EQ(r.out, kHeader7March + "Oma hat heute 80sten Geburtstag.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_EQ(dir.Snapshot("data"), before);
  EXPECT_FALSE(std::filesystem::exists(dir.File("data/ANSAGE.TXT")));
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

// The window's announcement files of the core's own tests, line for line: the same core writes
// both.
TEST_F(Ansage, PrintsTheLinesOfTheAnnouncementTheWindowWrites) {
  const struct {
    const char* fixture;
    const char* days;
  } cases[] = {{"regular", "3"}, {"lines", "2"}, {"ctrlz", "2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string fixtures = JB_ANNOUNCE_TEST_DATA;
    WriteEvents(test::TempDir::ReadFile(fixtures + "/" + c.fixture + ".DAT"));
    const std::string written = test::TempDir::ReadFile(fixtures + "/" + c.fixture + ".TXT");
    std::string expected;
    // Turns the fixture into what a terminal gets: each CR LF becomes a line feed, empty lines are
    // dropped, and the text becomes UTF-8. A last line without CR LF stops the test, since the
    // loop could not move on from it.
    for (std::size_t start = 0; start < written.size();) {
      const std::size_t end = written.find("\r\n", start);
      ASSERT_NE(end, std::string::npos);
      if (end > start) {
        expected += Utf8(written.substr(start, end - start)) + "\n";
      }
      start = end + 2;
    }
    // A control byte in a fixture would be printed as a replacement character, which the
    // conversion above does not do, so the comparison relies on there being none.
    ASSERT_FALSE(HasControlByte(expected));

    const ChildResult r = RunOnData({"--days", c.days});
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 0);
  }
}

TEST_F(Ansage, UmlautsInUtf8AndControlAndUndefinedBytesAsReplacementCharacters) {
  // The literals are split because a hex escape takes every hex digit that follows: "\x01B" would
  // be one escape, not the byte 1 and a B. The year 0000 gives a sentence without a number.
  WriteEvents(EventLine(3, 7, "1965", "\xC4RZTETAG", "J\xFCrgen \x80 \xDF") +
              EventLine(3, 8, "0000", "Fest",
                        "A\x01"
                        "B\x1B[31m\x7F\x81\x8D\x8F\x90\x9D"
                        "C") +
              EventLine(3, 9, "0000", "Fest", "\t\t\tDrei Tabs"));
  const ChildResult r = RunOnData();
  // The second name holds eight such bytes, 01, 1B, 7F, 81, 8D, 8F, 90 and 9D, and each gives one
  // replacement character. The "[31m" after the escape byte stays as plain text, so it can no
  // longer colour a terminal.
  EXPECT_EQ(r.out, kHeader7March +
                       "Jürgen € ß hat heute 30sten Ärztetag.\n"
                       "A" +
                       kFffd + "B" + kFffd + "[31m" + kFffd + kFffd + kFffd + kFffd + kFffd +
                       kFffd + "C hat morgen Fest.\n" + kFffd + kFffd + kFffd +
                       "Drei Tabs hat in  2 Tagen Fest.\n");
  EXPECT_EQ(r.status, 0);
  // One warning for each line with control characters, however many it holds, naming the file
  // and the line.
  const std::string warning = "jahresbote-ansage: " + data + "/EREIGNIS.DAT, Zeile ";
  EXPECT_EQ(Lines(r.err), (std::vector<std::string>{
                              warning + "2: Steuerzeichen (Tabulator ?): 03 08 0000 " +
                                  test::Padded("Fest", 33) + "A" + kFffd + "B" + kFffd + "[31m" +
                                  kFffd + kFffd + kFffd + kFffd + kFffd + kFffd + "C",
                              warning + "3: Steuerzeichen (Tabulator ?): 03 09 0000 " +
                                  test::Padded("Fest", 33) + kFffd + kFffd + kFffd + "Drei Tabs"}));
  EXPECT_FALSE(HasControlByte(r.out));
  EXPECT_FALSE(HasControlByte(r.err));
}

// The window shows a few boxes and remembers lines it warned about; a terminal gets every line,
// the same text twice included, each with its number.
TEST_F(Ansage, WarnsAboutEveryLineWithControlCharacters) {
  // Thirty equal lines exceed the window's limit of twenty boxes and would also count there as
  // repeats. Their date in June keeps them out of the announcement, which shows that warnings do
  // not depend on an event being near.
  std::string events;
  for (int i = 0; i < 30; ++i) {
    events += "06 01 1960 Geburtstag\tTab\r\n";
  }
  WriteEvents(events);
  const ChildResult r = RunOnData();
  const std::vector<std::string> warnings = Lines(r.err);
  ASSERT_EQ(warnings.size(), 30u);
  EXPECT_NE(warnings[29].find("Zeile 30:"), std::string::npos) << warnings[29];
  EXPECT_EQ(r.out, kHeader7March);
  // Warnings alone do not make the run an error; 1 only says that nothing was announced.
  EXPECT_EQ(r.status, 1);
}

// The events of the address book the data directory follows come after EREIGNIS.DAT's, an event
// both hold once, and a control character of a card is no warning: KONTAKTE.DAT is the program's.
TEST_F(Ansage, TheAddressBooksEventsFollowOnceAndWithoutWarnings) {
  // Oma stands in both files with the same bytes and has to appear once. Hanna stands only in the
  // address book, with a tab in her name that is replaced in the output but leaves standard error
  // empty.
  WriteEvents(EventLine(3, 7, "1915", "Geburtstag", "Oma"));
  dir.Write("data/KONTAKTE.DAT", EventLine(3, 7, "1915", "Geburtstag", "Oma") +
                                     EventLine(3, 8, "1990", "Geburtstag", "Hanna\tM\xFCller"));
  ChildResult r = RunOnData();
  EXPECT_EQ(r.out, kHeader7March + "Oma hat heute 80sten Geburtstag.\nHanna" + kFffd +
                       "Müller hat morgen 5ten Geburtstag.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  // Without EREIGNIS.DAT, the address book's alone.
  std::filesystem::remove(data + "/EREIGNIS.DAT");
  // Now Oma can come only from KONTAKTE.DAT, so her sentence shows that the first run dropped a
  // duplicate and not the card as such.
  r = RunOnData({"--quiet"});
  EXPECT_EQ(r.out, "Oma hat heute 80sten Geburtstag.\nHanna" + kFffd +
                       "Müller hat morgen 5ten Geburtstag.\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(Ansage, QuietPrintsOnlyTheSentences) {
  WriteEvents(EventLine(3, 7, "1915", "Geburtstag", "Oma") +
              EventLine(3, 8, "1994", "Namenstag", "Opa"));
  ChildResult r = RunOnData({"--quiet"});
  // 1995 less 1994 is 1, which is written as a word, "ersten", unlike the 80 with its ending.
  EXPECT_EQ(r.out, "Oma hat heute 80sten Geburtstag.\nOpa hat morgen ersten Namenstag.\n");
  EXPECT_EQ(r.status, 0);

  // Nothing at all on a day without events, and without an event file.
  r = Run(With({"-d", data, "--quiet", "--date", "1995-08-01"}, {}));
  EXPECT_EQ(r.out, "");
  // With --quiet the status is the one sign of a day without events, as nothing is printed.
  EXPECT_EQ(r.status, 1);
  std::filesystem::remove(data + "/EREIGNIS.DAT");
  r = RunOnData({"--quiet"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
}

// 0 means that at least one event was announced, 1 that there was none, and 2 that the command
// failed. A missing event file and an empty one both count as a day without events.
TEST_F(Ansage, ExitStatusTellsWhetherAnEventWasAnnounced) {
  const struct {
    const char* name;
    std::string events;  // empty: no EREIGNIS.DAT
    std::vector<std::string> more;
    int status;
    std::string out;
  } cases[] = {
      {"an event of yesterday",
       EventLine(3, 6, "0000", "Fest", "Eva"),
       {},
       0,
       kHeader7March + "Eva hatte gestern Fest.\n"},
      {"no event near", EventLine(6, 1, "1960", "Geburtstag", "Nobody"), {}, 1, kHeader7March},
      {"an empty EREIGNIS.DAT", "", {}, 1, kHeader7March},
      {"no EREIGNIS.DAT", "", {}, 1, kHeader7March},
      {"a bad option", EventLine(3, 7, "0000", "Fest", "Eva"), {"--bad"}, 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left, or the case without a file would find one.
    std::filesystem::remove(data + "/EREIGNIS.DAT");
    // The case's name decides whether the file is written, not its empty text, which the case of
    // the empty file shares. Renaming that case would change what it tests.
    if (std::string_view(c.name) != "no EREIGNIS.DAT") {
      WriteEvents(c.events);
    }
    const ChildResult r = RunOnData(c.more);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    // Standard error has text exactly when the status is 2.
    EXPECT_EQ(r.err.empty(), c.status != 2) << r.err;
  }
}

TEST_F(Ansage, DaysAreReadAsTheAlarmDialogReadsThem) {
  // 5 and 3 days before, today, 1 day after.
  WriteEvents(EventLine(3, 2, "0000", "Fest", "Fuenf") + EventLine(3, 4, "0000", "Fest", "Drei") +
              EventLine(3, 7, "0000", "Fest", "Heute") + EventLine(3, 8, "0000", "Fest", "Morgen"));
  // The number reaches as far back as ahead: 3 takes in the event of three days ago, 5 the one of
  // five days ago too. 0 leaves only today, and a negative number leaves out even today. Blanks
  // and a plus sign in front are accepted, and -32768 is the lowest value of a 16-bit number.
  const struct {
    const char* days;
    std::vector<std::string> announced;
  } cases[] = {
      {"0", {"Heute"}},
      {"1", {"Heute", "Morgen"}},
      {"  +3", {"Drei", "Heute", "Morgen"}},
      {"5", {"Fuenf", "Drei", "Heute", "Morgen"}},
      {"-1", {}},
      {"-32768", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    const ChildResult r = RunOnData({"--quiet", "--days", c.days});
    std::vector<std::string> names;
    for (const std::string& line : Lines(r.out)) {
      // Each sentence starts with the name, and these names hold no blank, so the first word
      // identifies the event.
      names.push_back(line.substr(0, line.find(' ')));
    }
    EXPECT_EQ(names, c.announced);
    EXPECT_EQ(r.status, c.announced.empty() ? 1 : 0);
  }
  // Anything after the digits is refused, a blank included, as are an empty value and 40000, which
  // is beyond the 16-bit maximum of 32767.
  for (const char* bad : {"3x", "40000", "", " ", "3 ", "0x10"}) {
    SCOPED_TRACE(bad);
    const ChildResult r = RunOnData({"--days", bad});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("--days: »" + std::string(bad) + "« ist keine ganze Zahl"),
              std::string::npos)
        << r.err;
  }
}

TEST_F(Ansage, DaysDefaultToTheAlarmDaysOfOptionsDat) {
  // The later date is stored first and also announced first: the sentences follow the order of the
  // file, not of the days.
  WriteEvents(EventLine(3, 12, "0000", "Fest", "Fuenf") + EventLine(3, 9, "0000", "Fest", "Zwei"));
  const std::string five("\x05\x00\x01\x00\x01\x00\x90\x01\xC8\x00", 10);
  dir.Write("data/OPTIONS.DAT", five);
  EXPECT_EQ(RunOnData({"--quiet"}).out,
            "Fuenf hat in  5 Tagen Fest.\nZwei hat in  2 Tagen Fest.\n");
  // --days wins over the file, which stays as it was.
  EXPECT_EQ(RunOnData({"--quiet", "--days", "2"}).out, "Zwei hat in  2 Tagen Fest.\n");
  EXPECT_EQ(dir.Read("data/OPTIONS.DAT"), five);

  // A file too short for its record, or none at all: 2, as the window starts with.
  for (const std::string& options : {std::string("\x05\x00\x01", 3), std::string()}) {
    std::filesystem::remove(data + "/OPTIONS.DAT");
    if (!options.empty()) {
      dir.Write("data/OPTIONS.DAT", options);
    }
    EXPECT_EQ(RunOnData({"--quiet"}).out, "Zwei hat in  2 Tagen Fest.\n");
  }
}

TEST_F(Ansage, WithoutEventFileInTheWorkingDirectoryReadsTheLaunchersDataDirectory) {
  // The blank in the name shows that the path is used whole.
  const std::string xdg = dir.File("xdg data");
  const std::string homeData = home + "/.local/share/jahresbote";
  std::filesystem::create_directories(homeData);
  std::filesystem::create_directories(xdg + "/jahresbote");
  dir.Write("home/.local/share/jahresbote/EREIGNIS.DAT", EventLine(3, 7, "0000", "Fest", "Home"));
  dir.Write("xdg data/jahresbote/EREIGNIS.DAT", EventLine(3, 7, "0000", "Fest", "Xdg"));
  dir.Write("xdg data/jahresbote/OPTIONS.DAT",
            std::string("\x00\x00\x01\x00\x01\x00\x90\x01\xC8\x00", 10));
  // This file lies in neither of the launcher's places, so it should be found only when data is
  // the working directory.
  WriteEvents(EventLine(3, 7, "0000", "Fest", "Working"));

  // Each event file names its own place, so the sentence printed shows which directory was read.
  // An empty or relative XDG_DATA_HOME is passed over in favour of HOME.
  const struct {
    const char* name;
    std::string cwd;
    Environment env;
    std::string out;
  } cases[] = {
      {"no XDG_DATA_HOME", elsewhere, {}, "Home hat heute Fest.\n"},
      {"XDG_DATA_HOME", elsewhere, {{"XDG_DATA_HOME", xdg}}, "Xdg hat heute Fest.\n"},
      {"an empty XDG_DATA_HOME", elsewhere, {{"XDG_DATA_HOME", ""}}, "Home hat heute Fest.\n"},
      {"a relative XDG_DATA_HOME",
       elsewhere,
       {{"XDG_DATA_HOME", "xdg data"}},
       "Home hat heute Fest.\n"},
      {"HOME with a slash at its end", elsewhere, {{"HOME", home + "/"}}, "Home hat heute Fest.\n"},
      {"an EREIGNIS.DAT in the working directory",
       data,
       {{"XDG_DATA_HOME", xdg}},
       "Working hat heute Fest.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No -d here, unlike in RunOnData: it would settle the directory and leave nothing to look
    // for.
    const ChildResult r = Run(With({"--quiet"}, kTuesday7March1995), c.cwd, c.env);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  // The data directory's OPTIONS.DAT counts there: AlarmDays 0.
  EXPECT_EQ(Run({"--quiet", "--date", "1995-03-08"}, {}, {{"XDG_DATA_HOME", xdg}}).status, 1);

  // A data directory that is not there yet is not made: a day without events.
  std::filesystem::remove_all(homeData);
  ChildResult r = Run(kTuesday7March1995);
  // The header is printed all the same: a missing default directory is no error, while a missing
  // one named with -d is.
  EXPECT_EQ(r.out, kHeader7March);
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(std::filesystem::exists(homeData));

  // Without an absolute HOME there is no data directory; the launcher refuses to start then.
  r = Run(kTuesday7March1995, {}, {{"HOME", "relative"}});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("HOME ist kein absoluter Pfad"), std::string::npos) << r.err;
}

TEST_F(Ansage, BadOptionsAndDatesAreErrors) {
  // An event of the very day in some of the cases, so an empty output shows that a bad option
  // stops the run before anything is announced.
  WriteEvents(EventLine(3, 7, "0000", "Fest", "Eva"));
  dir.Write("a file", "");
  // 1900 was no leap year, being divisible by 100 but not by 400. A date in the wrong form and a
  // day that does not exist get different messages. The option with an escape byte checks that
  // what the user typed is cleaned before it is repeated in an error.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--date", "2026-02-30"}, "--date: den Tag »2026-02-30« gibt es nicht"},
      {{"--date", "1900-02-29"}, "--date: den Tag »1900-02-29« gibt es nicht"},
      {{"--date", "2026-13-01"}, "--date: den Tag »2026-13-01« gibt es nicht"},
      {{"--date", "0000-01-01"}, "--date: den Tag »0000-01-01« gibt es nicht"},
      {{"--date", "2026-2-3"}, "--date: »2026-2-3« ist kein Datum der Form JJJJ-MM-TT"},
      {{"--date", "07.03.1995"}, "--date: »07.03.1995« ist kein Datum der Form JJJJ-MM-TT"},
      {{"--date=1995-03-07x"}, "--date: »1995-03-07x« ist kein Datum der Form JJJJ-MM-TT"},
      {{"--time", "24:00"}, "--time: »24:00« ist keine Uhrzeit von 00:00 bis 23:59 (HH:MM)"},
      {{"--time", "12:60"}, "--time: »12:60« ist keine Uhrzeit"},
      {{"--time", "12"}, "--time: »12« ist keine Uhrzeit"},
      {{"--time", "1:2"}, "--time: »1:2« ist keine Uhrzeit"},
      {{"--date"}, "die Option »--date« verlangt einen Wert"},
      {{"-d"}, "die Option »-d« verlangt einen Wert"},
      {{"--quiet=ja"}, "die Option »--quiet« nimmt keinen Wert"},
      {{"--frobnicate"}, "unbekannte Option »--frobnicate«"},
      {{"-x"}, "unbekannte Option »-x«"},
      {{"heute"}, "unerwartetes Argument »heute«"},
      {{"--\x1B[2J"}, "unbekannte Option »--" + kFffd + "[2J«"},
      {{"-d", "/no/such/directory"}, "/no/such/directory: Verzeichnis nicht gefunden"},
      {{"-d", dir.File("a file")}, dir.File("a file") + ": ist kein Verzeichnis"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    // Runs in data, so that the event file is within reach and the bad argument is what makes the
    // run fail.
    const ChildResult r = Run(c.args, data);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // Looks for a part of the text, as some of the expected messages give only the beginning.
    EXPECT_NE(r.err.find("jahresbote-ansage: " + c.message), std::string::npos) << r.err;
    EXPECT_FALSE(HasControlByte(r.err));
  }

  // The good forms beside them: a leap day, options with "=", a later option over an earlier one.
  const ChildResult r = Run({"--date=2024-02-29", "--time=7:05", "--dir", "/no/such", "-d" + data,
                             "--days=-1", "--days", "0"},
                            elsewhere);
  // The -d at the end replaces /no/such, which is then not even checked for existence, and the
  // last --days wins as well. The hour is accepted with one digit, and the minutes are printed
  // without their leading zero, so 7:05 becomes "7 Uhr 5".
  EXPECT_EQ(r.out,
            "Guten Morgen, heute ist Donnerstag, der 29te Februar 2024.\n"
            "Es ist jetzt 7 Uhr 5.\n");
  EXPECT_EQ(r.err, "");
  // The only event is on 7 March, so nothing is announced for 29 February and the status is 1.
  EXPECT_EQ(r.status, 1);
}

// The weekday follows the date; a date alone keeps the time of day of now, a time alone today.
TEST_F(Ansage, DateOrTimeAloneKeepsTheOtherPartOfNow) {
  const auto local = [] {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    return tm;
  };
  // Indexed by tm_wday, which counts from 0 for Sunday; the months below are indexed by tm_mon,
  // from 0 for January.
  const char* const days[] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                              "Donnerstag", "Freitag", "Sonnabend"};
  const char* const months[] = {"Januar",    "Februar", "März",     "April",
                                "Mai",       "Juni",    "Juli",     "August",
                                "September", "Oktober", "November", "Dezember"};
  const auto timeLine = [](const std::tm& tm) {
    // Hour 1 is written "ein". At minute 0 the number is left out but its blank stays, so 18:00
    // gives "18 Uhr ." with a blank before the full stop.
    return "Es ist jetzt " + (tm.tm_hour == 1 ? std::string("ein") : std::to_string(tm.tm_hour)) +
           " Uhr " + (tm.tm_min == 0 ? std::string() : std::to_string(tm.tm_min)) + ".";
  };
  const auto dateLine = [&](const std::tm& tm) {
    const int day = tm.tm_mday;
    // Only 1 and 3 have words of their own; other days take "te" after the number, as in 7te or
    // 29te.
    return std::string(", heute ist ") + days[tm.tm_wday] + ", der " +
           (day == 1   ? std::string("erste")
            : day == 3 ? "dritte"
                       : std::to_string(day) + "te") +
           " " + months[tm.tm_mon] + " " + std::to_string(tm.tm_year + 1900) + ".";
  };

  // The minute may turn while the command runs: it shows the reading before or after.
  std::tm before = local();
  // The data directory is empty here, so the header's two lines are the whole output. 1 January
  // 2000 was a Saturday, whatever today's weekday is.
  std::vector<std::string> lines = Lines(Run({"-d", data, "--date", "2000-01-01"}).out);
  std::tm after = local();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(", heute ist Sonnabend, der erste Januar 2000."), std::string::npos);
  EXPECT_TRUE(lines[1] == timeLine(before) || lines[1] == timeLine(after)) << lines[1];

  // Read again right around the second run, because the day could have changed since the first
  // readings.
  before = local();
  lines = Lines(Run({"-d", data, "--time", "18:00"}).out);
  after = local();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0] == "Guten Abend" + dateLine(before) ||
              lines[0] == "Guten Abend" + dateLine(after))
      << lines[0];
  EXPECT_EQ(lines[1], "Es ist jetzt 18 Uhr .");
}

// The window takes an event file it cannot open as missing, and so would a day without events;
// here it is an error, with the file and the reason.
TEST_F(Ansage, AnEventFileThatCannotBeReadIsAnError) {
  const std::string file = data + "/EREIGNIS.DAT";
  using namespace test::not_regular;
  // A plain open might succeed on some of these, and reading a FIFO without a writer could block
  // for good, so the kind of file has to be found out before any reading.
  const struct {
    test::NotRegularFile kind;
    std::string reason;
  } cases[] = {
      {kDirectory, "ist ein Verzeichnis, keine Datei"},
      {kFifo, "ist keine gewöhnliche Datei"},
      {kLinkToDevNull, "ist keine gewöhnliche Datei"},
      {kLinkToItself, "zu viele symbolische Verknüpfungen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind.name);
    // remove_all also takes away the directory of the first case, and removes a link itself, not
    // what it points to.
    std::filesystem::remove_all(file);
    c.kind.make(file);
    // Found with -d or in the working directory, the file gives the same error with its full path.
    // In the second run the command must not go on to the launcher's directory as if the file were
    // missing.
    for (const ChildResult& r : {RunOnData(), Run(kTuesday7March1995, data)}) {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "jahresbote-ansage: " + file + ": " + c.reason + "\n");
    }
  }
}

// Sparse files, which cost no disk; the Ctrl-Z ends the text for the scan, so that a file within
// the bound is read in an instant.
TEST_F(Ansage, AnEventFileBeyondTheBoundIsAnErrorAndNothingOfItIsAnnounced) {
  const std::string file = data + "/EREIGNIS.DAT";
  // One event of the day and then the Ctrl-Z: if a file over the bound were read in part, Oma's
  // sentence would show it.
  const std::string head = EventLine(3, 7, "1915", "Geburtstag", "Oma") + "\x1A";
  // The bound itself is still allowed. The size in the message is rounded up, so one byte over 256
  // MB is reported as 257 MB and not as a puzzling 256; 40 GiB are 40 times 1024, or 40960 MB.
  const struct {
    const char* name;
    std::int64_t size;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"at the bound", test::kFileBound, 0, kHeader7March + "Oma hat heute 80sten Geburtstag.\n",
       ""},
      {"one byte beyond", test::kFileBound + 1, 2, "",
       "jahresbote-ansage: " + file +
           ": zu groß: 257 MB, gelesen werden Ereignisdateien bis 256 MB\n"},
      {"40 GiB", test::kFortyGigabytes, 2, "",
       "jahresbote-ansage: " + file +
           ": zu groß: 40960 MB, gelesen werden Ereignisdateien bis 256 MB\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteSparse(file, head, c.size);
    // With --quiet the status and the error text have to be the same: it leaves out the header,
    // not errors.
    for (const std::vector<std::string>& more : {std::vector<std::string>{}, {"--quiet"}}) {
      const ChildResult r = RunOnData(more);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.err, c.err);
      if (more.empty()) {
        EXPECT_EQ(r.out, c.out);
      }
    }
    // The file keeps its size, so it was neither cut nor rewritten.
    EXPECT_EQ(test::SizeOf(file), c.size);
  }
}

TEST_F(Ansage, HelpDescribesEveryOption) {
  const ChildResult r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("Aufruf: jahresbote-ansage [OPTION]...\n")) << r.out;
  for (const char* option : {"-d, --dir VERZEICHNIS", "--days N", "--date JJJJ-MM-TT",
                             "--time HH:MM", "--quiet", "-h, --help", "Rückgabewert"}) {
    // Each option is looked for in its long and short form with the name of its value, so a
    // renamed option has to be changed here and in the help text together.
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(Run({"-h"}).out, r.out);
}

TEST_F(Ansage, AnAnnouncementThatCannotBePrintedIsAnError) {
  WriteEvents(EventLine(3, 7, "0000", "Fest", "Eva"));
  // Each write to /dev/full fails as on a full disk. Output is usually buffered, so such an error
  // may show only when the buffer is flushed, which has to happen before the status is chosen.
  const ChildResult r = Run(With({"-d", data}, kTuesday7March1995), {}, {}, "/dev/full");
  // An event was due, yet the status is not 0: a script must not take an announcement that nobody
  // could read for a success.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "jahresbote-ansage: Standardausgabe: kann nicht geschrieben werden\n");
}

}  // namespace
}  // namespace jb
