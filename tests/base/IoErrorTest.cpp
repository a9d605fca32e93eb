/*
 * Checks how a failed system call becomes one of the program's error numbers, how number and place
 * become the fatal text, and how the stop shows that text and exits with the number. Joining a
 * folder with a file name and taking a path apart again are pinned here too. Apart from the stop,
 * the tests walk tables of cases, so a further rule is a further row.
 */
#include "base/IoError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "tests/fakes/FakePlatform.h"

namespace jb {
namespace {

TEST(IoError, MapsSystemErrorsOntoTheProgramsNumbers) {
  struct Case {
    int err;
    IoCode fallback;
    IoCode expected;
  };
  // The fallback stands where errno has no closer match: ENOSPC with WriteError stays WriteError,
  // while EACCES with the same fallback becomes AccessDenied.
  const std::vector<Case> cases = {
      {ENOENT, IoCode::ReadError, IoCode::FileNotFound},
      {ENOTDIR, IoCode::ReadError, IoCode::PathNotFound},
      {EACCES, IoCode::WriteError, IoCode::AccessDenied},
      {EPERM, IoCode::WriteError, IoCode::AccessDenied},
      {EROFS, IoCode::WriteError, IoCode::AccessDenied},
      {EISDIR, IoCode::WriteError, IoCode::AccessDenied},
      {EBADF, IoCode::WriteError, IoCode::FileNotOpen},
      {ENOSPC, IoCode::WriteError, IoCode::WriteError},
      {EIO, IoCode::ReadError, IoCode::ReadError},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IoCodeFromErrno(c.err, c.fallback), c.expected) << c.err;
  }
}

TEST(IoError, MessageNamesNumberAndPlace) {
  struct Case {
    IoCode code;
    IoPlace place;
    std::string text;
  };
  // The code is printed in decimal, both halves of the place as four upper-case hex digits padded
  // with zeros, so {0x00AB, 0x1F} reads 00AB:001F.
  const std::vector<Case> cases = {
      {IoCode::PathNotFound, io_place::kAnnounceCreate, "Runtime error 3 at 0001:0001."},
      {IoCode::ReadError, io_place::kEventRead, "Runtime error 100 at 0002:0002."},
      {IoCode::WriteError, IoPlace{0x00AB, 0x1F}, "Runtime error 101 at 00AB:001F."},
      {IoCode::NotOpenForOutput, IoPlace{0xFFFF, 0}, "Runtime error 105 at FFFF:0000."},
  };
  for (const auto& c : cases) {
    const IoError error(c.code, c.place);
    EXPECT_EQ(FatalMessage(error), c.text);
    EXPECT_EQ(std::string(error.what()), c.text);
  }
}

TEST(IoError, FatalStopShowsTheStopBoxAndExitsWithTheNumber) {
  test::ScriptedBoxes boxes;
  test::ThrowingExit exit;
  // The fake exit throws, which brings control back out of FatalStop without ending the test
  // process.
  try {
    FatalStop(IoError(IoCode::AccessDenied, io_place::kOptionsWrite), boxes, exit);
    FAIL() << "FatalStop returned";
  } catch (const test::ExitCalled& called) {
    EXPECT_EQ(called.code, 5);
  }
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0], test::ScriptedBoxes::Fatal("Runtime error 5 at 0003:0005."));
}

TEST(JoinPath, JoinsWithOneSlashAndNeverCuts) {
  const std::string longDir = "/" + std::string(300, 'd');
  struct Case {
    std::string workDir;
    std::string expected;
  };
  // An empty folder gives the bare name, since a slash in front would make it a file in the root.
  const std::vector<Case> cases = {
      {"/home/oma", "/home/oma/EREIGNIS.DAT"},
      {"/home/oma/", "/home/oma/EREIGNIS.DAT"},
      {"/", "/EREIGNIS.DAT"},
      {"", "EREIGNIS.DAT"},
      {"/home/J\xFCrgen", "/home/J\xFCrgen/EREIGNIS.DAT"},
      {longDir, longDir + "/EREIGNIS.DAT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JoinPath(c.workDir, kEventFileName), c.expected);
  }
}

TEST(DirectoryOf, TheFolderBeforeTheLastSlashAndTheNameAfterIt) {
  struct Case {
    std::string path;
    std::string directory;
    std::string name;
  };
  // Without a slash the folder is a dot, and in the root it stays a slash instead of becoming
  // empty.
  const std::vector<Case> cases = {
      {"EREIGNIS.DAT", ".", "EREIGNIS.DAT"},  // the current directory
      {"/EREIGNIS.DAT", "/", "EREIGNIS.DAT"},
      {"/", "/", ""},
      {"/home/u/.config/autostart", "/home/u/.config", "autostart"},
      {"daten/EREIGNIS.DAT", "daten", "EREIGNIS.DAT"},
      {"/home/u/", "/home/u", ""},  // only the last slash goes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
    EXPECT_EQ(BaseNameOf(c.path), c.name) << c.path;
  }
}

}  // namespace
}  // namespace jb
