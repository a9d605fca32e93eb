#pragma once
// Files of any size that cost no disk: their first bytes written, the rest a hole of zeros, for
// the bound on the size of the files the program reads.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace jb::test {

// The bound the program sets on the files it reads: 256 MiB.
inline constexpr std::int64_t kFileBound = std::int64_t{256} * 1024 * 1024;
inline constexpr std::int64_t kFortyGigabytes = std::int64_t{40} * 1024 * 1024 * 1024;

// path becomes head followed by zeros up to size bytes.
inline void WriteSparse(const std::string& path, std::string_view head, std::int64_t size) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    if (!out) {
      throw std::runtime_error("cannot write test file " + path);
    }
  }
  if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0) {
    throw std::runtime_error("cannot size test file " + path);
  }
}

inline std::int64_t SizeOf(const std::string& path) {
  return static_cast<std::int64_t>(std::filesystem::file_size(path));
}

// The first count bytes of path, or all of it when it is shorter.
inline std::string HeadOf(const std::string& path, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace jb::test
