#pragma once
// The system calls through which the program opens, reads, writes, flushes and replaces its files.
// Every file operation of the program goes through these, so that a test can make any one of them
// fail as the disk or the kernel would, underneath the real readers and writers. Interrupted calls
// are retried here, so callers see only real failures.

#include <sys/types.h>

#include <cstddef>

namespace jb::sys {

enum class Call { Open, Read, Write, Fsync, Ftruncate, Fchmod, Rename, Close };

// Decides, before each call, whether it fails: 0 lets it run, any other value is the errno it
// fails with. path is the file named by Open (the target for Rename); fd the descriptor the
// other calls work on (-1 for Open and Rename).
class FaultHook {
 public:
  virtual ~FaultHook() = default;
  virtual int Before(Call call, const char* path, int fd) = 0;
};

// Installs hook for every later call (nullptr: none); returns the one it replaces. Tests only.
FaultHook* SetFaultHook(FaultHook* hook);

int Open(const char* path, int flags, mode_t mode = 0);
ssize_t Read(int fd, void* buffer, std::size_t size);
ssize_t PRead(int fd, void* buffer, std::size_t size, off_t offset);
ssize_t Write(int fd, const void* data, std::size_t size);
int Fsync(int fd);
int Ftruncate(int fd, off_t length);
int Fchmod(int fd, mode_t mode);
int Rename(const char* from, const char* to);
// Not retried on EINTR: on Linux the descriptor is gone either way.
int Close(int fd);

}  // namespace jb::sys
