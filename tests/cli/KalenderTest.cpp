// The parts of jahresbote-kalender in the test's own process: its command-line forms, and the
// failures of reading EREIGNIS.DAT and of writing the file of --out that only an injected system
// call can cause.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/Kalender.h"
#include "cli/KalenderOptions.h"
#include "subscription/ContactsStore.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/FailingCalls.h"
#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(KalenderOptions, GoodFormsGiveTheOptions) {
  const struct {
    std::vector<std::string> args;
    std::string dir;  // "": not given
    std::string out;
    bool quiet;
    bool help;
  } cases[] = {
      {{}, "", "", false, false},
      {{"-d", "/a", "--out", "k.ics"}, "/a", "k.ics", false, false},
      {{"-d/a", "-ok.ics"}, "/a", "k.ics", false, false},
      {{"--dir=/a=b", "--out=/p/k=1.ics", "--quiet"}, "/a=b", "/p/k=1.ics", true, false},
      // The value is the next argument, whatever it looks like.
      {{"--out", "--quiet"}, "", "--quiet", false, false},
      {{"-o", "-"}, "", "-", false, false},
      // A later option over an earlier one.
      {{"-o", "a", "--out", "b", "-d", "/x", "--dir", "/y"}, "/y", "b", false, false},
      {{"--help"}, "", "", false, true},
      {{"-h", "--quiet"}, "", "", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ParsedKalenderArguments parsed = ParseKalenderArguments(c.args);
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.dir.value_or(""), c.dir);
    EXPECT_EQ(parsed.options.out.value_or(""), c.out);
    EXPECT_EQ(parsed.options.quiet, c.quiet);
    EXPECT_EQ(parsed.options.help, c.help);
  }
}

TEST(KalenderOptions, BadUsageIsAnErrorThatNamesTheArgument) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--out"}, "die Option »--out« verlangt einen Wert"},
      {{"-o"}, "die Option »-o« verlangt einen Wert"},
      {{"-d"}, "die Option »-d« verlangt einen Wert"},
      {{"--out="}, "--out: die Datei fehlt"},
      {{"-o", ""}, "--out: die Datei fehlt"},
      {{"--dir="}, "--dir: das Verzeichnis fehlt"},
      {{"--quiet=ja"}, "die Option »--quiet« nimmt keinen Wert"},
      {{"--help=1"}, "die Option »--help« nimmt keinen Wert"},
      // jahresbote-ansage's options are not this command's.
      {{"--days", "3"}, "unbekannte Option »--days«"},
      {{"-q"}, "unbekannte Option »-q«"},
      {{"kalender.ics"}, "unerwartetes Argument »kalender.ics«"},
      {{"-"}, "unerwartetes Argument »-«"},
      {{"--\x1B[2J"}, "unbekannte Option »--" + kFffd + "[2J«"},
      // The first error counts, and nothing after it is read.
      {{"--out", "k.ics", "--bad", "-x"}, "unbekannte Option »--bad«"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(ParseKalenderArguments(c.args).error, c.error);

    const KalenderResult r = RunKalender(c.args);
    EXPECT_EQ(r.status, kKalenderError);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "jahresbote-kalender: " + c.error +
                         "\n„jahresbote-kalender --help“ zeigt die Optionen.\n");
  }
}

class KalenderFailure : public ::testing::Test {
 protected:
  KalenderFailure() {
    std::string events;
    // More than one buffer of a reader, so that a later read can fail after the first ones.
    for (int i = 0; i < 2000; ++i) {
      events += test::EventLine(3, 7, "1915", "Geburtstag", "Oma " + std::to_string(i));
    }
    dir.Write("EREIGNIS.DAT", events);
    dir.Write("k.ics", kOldCalendar);
  }
  KalenderResult Run(std::vector<std::string> more = {}) const {
    std::vector<std::string> args = {"-d", dir.Path()};
    args.insert(args.end(), more.begin(), more.end());
    return RunKalender(args);
  }

  static constexpr std::string_view kOldCalendar = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";
  test::TempDir dir;
  const std::string eventFile = dir.File("EREIGNIS.DAT");
  const std::string out = dir.File("k.ics");
};

TEST_F(KalenderFailure, AReadErrorOfEreignisDatIsAnErrorThatNamesItAndWritesNothing) {
  for (const bool toFile : {false, true}) {
    for (const int n : {1, 2}) {
      SCOPED_TRACE(std::string(toFile ? "--out, read " : "read ") + std::to_string(n));
      test::FailingCalls failing(sys::Call::Read, n, EIO, "EREIGNIS.DAT");
      const KalenderResult r = toFile ? Run({"--out", out}) : Run();
      EXPECT_EQ(failing.Failed(), 1);
      EXPECT_EQ(r.status, kKalenderError);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "jahresbote-kalender: " + eventFile +
                           ": Lesefehler (Runtime error 100 at 0002:0002.)\n");
      EXPECT_EQ(dir.Read("k.ics"), kOldCalendar);
      EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"EREIGNIS.DAT", "k.ics"}));
    }
  }
}

// Root reads every file, so a file this user may not read is made by the open failing.
TEST_F(KalenderFailure, AnEreignisDatThatMayNotBeReadIsAnError) {
  test::FailingCalls failing(sys::Call::Open, 0, EACCES, "EREIGNIS.DAT");
  for (const KalenderResult& r : {Run(), Run({"--out", out})}) {
    EXPECT_EQ(r.status, kKalenderError);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "jahresbote-kalender: " + eventFile + ": Zugriff verweigert\n");
  }
  EXPECT_EQ(dir.Read("k.ics"), kOldCalendar);
}

// The faults of the replace itself are the exporter's to test; here, that each one is an error
// naming the file of --out, and that the old file stays.
TEST_F(KalenderFailure, AFileOfOutThatCannotBeWrittenIsAnErrorThatNamesIt) {
  const struct {
    sys::Call call;
    int err;
    std::string reason;
  } cases[] = {
      {sys::Call::Write, ENOSPC, "Schreibfehler (Runtime error 101 at 0005:0002.)"},
      {sys::Call::Fsync, EIO, "Schreibfehler (Runtime error 101 at 0005:0006.)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(test::CallName(c.call));
    test::FailingCalls failing(c.call, 1, c.err, "k.ics");
    const KalenderResult r = Run({"--out", out});
    EXPECT_EQ(failing.Failed(), 1);
    EXPECT_EQ(r.status, kKalenderError);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "jahresbote-kalender: " + out + ": " + c.reason + "\n");
    EXPECT_EQ(dir.Read("k.ics"), kOldCalendar);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"EREIGNIS.DAT", "k.ics"}));
  }
}

// Standard output takes the calendar as it is made, in several pieces here; one that cannot be
// written is the error of a failing standard output, after what it took.
TEST_F(KalenderFailure, AStandardOutputThatCannotBeWrittenIsAnError) {
  const std::string whole = Run().out;
  for (const int n : {0, 1, 2}) {
    SCOPED_TRACE("write " + std::to_string(n) + " fails (0: none)");
    const int fd = ::open(dir.File("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    KalenderResult r;
    {
      test::FailingCalls failing(sys::Call::Write, n == 0 ? -1 : n, ENOSPC, "stdout");
      r = RunKalender({"-d", dir.Path()}, fd);
      EXPECT_EQ(failing.Failed(), n == 0 ? 0 : 1);
    }
    ::close(fd);
    EXPECT_EQ(r.out, "");
    if (n == 0) {
      EXPECT_EQ(r.status, kKalenderWritten);
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(dir.Read("stdout") == whole);
    } else {
      EXPECT_EQ(r.status, kKalenderError);
      EXPECT_EQ(r.err, "jahresbote-kalender: Standardausgabe: kann nicht geschrieben werden\n");
      EXPECT_TRUE(std::string_view(whole).starts_with(dir.Read("stdout")));
      EXPECT_LT(dir.Read("stdout").size(), whole.size());
    }
  }
}

TEST_F(KalenderFailure, WithoutFailureEveryEventIsInTheCalendar) {
  const KalenderResult r = Run();
  EXPECT_EQ(r.status, kKalenderWritten);
  EXPECT_EQ(r.err, "");
  std::size_t events = 0;
  for (std::size_t at = r.out.find("\r\nBEGIN:VEVENT\r\n"); at != std::string::npos;
       at = r.out.find("\r\nBEGIN:VEVENT\r\n", at + 1)) {
    ++events;
  }
  EXPECT_EQ(events, 2000u);
}

// The calendar names each event of the address book by its card, as the core gives it from
// KONTAKTE.INI: a calendar that subscribes keeps the event when its card changes elsewhere.
TEST(KalenderContacts, TheAddressBooksEventsCarryTheUidsOfTheirCards) {
  test::TempDir dir;
  dir.Write("EREIGNIS.DAT", test::EventLine(3, 7, "1915", "Geburtstag", "Oma"));
  ContactsSettings settings;
  settings.address = dir.File("karten");
  settings.cards = {CardFromVCard("hanna.vcf", "1",
                                  "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:urn:uuid:hanna\r\n"
                                  "FN:Hanna\r\nBDAY:1990-05-16\r\nEND:VCARD\r\n")};
  ASSERT_EQ(settings.cards[0].records.size(), 1u);
  StoreCheckResult(dir.Path(), settings, 1000);
  std::int64_t stamp = 0;
  const std::vector<SubscribedEvent> subscribed = SubscribedEvents(dir.Path(), stamp);
  ASSERT_EQ(subscribed.size(), 1u);

  const KalenderResult r = RunKalender({"-d", dir.Path()});
  EXPECT_EQ(r.status, kKalenderWritten);
  EXPECT_EQ(r.err, "");
  const std::size_t uid = r.out.find("\r\nUID:" + subscribed[0].uid + "\r\n");
  EXPECT_NE(uid, std::string::npos) << r.out;
  EXPECT_LT(r.out.find("\r\nSUMMARY:Oma: Geburtstag\r\n"), uid);
  EXPECT_NE(r.out.find("\r\nSUMMARY:Hanna: Geburtstag\r\n", uid), std::string::npos);
}

}  // namespace
}  // namespace jb
