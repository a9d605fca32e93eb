/*
 * Checks how the options record is turned into ten bytes and back, and how it is read from and
 * saved to OPTIONS.DAT in a work directory. The file tests run in a temporary directory of their
 * own: they put something at that path, call the read or save, then look at the content, the mode,
 * the inode or the directory's entries. A save that cannot be made is mostly expected to be silent
 * and to leave things as they were; a failed rename is the case expected to throw.
 */
#include "options/TOptionsRecord.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/IoError.h"
#include "tests/fakes/FailingCalls.h"
#include "tests/fakes/NotRegularFiles.h"
#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

namespace fs = std::filesystem;
using namespace test::not_regular;
using test::TempDir;

// Takes ints so that bytes above 0x7F can be listed without a cast at each one; 0xFF becomes the
// char with all eight bits set.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values)
    out.push_back(static_cast<char>(v));
  return out;
}

// GoogleTest builds a new fixture for each test, so no test sees another's files. Cases within one
// test do share the directory and have to clear up between them.
class OptionsFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Opening for output cuts an existing file to nothing but keeps its inode and mode, so a file
  // made read-only must be made writable before the next Write.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string.
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Follows links. When the call fails, the test is marked as failed but runs on with a zeroed
  // result.
  struct stat Stat(const std::string& name) const {
    struct stat info {};
    EXPECT_EQ(::stat(Path(name).c_str(), &info), 0) << name;
    return info;
  }
  // OPTIONS.DAT as a kind of file that is no regular file; each would hang or break a plain open.
  void Make(const test::NotRegularFile& kind) const { kind.make(Path("OPTIONS.DAT")); }

  TempDir temp_;
  // Must stay declared after temp_: members are initialised in the order of declaration, and this
  // one copies temp_'s path.
  const std::string dir_ = temp_.Path();
};

TEST(OptionsRecordTest, FieldsAreSixteenBitLittleEndianInOrder) {
  struct Case {
    const char* name;
    TOptionsRecord record;
    std::string bytes;
  };
  // The low byte comes first: the default 400 is 0x0190 and is stored as 90 01, and -2 is 0xFFFE
  // and is stored as FE FF.
  const std::vector<Case> cases = {
      {"defaults", {}, Bytes({0x02, 0, 0x01, 0, 0x01, 0, 0x90, 0x01, 0xC8, 0})},
      {"negative values",
       {-1, -2, -32768, 32767, 0},
       Bytes({0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00})},
      {"high bytes",
       {0x1234, 0x0100, 0x00FF, 0x7F80, 0x0201},
       Bytes({0x34, 0x12, 0x00, 0x01, 0xFF, 0x00, 0x80, 0x7F, 0x01, 0x02})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OptionsBytes encoded = OptionsRecordBytes(c.record);
    EXPECT_EQ(std::string(encoded.begin(), encoded.end()), c.bytes);
    // Decoding the encoded bytes must give the same record, so an error made in one direction only
    // is caught here.
    EXPECT_EQ(OptionsRecordFromBytes(encoded), c.record);
  }
}

TEST_F(OptionsFileTest, ReadsTheFirstRecordAndTreatsShortOrUnreadableFilesAsMissing) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::optional<TOptionsRecord> expected;
  };
  // In the full records 0x2C, 1 is 0x012C = 300 and 0xFA, 0 is 250. Fewer than ten bytes give no
  // record at all, not one with some of its fields filled.
  const std::vector<Case> cases = {
      {"missing", [] {}, std::nullopt},
      {"exactly one record",
       [this] {
         Write("OPTIONS.DAT", Bytes({5, 0, 10, 0, 20, 0, 0x2C, 1, 0xFA, 0}));
       },
       TOptionsRecord{5, 10, 20, 300, 250}},
      {"12 bytes: the first 10 count",
       [this] {
         Write("OPTIONS.DAT", Bytes({5, 0, 10, 0, 20, 0, 0x2C, 1, 0xFA, 0, 0xAA, 0xBB}));
       },
       TOptionsRecord{5, 10, 20, 300, 250}},
      {"3 bytes",
       [this] {
         Write("OPTIONS.DAT", Bytes({7, 0, 5}));
       },
       std::nullopt},
      {"empty", [this] { Write("OPTIONS.DAT", ""); }, std::nullopt},
      {"a directory cannot be read", [this] { Make(kDirectory); }, std::nullopt},
      {"a FIFO is not waited on", [this] { Make(kFifo); }, std::nullopt},
      {"a link to /dev/zero is no record of zeros", [this] { Make(kLinkToDevZero); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left; a path that does not exist is no error. For a link only
    // the link is removed, never the device it points to.
    fs::remove_all(Path("OPTIONS.DAT"));
    c.prepare();
    EXPECT_EQ(ReadOptionsFile(dir_), c.expected);
  }
}

// With a plain file as the work directory, no path below it can be opened or created. The save
// must neither throw nor touch that file.
TEST_F(OptionsFileTest, WorkDirThatIsAFileReadsAsMissingAndSavesNothingSilently) {
  Write("plain", "x");
  const std::string workDir = Path("plain");
  EXPECT_EQ(ReadOptionsFile(workDir), std::nullopt);
  EXPECT_NO_THROW(WriteOptionsFile(workDir, TOptionsRecord{}));
  EXPECT_EQ(Read("plain"), "x");
}

TEST_F(OptionsFileTest, WritingReplacesTheWholeFileAndLeavesNoScratchFile) {
  // Thirteen bytes, three more than a record, so that a save which only wrote over the start would
  // leave a tail behind.
  Write("OPTIONS.DAT", Bytes({9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 0xAA, 0xBB, 0xCC}));
  WriteOptionsFile(dir_, TOptionsRecord{3, -4, 5, 600, 700});
  // -4 is 0xFFFC and gives FC FF, 600 is 0x0258 and gives 58 02, 700 is 0x02BC and gives BC 02.
  EXPECT_EQ(Read("OPTIONS.DAT"), Bytes({3, 0, 0xFC, 0xFF, 5, 0, 0x58, 2, 0xBC, 2}));
  EXPECT_EQ(temp_.Entries(), std::vector<std::string>{"OPTIONS.DAT"});
}

TEST_F(OptionsFileTest, AFileThatIsNoRegularFileIsNotCreatableAndSavesNothingSilently) {
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"an empty directory", [this] { Make(kDirectory); }},
      {"a directory with a file in it",
       [this] {
         Make(kDirectory);
         Write("OPTIONS.DAT/keep", "kept");
       }},
      {kFifo.name, [this] { Make(kFifo); }},
      {kLinkToDevZero.name, [this] { Make(kLinkToDevZero); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Path("OPTIONS.DAT"));
    c.make();
    // symlink_status looks at the link itself, so a link replaced by a regular file would show as
    // a changed type.
    const fs::file_status before = fs::symlink_status(Path("OPTIONS.DAT"));
    EXPECT_NO_THROW(WriteOptionsFile(dir_, TOptionsRecord{}));
    EXPECT_EQ(fs::symlink_status(Path("OPTIONS.DAT")).type(), before.type());
    EXPECT_EQ(temp_.Entries(), std::vector<std::string>{"OPTIONS.DAT"});
    // True only for the directory that was given a file; below a FIFO or a device the path counts
    // as not found.
    if (fs::exists(Path("OPTIONS.DAT/keep"))) {
      EXPECT_EQ(Read("OPTIONS.DAT/keep"), "kept");
    }
  }
}

// Read-only is the owner's write bit, which also binds root, for whom the kernel would allow any
// write; and a file of another user that this one may not write.
TEST_F(OptionsFileTest, AReadOnlyFileKeepsItsValues) {
  const std::string stored = Bytes({5, 0, 1, 0, 1, 0, 0x90, 1, 0xC8, 0});
  // 0466 lets group and others write but not the owner, so it shows that the owner's bit decides
  // and not just any write bit.
  for (const mode_t mode : {0444, 0466, 0400}) {
    SCOPED_TRACE(mode);
    Write("OPTIONS.DAT", stored);
    ASSERT_EQ(::chmod(Path("OPTIONS.DAT").c_str(), mode), 0);
    EXPECT_NO_THROW(WriteOptionsFile(dir_, TOptionsRecord{3, 1, 1, 400, 200}));
    EXPECT_EQ(Read("OPTIONS.DAT"), stored);
    EXPECT_EQ(Stat("OPTIONS.DAT").st_mode & 07777, mode);
    EXPECT_EQ(temp_.Entries(), std::vector<std::string>{"OPTIONS.DAT"});
    // Makes the file writable again, or the next round's Write could not open it unless run as
    // root.
    ASSERT_EQ(::chmod(Path("OPTIONS.DAT").c_str(), 0644), 0);
  }
}

// Where the directory cannot be written (no scratch file can be created there), a file that can
// be written is written where it stands rather than not saved; anything else saves nothing.
TEST_F(OptionsFileTest, InADirectoryThatCannotBeWrittenOnlyAWritableFileIsWrittenInPlace) {
  const std::string stored = Bytes({5, 0, 1, 0, 1, 0, 0x90, 1, 0xC8, 0, 0xAA, 0xBB});
  const TOptionsRecord record{3, -4, 5, 600, 700};
  const std::string saved = Bytes({3, 0, 0xFC, 0xFF, 5, 0, 0x58, 2, 0xBC, 2});
  struct Case {
    const char* name;
    std::optional<mode_t> mode;  // of the OPTIONS.DAT there; none: no file
    std::optional<std::string> after;
  };
  const std::vector<Case> cases = {
      {"no file: nothing is created", std::nullopt, std::nullopt},
      {"a writable file is written over and cut to one record", 0640, saved},
      {"a read-only file keeps its values", 0444, stored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Path("OPTIONS.DAT"));
    // Kept from before the save: a file swapped in by a rename would have another inode, one
    // written in place keeps it.
    ino_t inode = 0;
    if (c.mode) {
      Write("OPTIONS.DAT", stored);
      ASSERT_EQ(::chmod(Path("OPTIONS.DAT").c_str(), *c.mode), 0);
      inode = Stat("OPTIONS.DAT").st_ino;
    }
    // Stands in for the unwritable directory by refusing the scratch file's open. Taking write
    // permission from the real directory would not stop root.
    test::FailingCalls noScratch(sys::Call::Open, 0, EACCES, "/.OPTIONS.DAT.");
    EXPECT_NO_THROW(WriteOptionsFile(dir_, record));
    if (!c.after) {
      EXPECT_FALSE(fs::exists(Path("OPTIONS.DAT")));
      // Shows that the save did try a scratch file, so the absence of OPTIONS.DAT is not merely
      // the result of nothing having been attempted.
      EXPECT_EQ(noScratch.Failed(), 1);
      continue;
    }
    EXPECT_EQ(Read("OPTIONS.DAT"), *c.after);
    EXPECT_EQ(Stat("OPTIONS.DAT").st_ino, inode);  // the same file, not a new one
    EXPECT_EQ(Stat("OPTIONS.DAT").st_mode & 07777, *c.mode);
    EXPECT_EQ(temp_.Entries(), std::vector<std::string>{"OPTIONS.DAT"});
    ASSERT_EQ(::chmod(Path("OPTIONS.DAT").c_str(), 0644), 0);
  }
}

TEST_F(OptionsFileTest, AFailedReplaceIsFatalAndKeepsWhatWasThere) {
  const std::string stored = Bytes({5, 0, 1, 0, 1, 0, 0x90, 1, 0xC8, 0});
  Write("OPTIONS.DAT", stored);
  // The rename that would put the new file in place of the old one fails, after the scratch file
  // has been written.
  test::FailingCalls failing(sys::Call::Rename, 1, EIO, "OPTIONS.DAT");
  try {
    WriteOptionsFile(dir_, TOptionsRecord{});
    FAIL() << "no IoError";
  } catch (const IoError& error) {
    EXPECT_EQ(FatalMessage(error), "Runtime error 101 at 0003:0007.");
  }
  EXPECT_EQ(failing.Failed(), 1);
  EXPECT_EQ(Read("OPTIONS.DAT"), stored);
  // The scratch file must be gone after the failure too.
  EXPECT_EQ(temp_.Entries(), std::vector<std::string>{"OPTIONS.DAT"});
}

}  // namespace
}  // namespace jb
