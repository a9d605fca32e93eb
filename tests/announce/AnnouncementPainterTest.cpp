// ANSAGE.TXT read for the screen: where a file that fails the reading stops. What is drawn is
// tested through the main window (tests/shell/AnnouncementDisplayTest.cpp).

#include "announce/AnnouncementPainter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "base/IoError.h"
#include "tests/fakes/FailingCalls.h"
#include "tests/fakes/RecordingSurface.h"
#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

TEST(AnnouncementPainter, AFileThatCannotBeReadStopsAtItsPlace) {
  struct Case {
    const char* what;
    bool exists;
    std::optional<sys::Call> failing;  // the first such call on ANSAGE.TXT fails
    int err;
    IoCode code;
    IoPlace place;
    std::size_t drawn;  // lines drawn before the stop
  };
  const std::vector<Case> cases = {
      {"missing", false, std::nullopt, 0, IoCode::FileNotFound, io_place::kAnnounceOpenRead, 0},
      {"not to be opened", true, sys::Call::Open, EACCES, IoCode::AccessDenied,
       io_place::kAnnounceOpenRead, 0},
      {"a failing read", true, sys::Call::Read, EIO, IoCode::ReadError, io_place::kAnnounceRead, 0},
      {"a failing close", true, sys::Call::Close, EIO, IoCode::ReadError, io_place::kAnnounceClose,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    if (c.exists)
      dir.Write("ANSAGE.TXT", "Kopf\r\nZeit\r\n");
    std::unique_ptr<test::FailingCalls> failure;
    if (c.failing)
      failure = std::make_unique<test::FailingCalls>(*c.failing, 1, c.err, "ANSAGE.TXT");
    AnnouncementPainter painter;
    test::RecordingSurface surface;
    try {
      painter.Show(surface, dir.Path(), 1000);
      ADD_FAILURE() << "no stop";
    } catch (const IoError& error) {
      EXPECT_EQ(error.Code(), c.code);
      EXPECT_EQ(error.Place(), c.place);
    }
    EXPECT_EQ(surface.drawn.size(), c.drawn);
  }
}

}  // namespace
}  // namespace jb
