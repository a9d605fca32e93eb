/*
 * Puts two steps around the system calls: Injected asks the installed hook whether the call is to
 * fail, and if not, Retried repeats the real one while signals interrupt it. An injected failure
 * looks to callers like a real one, -1 with errno set. The hook pointer is the only state shared
 * between calls.
 */
#include "base/SysCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace jb::sys {

namespace {

// Not owned: a hook must outlive its installation and any call that has already loaded it.
std::atomic<FaultHook*> installedHook{nullptr};

// True (with errno set) when the installed hook fails the call.
bool Injected(Call call, const char* path, int fd) {
  FaultHook* hook = installedHook.load(std::memory_order_acquire);
  if (hook == nullptr) {
    return false;
  }
  const int err = hook->Before(call, path, fd);
  if (err == 0) {
    return false;
  }
  // An injected EINTR reaches the caller, as Retried is never entered.
  errno = err;
  return true;
}

template <typename Operation>
auto Retried(Operation operation) {
  for (;;) {
    const auto result = operation();
    // errno counts only after a negative result; a read cut short after 40 of 100 bytes returns
    // 40.
    if (!(result < 0 && errno == EINTR)) {
      return result;
    }
  }
}

}  // namespace

FaultHook* SetFaultHook(FaultHook* hook) {
  return installedHook.exchange(hook, std::memory_order_acq_rel);
}

int Open(const char* path, int flags, mode_t mode) {
  if (Injected(Call::Open, path, -1)) {
    return -1;
  }
  return Retried([&] { return ::open(path, flags, mode); });
}

ssize_t Read(int fd, void* buffer, std::size_t size) {
  if (Injected(Call::Read, nullptr, fd)) {
    return -1;
  }
  return Retried([&] { return ::read(fd, buffer, size); });
}

ssize_t PRead(int fd, void* buffer, std::size_t size, off_t offset) {
  // Hooks see this as Call::Read, without the offset.
  if (Injected(Call::Read, nullptr, fd)) {
    return -1;
  }
  return Retried([&] { return ::pread(fd, buffer, size, offset); });
}

ssize_t Write(int fd, const void* data, std::size_t size) {
  if (Injected(Call::Write, nullptr, fd)) {
    return -1;
  }
  return Retried([&] { return ::write(fd, data, size); });
}

int Fsync(int fd) {
  if (Injected(Call::Fsync, nullptr, fd)) {
    return -1;
  }
  return Retried([&] { return ::fsync(fd); });
}

int Ftruncate(int fd, off_t length) {
  if (Injected(Call::Ftruncate, nullptr, fd)) {
    return -1;
  }
  return Retried([&] { return ::ftruncate(fd, length); });
}

int Fchmod(int fd, mode_t mode) {
  if (Injected(Call::Fchmod, nullptr, fd)) {
    return -1;
  }
  return Retried([&] { return ::fchmod(fd, mode); });
}

int Rename(const char* from, const char* to) {
  if (Injected(Call::Rename, to, -1)) {
    return -1;
  }
  return Retried([&] { return std::rename(from, to); });
}

int Close(int fd) {
  if (Injected(Call::Close, nullptr, fd)) {
    ::close(fd);  // the descriptor is gone after a failed close, as the kernel leaves it
    return -1;
  }
  // A second close could hit a descriptor another thread has just been given under the same
  // number.
  return ::close(fd);
}

}  // namespace jb::sys
