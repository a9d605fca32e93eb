// The parts of jahresbote-ansage in the test's own process: the text for the terminal, the
// command line forms, and the failures of the core that only an injected system call can cause.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "cli/Ansage.h"
#include "cli/AnsageOptions.h"
#include "cli/TerminalText.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/FailingCalls.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

const std::string kFffd(kReplacement);

std::string Replacements(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += kFffd;
  }
  return text;
}

TEST(TerminalText, ControlAndUndefinedBytesBecomeReplacementCharacters) {
  const struct {
    std::string cp1252;
    std::string utf8;
  } cases[] = {
      {"Oma", "Oma"},
      {"\xE4\xF6\xFC\xC4\xD6\xDC\xDF", "äöüÄÖÜß"},
      {"\x80\x8A\x9F", "€ŠŸ"},
      {"\xA0\xAD\xFF",
       "\xC2\xA0\xC2\xAD"
       "ÿ"},
      {std::string("\x00\x09\x0A\x0D\x1A\x1B\x1F", 7), Replacements(7)},
      {"\x7F", kFffd},
      {"\x81\x8D\x8F\x90\x9D", Replacements(5)},
      {"a\tb", "a" + kFffd + "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TerminalText(c.cp1252), c.utf8);
  }

  // Whatever the file holds, the result is valid UTF-8 without a control character.
  std::string every;
  for (int byte = 0; byte < 256; ++byte) {
    every += static_cast<char>(byte);
  }
  const std::string text = TerminalText(every);
  EXPECT_EQ(PrintableUtf8(text), text);
}

TEST(TerminalText, PrintableUtf8KeepsValidTextAndReplacesTheRest) {
  const struct {
    const char* name;
    std::string bytes;
    std::string printable;
  } cases[] = {
      {"umlauts and signs", "Jürgen € 𝄞", "Jürgen € 𝄞"},
      {"an escape sequence", "\x1B[2J", kFffd + "[2J"},
      {"DEL", "a\x7F", "a" + kFffd},
      {"a C1 control (CSI)",
       "\xC2\x9B"
       "2J",
       kFffd + "2J"},
      {"a Windows-1252 byte", "M\xE4rz", "M" + kFffd + "rz"},
      {"an overlong slash", "\xC0\xAF", kFffd + kFffd},
      {"a cut sequence", "\xE2\x82", kFffd + kFffd},
      {"a surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"beyond Unicode", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrintableUtf8(c.bytes), c.printable) << c.name;
  }
}

TEST(AnsageOptions, ValuesFollowOrAreAttached) {
  const struct {
    std::vector<std::string> args;
    std::string dir;
    int days;  // -99: not given
    bool quiet;
  } cases[] = {
      {{}, "", -99, false},
      {{"-d", "/a", "--days", "3"}, "/a", 3, false},
      {{"-d/a", "--days=-3"}, "/a", -3, false},
      {{"--dir=/a=b", "--quiet"}, "/a=b", -99, true},
      {{"--dir", "--quiet"}, "--quiet", -99, false},
      {{"--days", "1", "--days", " 7", "-d", "/a", "-d", "/b"}, "/b", 7, false},
  };
  for (const auto& c : cases) {
    const ParsedArguments parsed = ParseAnsageArguments(c.args);
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.dir.value_or(""), c.dir);
    EXPECT_EQ(parsed.options.days.value_or(-99), c.days);
    EXPECT_EQ(parsed.options.quiet, c.quiet);
  }
  // The value is the next argument, whatever it looks like.
  EXPECT_EQ(ParseAnsageArguments({"--days", "--quiet"}).error,
            "--days: »--quiet« ist keine ganze Zahl von -32768 bis 32767");
}

class AnsageFailure : public ::testing::Test {
 protected:
  AnsageFailure() {
    std::string events;
    // More than one buffer of the line reader, so that a later read can fail after sentences.
    for (int i = 0; i < 2000; ++i) {
      events += test::EventLine(3, 7, "1915", "Geburtstag", "Oma " + std::to_string(i));
    }
    dir.Write("EREIGNIS.DAT", events);
  }
  AnsageResult Run() {
    return RunAnsage({"-d", dir.Path(), "--date", "1995-03-07", "--time", "09:30"}, clock);
  }

  test::TempDir dir;
  test::FakeClock clock{TDateStamp{}};
};

TEST_F(AnsageFailure, AReadErrorOfTheCoreIsAnErrorWithTheFileAndNoAnnouncement) {
  for (const int n : {1, 2}) {
    SCOPED_TRACE(n);
    test::FailingCalls failing(sys::Call::Read, n, EIO, "EREIGNIS.DAT");
    const AnsageResult r = Run();
    EXPECT_EQ(failing.Failed(), 1);
    EXPECT_EQ(r.status, kAnsageError);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "jahresbote-ansage: " + dir.File("EREIGNIS.DAT") +
                         ": Lesefehler (Runtime error 100 at 0002:0002.)\n");
  }
}

// Root reads every file, so a file this user may not read is made by the open failing.
TEST_F(AnsageFailure, AnEventFileThatMayNotBeReadIsAnError) {
  test::FailingCalls failing(sys::Call::Open, 0, EACCES, "EREIGNIS.DAT");
  const AnsageResult r = Run();
  EXPECT_EQ(r.status, kAnsageError);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "jahresbote-ansage: " + dir.File("EREIGNIS.DAT") + ": Zugriff verweigert\n");
}

// The clock is read when neither the date nor the time is given.
TEST_F(AnsageFailure, MemoryThatRunsOutIsAnErrorWithAMessage) {
  class ScarceClock : public Clock {
   public:
    TDateStamp Read() override { throw std::bad_alloc(); }
  } scarce;
  const AnsageResult r = RunAnsage({"-d", dir.Path()}, scarce);
  EXPECT_EQ(r.status, kAnsageError);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "jahresbote-ansage: der Arbeitsspeicher reicht nicht aus\n");
}

TEST_F(AnsageFailure, WithoutFailureEveryEventIsAnnounced) {
  const AnsageResult r = Run();
  EXPECT_EQ(r.status, kAnsageAnnounced);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2 + 2000);
  EXPECT_EQ(clock.reads, 0);  // date and time were both given
}

}  // namespace
}  // namespace jb
