#pragma once
// What the fuzz targets share: reading their parameters from the front of an input, one working
// directory per process, the stop on a broken invariant, and a plain line splitter to compare the
// line reader with.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fakes/TempDir.h"

namespace jb::fuzz {

// Takes parameters from the front of an input; an input too short for them reads zeros, so that
// every input is a valid one.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), data == nullptr ? 0 : size) {}

  std::uint8_t Byte() {
    if (bytes_.empty()) {
      return 0;
    }
    const auto byte = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return byte;
  }
  std::int8_t Int8() { return static_cast<std::int8_t>(Byte()); }
  std::int16_t Int16() {
    const unsigned low = Byte();
    const unsigned high = Byte();
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
  }
  // Everything not taken yet.
  std::string_view Rest() const { return bytes_; }

 private:
  std::string_view bytes_;
};

// A directory for this process's files, made at the first use and removed at exit, so that no
// input pays for making one.
inline const test::TempDir& ProcessDir() {
  static const test::TempDir dir;
  return dir;
}

// The stop on a broken invariant: the fuzzer records the input, the replay test fails.
inline void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// The lines of a Windows text file by the reader's documented rule, written as plainly as
// possible: a Ctrl-Z ends the file, a CR, a CR LF or a lone LF ends a line, and a last line without
// a line end counts when it holds a character.
inline std::vector<std::string> ReferenceLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c != '\r' && c != '\n') {
      line += c;
      continue;
    }
    lines.push_back(line);
    line.clear();
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      ++i;
    }
  }
  if (!line.empty()) {
    lines.push_back(line);
  }
  return lines;
}

}  // namespace jb::fuzz
