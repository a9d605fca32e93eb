// The one bound on the size of the files the program reads, at its edge, and how the boxes name
// sizes.

#include "base/FileBound.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/SparseFile.h"

namespace jb {
namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

TEST(FileBound, TheBoundIs256MiBAndAFileAtItIsStillRead) {
  // The tests hold the bound as a constant of their own, so a change to the program's value alone
  // fails here.
  EXPECT_EQ(kMaxFileBytes, test::kFileBound);
  const struct {
    std::int64_t size;
    bool within;
    std::int64_t megabytes;  // as the boxes name it
  } cases[] = {
      {0, true, 0},
      {1, true, 1},
      {kMiB, true, 1},
      {kMiB + 1, true, 2},
      {kMaxFileBytes - 1, true, 256},
      {kMaxFileBytes, true, 256},
      {kMaxFileBytes + 1, false, 257},
      {kMaxFileBytes + kMiB, false, 257},
      {test::kFortyGigabytes, false, 40960},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(WithinFileBound(c.size), c.within);
    // Sizes are rounded up to whole megabytes: 1 MiB + 1 byte is named 2. A file one byte over the
    // bound is therefore named 257 MB, and a refusal never reads "256 MB" against a bound of 256
    // MB.
    EXPECT_EQ(MegabytesOf(c.size), c.megabytes);
    if (c.within) {
      EXPECT_NO_THROW(RequireWithinFileBound(c.size, "EREIGNIS.DAT"));
      continue;
    }
    try {
      RequireWithinFileBound(c.size, "EREIGNIS.DAT");
      // Reached only if nothing was thrown; without this line a missing refusal would pass
      // unnoticed.
      ADD_FAILURE() << "no refusal";
    } catch (const FileTooLarge& refusal) {
      EXPECT_EQ(refusal.Subject(), "EREIGNIS.DAT");
      EXPECT_EQ(refusal.Size(), c.size);
    }
  }
}

// The 40 GB become 40 * 1024 = 40960 MB in the text, whose umlauts are single Windows-1252 bytes.
TEST(FileBound, TheRefusalNamesTheFileItsSizeAndTheBound) {
  test::ScriptedBoxes boxes;
  ShowFileTooLarge(boxes, FileTooLarge("EREIGNIS.DAT", test::kFortyGigabytes), "Drucken");

  EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text,
            "EREIGNIS.DAT ist 40960 MB gro\xDF; Jahresbote liest Ereignisdateien bis 256 MB. Es "
            "wurde nichts ge\xE4ndert.");
  EXPECT_EQ(boxes.boxes[0].caption, "Drucken");
  EXPECT_EQ(boxes.boxes[0].owner, BoxOwner::MainWindow);
  EXPECT_EQ(boxes.boxes[0].buttons, BoxButtons::Ok);
}

}  // namespace
}  // namespace jb
