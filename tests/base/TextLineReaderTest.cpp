/*
 * Pins the rules by which bytes are cut into lines, for a file read through a buffer, for bytes in
 * memory and for SplitTextLines, which hands out views instead of copies. Tables of cases run
 * through several buffer sizes, because a line end, a Ctrl-Z or a start mark may fall across two
 * reads and must give the same lines. A reader is opened, may skip a start mark, is asked AtEnd
 * before each ReadLine and is closed at the end; the helpers below keep that order. The remaining
 * tests cover failures: a read error, paths that cannot be opened, and calls without an open file.
 */
#include "base/TextLineReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fakes/ExpectIoError.h"
#include "tests/fakes/FailingCalls.h"
#include "tests/fakes/NotRegularFiles.h"
#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

using namespace std::string_literals;
using test::ExpectIoError;

// Takes an opened reader, from wherever it stands to its end, and closes it, so the caller has to
// open it again before further use.
std::vector<std::string> ReadLines(TextLineReader& reader, std::size_t maxChars) {
  std::vector<std::string> lines;
  std::string line(maxChars, '\0');
  while (!reader.AtEnd()) {
    // The line before left the string at its own length, so it is brought back to full size before
    // ReadLine may write maxChars characters into it.
    line.resize(maxChars);
    line.resize(reader.ReadLine(line.data(), maxChars));
    lines.push_back(line);
  }
  reader.Close();
  return lines;
}

// A failed Open is noted but does not stop the helper; the AtEnd that follows then throws
// FileNotOpen.
std::vector<std::string> ReadAll(const std::string& path, std::size_t bufferSize,
                                 std::size_t maxChars = 80) {
  TextLineReader reader(io_place::kEventRead, io_place::kEventClose, bufferSize);
  EXPECT_TRUE(reader.Open(path));
  return ReadLines(reader, maxChars);
}

std::vector<std::string> ReadAllBytes(std::string_view bytes, std::size_t maxChars = 80) {
  TextLineReader reader(io_place::kEventRead, io_place::kEventClose);
  reader.OpenBytes(bytes);
  return ReadLines(reader, maxChars);
}

TEST(TextLineReader, SplitsLinesAndStopsAtCtrlZ) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string a120(120, 'a');
  const std::string a80(80, 'a');
  // CR LF is one line end, but LF CR is two, so "ab\n\rcd" has an empty line in the middle. Of a
  // line of 120 characters the first 80 are given and the other 40 are dropped, not handed out as
  // a line of their own. Where "cd" follows a Ctrl-Z the literal is split in two, because c and d
  // are hex digits and would be taken into the escape.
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
  // Bytes in memory follow the same rules.
  for (const auto& c : cases) {
    // A copy of its own, so that a read past the end shows under the sanitizer.
    const std::unique_ptr<char[]> bytes(new char[c.bytes.size()]);
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.get());
    // The array has no terminating NUL, so the size alone tells where the bytes end.
    EXPECT_EQ(ReadAllBytes({bytes.get(), c.bytes.size()}), c.lines) << c.what << ", in memory";
  }
}

// The lines whole, where they lie in the bytes, and where the lines end; the same lines as the
// reader gives with room for any line, for the rules' corner cases and a few thousand random files
// of line ends, Ctrl-Z and characters.
TEST(SplitTextLines, GivesTheReadersLinesWholeWhereTheyLie) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
    // The offset at which reading stops: that of the first Ctrl-Z, otherwise the size. For
    // "ab\r\x1A\ncd" it is 3, the two letters and the CR.
    std::size_t end;
  };
  const std::string a120(120, 'a');
  std::vector<Case> cases = {
      {"CR LF", "ab\r\ncd\r\n", {"ab", "cd"}, 8},
      {"CR alone", "ab\rcd\r", {"ab", "cd"}, 6},
      {"LF then CR is two ends", "ab\n\rcd", {"ab", "", "cd"}, 6},
      {"CR CR LF", "ab\r\r\ncd", {"ab", "", "cd"}, 7},
      {"empty lines", "\r\n\r\n", {"", ""}, 4},
      {"Ctrl-Z on a line of its own",
       "ab\r\n\x1A"
       "cd\r\n",
       {"ab"},
       4},
      {"Ctrl-Z inside a line",
       "ab\x1A"
       "cd\r\nef",
       {"ab"},
       2},
      {"Ctrl-Z after a CR", "ab\r\x1A\ncd", {"ab"}, 3},
      {"Ctrl-Z first",
       "\x1A"
       "ab",
       {},
       0},
      {"empty file", "", {}, 0},
      {"a long line whole", a120 + "\r\nnext", {a120, "next"}, 126},
      {"NUL, tab and high bytes are ordinary", "\xE4\0\xFF\t\r\n"s, {"\xE4\0\xFF\t"s}, 6},
  };
  // The fixed seed gives the same files on each run, so a failing one can be had again.
  std::mt19937 random(1);
  const char alphabet[] = {'a', '\r', '\n', '\x1A', '\t'};
  for (int i = 0; i < 3000; ++i) {
    // Lengths run from 0 to 11, short enough that line ends often meet each other and the end of
    // the file.
    std::string bytes(random() % 12, 'a');
    for (char& c : bytes) {
      c = alphabet[random() % (i % 2 == 0 ? 3 : 5)];  // every other file without a Ctrl-Z
    }
    const std::size_t ctrlZ = bytes.find('\x1A');
    // The lines are left empty here and taken from the reader further down; the end is worked out
    // independently of both functions.
    cases.push_back({"random", bytes, {}, ctrlZ == std::string::npos ? bytes.size() : ctrlZ});
  }
  for (Case& c : cases) {
    // No line can be longer than the whole file, so with this limit the reader cuts nothing and
    // its lines can be compared with the whole ones.
    const std::vector<std::string> read = ReadAllBytes(c.bytes, c.bytes.size());
    if (std::string_view(c.what) == "random") {
      c.lines = read;
    }
    std::vector<std::string> lines;
    const std::size_t end = SplitTextLines(c.bytes, [&](std::string_view line) {
      // Subtracting the pointers is valid only because the view points into c.bytes itself; a line
      // copied elsewhere would break the rule tested here.
      const auto at = static_cast<std::size_t>(line.data() - c.bytes.data());
      EXPECT_LE(at + line.size(), c.bytes.size()) << c.what;
      lines.emplace_back(line);
    });
    EXPECT_EQ(lines, c.lines) << c.what << ": " << testing::PrintToString(c.bytes);
    EXPECT_EQ(lines, read) << c.what << ": " << testing::PrintToString(c.bytes);
    EXPECT_EQ(end, c.end) << c.what << ": " << testing::PrintToString(c.bytes);
  }
}

// The control flag of each line: a byte below 32 among the characters copied.
TEST(TextLineReader, TellsWhichLinesHoldControlCharactersInTheCopiedPart) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<bool> control;
  };
  const std::string a80(80, 'a');
  // The limit is 80 characters: 79 letters and \x01 set the flag, while a tab after 80 letters is
  // not copied and leaves it clear. 0x80 and 0xFF must count as unsigned, since as signed
  // characters they would be below 32. In "abcdef\r\n\t" the tab is the ninth byte, right behind
  // the first line's end, and may mark only the second line.
  const std::vector<Case> cases = {
      {"plain lines and their ends", "ab\r\ncd\ref\n\r\ngh", {false, false, false, false, false}},
      {"a tab", "a\tb\r\ncd\r\n", {true, false}},
      {"NUL and escape", "\0x\r\nx\x1B\r\n"s, {true, true}},
      {"the last copied character", a80.substr(1) + "\x01\r\n", {true}},
      {"behind the copied part", a80 + "\t\r\nok\r\n", {false, false}},
      {"before a Ctrl-Z", "ab\x7F\x80\xFF\r\nc\x1F\x1A", {false, true}},
      {"in the word after the line end", "abcdef\r\n\t", {false, true}},
  };
  test::TempDir dir;
  for (std::size_t bufferSize :
       {std::size_t{1}, std::size_t{5}, std::size_t{9}, TextLineReader::kDefaultBufferSize}) {
    for (const auto& c : cases) {
      dir.Write("EREIGNIS.DAT", c.bytes);
      TextLineReader reader(io_place::kEventRead, io_place::kEventClose, bufferSize);
      ASSERT_TRUE(reader.Open(dir.File("EREIGNIS.DAT")));
      std::vector<bool> flags;
      // Holds exactly the 80 characters of the limit, with no room for a terminator.
      char line[80];
      while (!reader.AtEnd()) {
        bool control = !flags.empty() && flags.back();  // a stale value must be overwritten
        reader.ReadLine(line, sizeof line, control);
        flags.push_back(control);
      }
      reader.Close();
      EXPECT_EQ(flags, c.control) << c.what << ", buffer " << bufferSize;
    }
  }
}

// The start skipped only where the file begins with all of it, in a buffer of any size and in
// bytes in memory; what follows reads as lines by the usual rules.
TEST(TextLineReader, SkipsTheStartOnlyWhereTheFileBeginsWithIt) {
  const std::string mark = "\xEF\xBB\xBF";
  struct Case {
    const char* what;
    std::string bytes;
    bool skipped;
    std::vector<std::string> lines;
  };
  // A partial match must lose nothing: with "\xEF\xBBxy" two bytes fit and the third does not, so
  // all four come back as text. Buffers of 1 and 2 bytes cannot hold the whole mark at once, which
  // makes this the hard case. Where the mark stands twice, one is skipped and the other belongs to
  // the line.
  const std::vector<Case> cases = {
      {"before a line", mark + "xy\r\nzz", true, {"xy", "zz"}},
      {"alone", mark, true, {}},
      {"before a line end", mark + "\r\n", true, {""}},
      {"before a Ctrl-Z", mark + "\x1Axy", true, {}},
      {"twice", mark + mark + "xy", true, {mark + "xy"}},
      {"only half of it", "\xEF\xBBxy", false, {"\xEF\xBBxy"}},
      {"cut by the end of the file", "\xEF\xBB", false, {"\xEF\xBB"}},
      {"on the second line", "xy\r\n" + mark + "zz", false, {"xy", mark + "zz"}},
      {"an empty file", "", false, {}},
  };
  test::TempDir dir;
  for (std::size_t bufferSize : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5},
                                 TextLineReader::kDefaultBufferSize}) {
    for (const auto& c : cases) {
      dir.Write("EREIGNIS.DAT", c.bytes);
      TextLineReader reader(io_place::kEventRead, io_place::kEventClose, bufferSize);
      ASSERT_TRUE(reader.Open(dir.File("EREIGNIS.DAT")));
      // Asked before the first line is read, as the mark counts only at the very start.
      EXPECT_EQ(reader.SkipStart(mark), c.skipped) << c.what << ", buffer " << bufferSize;
      EXPECT_EQ(ReadLines(reader, 80), c.lines) << c.what << ", buffer " << bufferSize;
    }
  }
  for (const auto& c : cases) {
    TextLineReader reader(io_place::kEventRead, io_place::kEventClose);
    reader.OpenBytes(c.bytes);
    EXPECT_EQ(reader.SkipStart(mark), c.skipped) << c.what << ", in memory";
    EXPECT_EQ(ReadLines(reader, 80), c.lines) << c.what << ", in memory";
  }
}

TEST(TextLineReader, AReadFailureWhileLookingForTheStartIsAReadError) {
  test::TempDir dir;
  dir.Write("EREIGNIS.DAT", "ab\r\n");
  TextLineReader reader(io_place::kEventRead, io_place::kEventClose);
  ASSERT_TRUE(reader.Open(dir.File("EREIGNIS.DAT")));
  // Set up after Open, so that the failure meets the read made by SkipStart. It has to come out as
  // an exception, because a plain false would pass for a file without the mark.
  test::FailingCalls failing(sys::Call::Read, 1, EIO);
  try {
    reader.SkipStart("\xEF\xBB\xBF");
    ADD_FAILURE() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(error.Code(), IoCode::ReadError);
    EXPECT_EQ(error.Place(), io_place::kEventRead);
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

TEST(TextLineReader, OpenFailsForMissingFilesAndAnythingButARegularFile) {
  using namespace test::not_regular;
  struct Case {
    test::NotRegularFile kind;
    int err;
  };
  // The reason for a refusal is handed on in errno, so the caller can tell a missing file from one
  // of the wrong kind.
  const std::vector<Case> cases = {
      {{"no file at all", [](const std::string&) {}}, ENOENT},
      {kDirectory, EISDIR},
      {kFifo, EACCES},  // without waiting for a writer
      {kLinkToDevZero, EACCES},
  };
  test::TempDir dir;
  const std::string path = dir.File("EREIGNIS.DAT");
  TextLineReader reader(io_place::kEventRead, io_place::kEventClose);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.name);
    // Clears what the case before made; for a symbolic link this removes the link and not its
    // target.
    std::filesystem::remove_all(path);
    c.kind.make(path);
    // Making the file may leave a value in errno, which could otherwise pass for the one Open has
    // to set.
    errno = 0;
    EXPECT_FALSE(reader.Open(path));
    EXPECT_EQ(errno, c.err);
    EXPECT_FALSE(reader.IsOpen());
  }
}

TEST(TextLineReader, BytesInMemoryNeedNoSystemCallAndReplaceAnOpenFile) {
  test::TempDir dir;
  dir.Write("EREIGNIS.DAT", "from the file\r\n");
  TextLineReader reader(io_place::kEventRead, io_place::kEventClose);
  ASSERT_TRUE(reader.Open(dir.File("EREIGNIS.DAT")));
  // Made after Open, so that opening the file is not among the recorded calls.
  test::FailingCalls recorder;
  reader.OpenBytes("first\r\nsecond");
  EXPECT_TRUE(reader.IsOpen());
  EXPECT_EQ(ReadLines(reader, 80), (std::vector<std::string>{"first", "second"}));
  EXPECT_FALSE(reader.IsOpen());
  // Only the file given up is closed; the bytes are read without a call.
  const std::vector<test::FailingCalls::Record> calls = recorder.Calls();
  // Stops the test on any other count, since the next line takes the first element.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].call, sys::Call::Close);
}

TEST(TextLineReader, UseWithoutAnOpenFileIsFileNotOpen) {
  TextLineReader reader(io_place::kEventRead, io_place::kEventClose);
  char buffer[80];
  struct Case {
    const char* what;
    std::function<void()> run;
    IoPlace place;
  };
  // The reader is given two places when it is made: reading and asking for the end report the
  // first, closing reports the second.
  const std::vector<Case> cases = {
      {"AtEnd", [&] { reader.AtEnd(); }, io_place::kEventRead},
      {"ReadLine", [&] { reader.ReadLine(buffer, sizeof buffer); }, io_place::kEventRead},
      {"Close", [&] { reader.Close(); }, io_place::kEventClose},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectIoError(c.run, IoCode::FileNotOpen, c.place);
  }
}

}  // namespace
}  // namespace jb
