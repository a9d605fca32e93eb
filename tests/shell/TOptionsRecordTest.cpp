/*
 * Checks the ten-byte form of the options record and how OPTIONS.DAT is read from and saved to a
 * working directory. The record cases compare raw bytes in both directions, while the file cases
 * run in a fresh temporary directory made in SetUp and removed in TearDown. Expected contents are
 * spelled out byte by byte and read back without the code under test, so a mistake made alike in
 * reading and writing still shows. Saving can fail in two ways: some failures leave things as they
 * were without a word, a failed replace throws IoError.
 */
#include "shell/TOptionsRecord.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/IoError.h"

namespace jb {
namespace {

namespace fs = std::filesystem;

// Taking int lets values such as 0xFF be listed without a narrowing error, and push_back keeps the
// zero bytes.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values)
    out.push_back(static_cast<char>(v));
  return out;
}

class OptionsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so it needs a writable array, and dir_ can be
    // set only after the call.
    char pattern[] = "/tmp/jb_options_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::string dir_;
};

TEST(OptionsRecordTest, FieldsAreSixteenBitLittleEndianInOrder) {
  struct Case {
    const char* name;
    TOptionsRecord record;
    std::string bytes;
  };
  // -2 is 0xFFFE and is stored as FE FF; the default width 400 is 0x0190, stored as 90 01.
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
    EXPECT_EQ(OptionsRecordFromBytes(encoded), c.record);
  }
}

TEST_F(OptionsFileTest, ReadsTheFirstRecordAndTreatsShortOrUnreadableFilesAsMissing) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::optional<TOptionsRecord> expected;
  };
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
      {"a directory cannot be read", [this] { fs::create_directory(Path("OPTIONS.DAT")); },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all also clears a directory and accepts an absent name, so no case sees what the one
    // before left.
    fs::remove_all(Path("OPTIONS.DAT"));
    c.prepare();
    EXPECT_EQ(ReadOptionsFile(dir_), c.expected);
  }
}

TEST_F(OptionsFileTest, WorkDirThatIsAFileReadsAsMissingAndSavesNothingSilently) {
  Write("plain", "x");
  const std::string workDir = Path("plain");
  EXPECT_EQ(ReadOptionsFile(workDir), std::nullopt);
  EXPECT_NO_THROW(WriteOptionsFile(workDir, TOptionsRecord{}));
  EXPECT_EQ(Read("plain"), "x");
}

TEST_F(OptionsFileTest, WritingReplacesTheWholeFileAndLeavesNoScratchFile) {
  // Thirteen old bytes against ten new ones: writing over them without truncating would leave AA
  // BB CC at the end.
  Write("OPTIONS.DAT", Bytes({9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 0xAA, 0xBB, 0xCC}));
  WriteOptionsFile(dir_, TOptionsRecord{3, -4, 5, 600, 700});
  EXPECT_EQ(Read("OPTIONS.DAT"), Bytes({3, 0, 0xFC, 0xFF, 5, 0, 0x58, 2, 0xBC, 2}));
  EXPECT_FALSE(fs::exists(Path("OPTIONS.TMP")));
}

TEST_F(OptionsFileTest, AReadOnlyFileKeepsItsValues) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "root may write any file";
  const std::string stored = Bytes({5, 0, 1, 0, 1, 0, 0x90, 1, 0xC8, 0});
  Write("OPTIONS.DAT", stored);
  // A rename needs write permission on the directory, not on the file it replaces, so it alone
  // would succeed here. The values survive only if the writer heeds the file's own mode.
  ASSERT_EQ(::chmod(Path("OPTIONS.DAT").c_str(), 0444), 0);
  EXPECT_NO_THROW(WriteOptionsFile(dir_, TOptionsRecord{3, 1, 1, 400, 200}));
  EXPECT_EQ(Read("OPTIONS.DAT"), stored);
  EXPECT_FALSE(fs::exists(Path("OPTIONS.TMP")));
}

TEST_F(OptionsFileTest, AFailedReplaceIsFatalAndKeepsWhatWasThere) {
  // A non-empty directory cannot be renamed over, not even by root.
  fs::create_directory(Path("OPTIONS.DAT"));
  Write("OPTIONS.DAT/keep", "kept");
  try {
    WriteOptionsFile(dir_, TOptionsRecord{});
    FAIL() << "no IoError";
  } catch (const IoError& error) {
    EXPECT_EQ(error.Place().File, io_place::kOptionsReplace.File);
    EXPECT_EQ(error.Place().Operation, io_place::kOptionsReplace.Operation);
  }
  EXPECT_EQ(Read("OPTIONS.DAT/keep"), "kept");
  EXPECT_FALSE(fs::exists(Path("OPTIONS.TMP")));
}

}  // namespace
}  // namespace jb
