#pragma once
// Files that are no regular file, each made at a path the test names: what the program must
// neither wait on nor take for data where it expects a file of its own. A test picks the kinds it
// needs and keeps its own expectation for each.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace jb::test {

struct NotRegularFile {
  const char* name;
  void (*make)(const std::string& path);
};

namespace not_regular {

inline void LinkToDevice(const char* device, const std::string& path) {
  // A link to nothing would be followed and the file made: the device must be there.
  ASSERT_TRUE(std::filesystem::is_character_file(device)) << device;
  std::filesystem::create_symlink(device, path);
}

inline constexpr NotRegularFile kDirectory{
    "a directory", [](const std::string& path) { std::filesystem::create_directory(path); }};
// Nobody writes to it: an open for reading would wait for a writer, one for writing for a reader.
inline constexpr NotRegularFile kFifo{
    "a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }};
// Reads zeros for ever.
inline constexpr NotRegularFile kLinkToDevZero{
    "a link to /dev/zero", [](const std::string& path) { LinkToDevice("/dev/zero", path); }};
// Reads nothing and takes every write.
inline constexpr NotRegularFile kLinkToDevNull{
    "a link to /dev/null", [](const std::string& path) { LinkToDevice("/dev/null", path); }};
// Reads zeros and refuses every write as full.
inline constexpr NotRegularFile kLinkToDevFull{
    "a link to /dev/full", [](const std::string& path) { LinkToDevice("/dev/full", path); }};
// A loop: every open fails with too many levels of links.
inline constexpr NotRegularFile kLinkToItself{"a link to itself", [](const std::string& path) {
                                                std::filesystem::create_symlink(
                                                    std::filesystem::path(path).filename(), path);
                                              }};

}  // namespace not_regular
}  // namespace jb::test
