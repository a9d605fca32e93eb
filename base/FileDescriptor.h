#pragma once
// An open file descriptor owned by one object: closed when the owner goes, unless the owner took
// it back to close it itself and test the result.

#include <utility>

#include "base/SysCalls.h"

namespace jb {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Closes the descriptor held (a close error loses nothing of a file only read, and an owner that
  // wrote closes through Release) and holds fd instead.
  void Reset(int fd = -1) {
    if (fd_ >= 0) {
      sys::Close(fd_);
    }
    fd_ = fd;
  }
  // Hands the descriptor to the caller, who closes it.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

}  // namespace jb
