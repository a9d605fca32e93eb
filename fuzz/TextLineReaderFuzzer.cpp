// TextLineReader at small buffer sizes, so that line ends and Ctrl-Z fall on every buffer
// boundary, against a plain splitter of the same rule. The first byte chooses the buffer size
// (1 to 16), the second the number of characters kept of a line; the rest is the file. The lines
// split in memory, whole, are checked against the same splitter.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/IoError.h"
#include "base/TextLineReader.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::vector<std::string> ReadLines(const std::string& path, std::size_t bufferSize,
                                   std::size_t maxChars) {
  jb::TextLineReader reader(jb::io_place::kEventRead, jb::io_place::kEventClose, bufferSize);
  jb::fuzz::Require(reader.Open(path), "the file opens");
  // Exactly maxChars long, so that the sanitizers see any write past the limit.
  const auto out = std::make_unique<char[]>(maxChars);
  std::vector<std::string> lines;
  while (!reader.AtEnd()) {
    jb::fuzz::Require(!reader.AtEnd(), "AtEnd does not move the reader");
    const std::size_t read = reader.ReadLine(out.get(), maxChars);
    jb::fuzz::Require(read <= maxChars, "a line is cut at maxChars");
    lines.emplace_back(out.get(), read);
  }
  jb::fuzz::Require(reader.AtEnd(), "the end stays the end");
  reader.Close();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  jb::fuzz::ByteReader in(data, size);
  const std::size_t bufferSize = 1 + in.Byte() % 16;
  const std::size_t maxChars = in.Byte();
  const std::string bytes(in.Rest());

  const auto& dir = jb::fuzz::ProcessDir();
  dir.Write("EREIGNIS.DAT", bytes);
  const std::string path = dir.File("EREIGNIS.DAT");

  // With room for any line, the lines are the input before its first Ctrl-Z, split at the line
  // ends and without them.
  const std::vector<std::string> expected = jb::fuzz::ReferenceLines(bytes);
  jb::fuzz::Require(ReadLines(path, bufferSize, bytes.size()) == expected,
                    "whole lines as the reference splits them");

  // The same lines split in memory, each where it lies, ending where the first Ctrl-Z stands.
  std::vector<std::string> split;
  const std::size_t end = jb::SplitTextLines(bytes, [&](std::string_view line) {
    jb::fuzz::Require(
        line.data() >= bytes.data() && line.data() + line.size() <= bytes.data() + bytes.size(),
        "a line lies within the bytes");
    split.emplace_back(line);
  });
  jb::fuzz::Require(split == expected, "split lines as the reference splits them");
  jb::fuzz::Require(end == std::min(bytes.find('\x1A'), bytes.size()),
                    "the lines end at the first Ctrl-Z");

  // With less room, each line is cut and the rest of it skipped with its line end.
  std::vector<std::string> cut = expected;
  for (auto& line : cut) {
    line.resize(std::min(line.size(), maxChars));
  }
  jb::fuzz::Require(ReadLines(path, bufferSize, maxChars) == cut,
                    "lines cut at maxChars as the reference splits them");
  return 0;
}
