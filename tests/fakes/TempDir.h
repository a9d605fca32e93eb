#pragma once
// A fresh directory for a test's files, removed with everything in it afterwards.

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace jb::test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "jb-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Writes bytes exactly as given into name.
  void Write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      throw std::runtime_error("cannot write test file " + File(name));
    }
  }

  std::string Read(std::string_view name) const { return ReadFile(File(name)); }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      throw std::runtime_error("cannot read test file " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The names in the directory, or in its folder sub, sorted: a test sees what was left behind.
  std::vector<std::string> Entries(std::string_view sub = {}) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Folder(sub)))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // An entry as it stands: what a change to it, or a new file in its place, would alter.
  struct EntryState {
    std::string content;  // of a regular file
    ino_t inode = 0;
    std::int64_t modified = 0;  // nanoseconds
    std::int64_t changed = 0;
    bool operator==(const EntryState&) const = default;
  };

  // Every entry of the directory, or of its folder sub, as it stands, to show that nothing in it
  // was touched.
  std::map<std::string, EntryState> Snapshot(std::string_view sub = {}) const {
    std::map<std::string, EntryState> entries;
    for (const auto& entry : std::filesystem::directory_iterator(Folder(sub))) {
      struct stat info {};
      if (::lstat(entry.path().c_str(), &info) != 0)
        throw std::runtime_error("cannot stat test file " + entry.path().string());
      EntryState state;
      if (S_ISREG(info.st_mode))
        state.content = ReadFile(entry.path().string());
      state.inode = info.st_ino;
      state.modified = info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec;
      state.changed = info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec;
      entries[entry.path().filename().string()] = state;
    }
    return entries;
  }

 private:
  std::string Folder(std::string_view sub) const { return sub.empty() ? path_ : File(sub); }

  std::string path_;
};

}  // namespace jb::test
