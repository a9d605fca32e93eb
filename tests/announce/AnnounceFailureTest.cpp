#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "base/IoError.h"
#include "tests/announce/AnnounceHarness.h"
#include "tests/fakes/FailingCalls.h"
#include "tests/fakes/NotRegularFiles.h"

namespace jb {
namespace {

using test::EventLine;
using test::Stamp;

const TDateStamp kNow = Stamp(1995, 3, 7, 9, 30, 2);

// Runs a refresh the way the shell does: an IoError ends in the fatal stop. Returns the stop's
// box and exit code.
struct Stopped {
  test::ScriptedBoxes::Box box;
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
    if (h.boxes.boxes.empty()) {
      ADD_FAILURE() << "no box before the stop";
      return {{}, called.code};
    }
    return {h.boxes.boxes.back(), called.code};
  }
  ADD_FAILURE() << "the refresh did not stop";
  return {};
}

TEST(AnnounceFailure, WorkDirThatIsARegularFile) {
  test::AnnounceHarness h(kNow);
  h.dir.Write("plain", "not a directory");
  h.state.WorkDir = h.dir.File("plain");
  const Stopped stopped = RefreshUntilStopped(h);
  EXPECT_EQ(stopped.box, test::ScriptedBoxes::Fatal("Runtime error 3 at 0001:0001."));
  EXPECT_EQ(stopped.code, 3);
}

TEST(AnnounceFailure, WorkDirThatDoesNotExist) {
  test::AnnounceHarness h(kNow);
  h.state.WorkDir = h.dir.File("gone");
  const Stopped stopped = RefreshUntilStopped(h);
  EXPECT_EQ(stopped.box, test::ScriptedBoxes::Fatal("Runtime error 3 at 0001:0001."));
  EXPECT_EQ(stopped.code, 3);
}

// Anything but a regular file in place of ANSAGE.TXT cannot be created, as a directory cannot:
// a FIFO would block the open or the writes, a device would swallow the announcement or fail it
// late. The stop comes at the create, before any event is read.
TEST(AnnounceFailure, AnAnnouncementThatIsNoRegularFileCannotBeCreated) {
  using namespace test::not_regular;
  for (const test::NotRegularFile& kind : {kDirectory, kFifo, kLinkToDevZero, kLinkToDevFull}) {
    SCOPED_TRACE(kind.name);
    test::AnnounceHarness h(kNow);
    h.WriteEvents(EventLine(3, 7, "1915", "Geburtstag", "Oma"));
    kind.make(h.dir.File("ANSAGE.TXT"));
    const Stopped stopped = RefreshUntilStopped(h);
    EXPECT_EQ(stopped.box, test::ScriptedBoxes::Fatal("Runtime error 5 at 0001:0001."));
    EXPECT_EQ(stopped.code, 5);
    EXPECT_TRUE(h.melodies.played.empty());
  }
}

TEST(AnnounceFailure, AFifoWithAReaderIsNoAnnouncementEither) {
  test::AnnounceHarness h(kNow);
  ASSERT_NO_FATAL_FAILURE(test::not_regular::kFifo.make(h.dir.File("ANSAGE.TXT")));
  // With a reader on the other end, an open for writing would succeed and the writes would block
  // once the pipe is full.
  const int reader = ::open(h.dir.File("ANSAGE.TXT").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const Stopped stopped = RefreshUntilStopped(h);
  EXPECT_EQ(stopped.box, test::ScriptedBoxes::Fatal("Runtime error 5 at 0001:0001."));
  char byte;
  EXPECT_EQ(::read(reader, &byte, 1), 0);  // nothing reached the pipe, and no writer is left
  ::close(reader);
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

// A refresh stopped half-way left part of a longer announcement in the file, written over the
// old one; the next refresh leaves only its own bytes.
TEST(AnnounceFailure, ARefreshAfterAFailedOneStartsAfresh) {
  test::AnnounceHarness h(kNow);
  std::string events;
  for (int i = 0; i < 1000; ++i) {
    events += EventLine(3, 7, "1915", "Geburtstag", "Gast " + std::to_string(i));
  }
  h.WriteEvents(events);
  {
    // The first 16 KiB reach the file, the second write fails.
    test::FailingCalls failing(sys::Call::Write, 2, ENOSPC, "ANSAGE.TXT");
    EXPECT_THROW(h.announcer->Refresh(), IoError);
    EXPECT_EQ(failing.Failed(), 1);
  }
  ASSERT_GT(h.Announcement().size(), 16000u);
  std::filesystem::remove(h.dir.File("EREIGNIS.DAT"));
  h.announcer->Refresh();
  EXPECT_EQ(h.Announcement(),
            "Guten Morgen, heute ist Dienstag, der 7te M\xE4rz 1995.\r\n"
            "Es ist jetzt 9 Uhr 30.\r\n\r\n");
}

}  // namespace
}  // namespace jb
