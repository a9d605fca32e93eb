#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/IoError.h"
#include "tests/announce/AnnounceHarness.h"
#include "tests/fakes/MemorySinks.h"

namespace jb {
namespace {

using test::EventLine;
using test::Stamp;

const TDateStamp kNow = Stamp(1995, 3, 7, 9, 30, 2);

// Runs a refresh the way the shell does: an IoError ends in the fatal stop. Returns the stop's
// box text and exit code.
struct Stopped {
  std::string text;
  int code = 0;
};

Stopped RefreshUntilStopped(test::AnnounceHarness& h) {
  test::ThrowingExit exit;
  try {
    try {
      h.announcer->Refresh();
    } catch (const IoError& error) {
      FatalStop(error, h.boxes, exit);
    }
  } catch (const test::ExitCalled& called) {
    EXPECT_EQ(exit.codes, std::vector<int>{called.code});
    EXPECT_FALSE(h.boxes.boxes.empty());
    EXPECT_TRUE(h.boxes.boxes.back().fatal);
    return {h.boxes.boxes.back().text, called.code};
  }
  ADD_FAILURE() << "the refresh did not stop";
  return {};
}

TEST(AnnounceFailure, WorkDirThatIsARegularFile) {
  test::AnnounceHarness h(kNow);
  h.dir.Write("plain", "not a directory");
  h.state.WorkDir = h.dir.File("plain");
  const Stopped stopped = RefreshUntilStopped(h);
  EXPECT_EQ(stopped.text, "Runtime error 3 at 0001:0001.");
  EXPECT_EQ(stopped.code, 3);
}

TEST(AnnounceFailure, WorkDirThatDoesNotExist) {
  test::AnnounceHarness h(kNow);
  h.state.WorkDir = h.dir.File("gone");
  const Stopped stopped = RefreshUntilStopped(h);
  EXPECT_EQ(stopped.text, "Runtime error 3 at 0001:0001.");
  EXPECT_EQ(stopped.code, 3);
}

TEST(AnnounceFailure, AnnouncementThatIsADirectory) {
  test::AnnounceHarness h(kNow);
  std::filesystem::create_directory(h.dir.File("ANSAGE.TXT"));
  const Stopped stopped = RefreshUntilStopped(h);
  EXPECT_EQ(stopped.text, "Runtime error 5 at 0001:0001.");
  EXPECT_EQ(stopped.code, 5);
}

TEST(AnnounceFailure, FullDisk) {
  // /dev/full refuses every write, for root as well.
  if (!std::filesystem::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  test::AnnounceHarness h(kNow);
  std::filesystem::create_symlink("/dev/full", h.dir.File("ANSAGE.TXT"));
  h.WriteEvents(EventLine(3, 7, "1915", "Geburtstag", "Oma"));
  const Stopped stopped = RefreshUntilStopped(h);
  EXPECT_EQ(stopped.text, "Runtime error 101 at 0001:0002.");
  EXPECT_EQ(stopped.code, 101);
}

TEST(AnnounceFailure, WriterFailingAtTheNthWrite) {
  // Writes of a refresh with one event: 1 date line, 2 time line, 3 empty line, then the
  // sentence: 4 name, 5 time phrase, 6 ordinal, 7 event text, 8 empty line.
  struct Case {
    int failAt;
    std::vector<int> melodies;  // asked before the failure
  };
  const std::vector<Case> cases = {
      {1, {}}, {2, {}}, {3, {}}, {4, {}}, {5, {}}, {6, {7}}, {7, {7}}, {8, {7}},
  };
  for (const auto& c : cases) {
    auto sinks = std::make_unique<test::MemorySinks>();
    sinks->failAtWrite = c.failAt;
    test::AnnounceHarness h(kNow, 2, std::move(sinks));
    h.WriteEvents(EventLine(3, 8, "1915", "Geburtstag", "Oma"));
    const Stopped stopped = RefreshUntilStopped(h);
    EXPECT_EQ(stopped.text, "Runtime error 101 at 0001:0002.") << c.failAt;
    EXPECT_EQ(stopped.code, 101) << c.failAt;
    EXPECT_EQ(h.melodies.played, c.melodies) << c.failAt;
  }
}

TEST(AnnounceFailure, CloseFailing) {
  auto sinks = std::make_unique<test::MemorySinks>();
  sinks->failClose = true;
  test::AnnounceHarness h(kNow, 2, std::move(sinks));
  const Stopped stopped = RefreshUntilStopped(h);
  EXPECT_EQ(stopped.text, "Runtime error 101 at 0001:0003.");
}

TEST(AnnounceFailure, ScanWithoutHeaderIsFileNotOpen) {
  test::AnnounceHarness h(kNow);
  try {
    h.announcer->ScanEvents();
    FAIL() << "the scan ran without an open announcement";
  } catch (const IoError& error) {
    EXPECT_EQ(FatalMessage(error), "Runtime error 103 at 0001:0002.");
  }
}

TEST(AnnounceFailure, ARefreshAfterAFailedOneStartsAfresh) {
  auto sinks = std::make_unique<test::MemorySinks>();
  test::MemorySinks& files = *sinks;
  files.failAtWrite = 2;
  test::AnnounceHarness h(kNow, 2, std::move(sinks));
  EXPECT_THROW(h.announcer->Refresh(), IoError);
  h.announcer->Refresh();
  ASSERT_EQ(files.files.size(), 2u);
  EXPECT_TRUE(files.files[1].closed);
  EXPECT_EQ(files.files[1].bytes,
            "Guten Morgen, heute ist Dienstag, der 7te M\xE4rz 1995.\r\n"
            "Es ist jetzt 9 Uhr 30.\r\n\r\n");
}

}  // namespace
}  // namespace jb
