#include "base/TextLineReader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

using namespace std::string_literals;

std::vector<std::string> ReadAll(const std::string& path, std::size_t bufferSize,
                                 std::size_t maxChars = 80) {
  TextLineReader reader(io_place::kEventRead, io_place::kEventClose, bufferSize);
  EXPECT_TRUE(reader.Open(path));
  std::vector<std::string> lines;
  std::string line(maxChars, '\0');
  while (!reader.AtEnd()) {
    line.resize(maxChars);
    line.resize(reader.ReadLine(line.data(), maxChars));
    lines.push_back(line);
  }
  reader.Close();
  return lines;
}

TEST(TextLineReader, SplitsLinesAndStopsAtCtrlZ) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string a120(120, 'a');
  const std::string a80(80, 'a');
  const std::vector<Case> cases = {
      {"CR LF", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"CR alone", "ab\rcd\r", {"ab", "cd"}},
      {"LF alone", "ab\ncd\n", {"ab", "cd"}},
      {"LF then CR is two ends", "ab\n\rcd", {"ab", "", "cd"}},
      {"CR CR LF", "ab\r\r\ncd", {"ab", "", "cd"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"last line without line end", "ab\r\ncd", {"ab", "cd"}},
      {"Ctrl-Z on a line of its own",
       "ab\r\n\x1A"
       "cd\r\n",
       {"ab"}},
      {"Ctrl-Z inside a line",
       "ab\x1A"
       "cd\r\nef",
       {"ab"}},
      {"Ctrl-Z after a CR", "ab\r\x1A\ncd", {"ab"}},
      {"Ctrl-Z first",
       "\x1A"
       "ab",
       {}},
      {"empty file", "", {}},
      {"a long line is cut, the next read whole", a120 + "\r\nnext\r\n", {a80, "next"}},
      {"a long line ended by LF", a120 + "\nnext", {a80, "next"}},
      {"exactly 80", a80 + "\r\n" + a80, {a80, a80}},
      {"NUL and high bytes are ordinary", "\xE4\0\xFF\t\r\n"s, {"\xE4\0\xFF\t"s}},
  };
  test::TempDir dir;
  // Small buffers put every line end and every Ctrl-Z on a buffer boundary somewhere.
  for (std::size_t bufferSize : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                 TextLineReader::kDefaultBufferSize}) {
    for (const auto& c : cases) {
      dir.Write("EREIGNIS.DAT", c.bytes);
      EXPECT_EQ(ReadAll(dir.File("EREIGNIS.DAT"), bufferSize), c.lines)
          << c.what << ", buffer " << bufferSize;
    }
  }
}

TEST(TextLineReader, StreamsAFileLargerThanItsBuffer) {
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; bytes.size() < 3 * TextLineReader::kDefaultBufferSize; ++i) {
    std::string line = "line " + std::to_string(i);
    line.resize(80, '.');
    expected.push_back(line);
    bytes += line + (i % 3 == 0 ? "\n" : "\r\n");
  }
  test::TempDir dir;
  dir.Write("EREIGNIS.DAT", bytes);
  EXPECT_EQ(ReadAll(dir.File("EREIGNIS.DAT"), TextLineReader::kDefaultBufferSize), expected);
  EXPECT_EQ(ReadAll(dir.File("EREIGNIS.DAT"), 81), expected);
}

TEST(TextLineReader, OpenFailsForMissingFilesAndDirectories) {
  test::TempDir dir;
  TextLineReader reader(io_place::kEventRead, io_place::kEventClose);
  errno = 0;
  EXPECT_FALSE(reader.Open(dir.File("EREIGNIS.DAT")));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(reader.Open(dir.Path()));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(reader.IsOpen());
}

TEST(TextLineReader, UseWithoutAnOpenFileIsFileNotOpen) {
  TextLineReader reader(io_place::kEventRead, io_place::kEventClose);
  char buffer[80];
  struct Case {
    const char* what;
    std::function<void()> run;
    IoPlace place;
  };
  const std::vector<Case> cases = {
      {"AtEnd", [&] { reader.AtEnd(); }, io_place::kEventRead},
      {"ReadLine", [&] { reader.ReadLine(buffer, sizeof buffer); }, io_place::kEventRead},
      {"Close", [&] { reader.Close(); }, io_place::kEventClose},
  };
  for (const auto& c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.what << " did not throw";
    } catch (const IoError& error) {
      EXPECT_EQ(error.Code(), IoCode::FileNotOpen) << c.what;
      EXPECT_EQ(error.Place(), c.place) << c.what;
    }
  }
}

}  // namespace
}  // namespace jb
