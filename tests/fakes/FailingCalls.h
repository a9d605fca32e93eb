#pragma once
// Failures injected underneath the real readers and writers, through the system-call seam of the
// base library: the Nth call of one kind fails with a chosen errno, optionally only on files whose
// name contains a given text. Installed for the lifetime of the object; installed over another
// one, it passes the calls it lets run on to that one, so that two rules can hold at once (no
// scratch file can be created, and the Nth write fails).

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/IoError.h"
#include "base/SysCalls.h"

namespace jb::test {

// The call's name, for the trace of a fault table.
inline const char* CallName(sys::Call call) {
  switch (call) {
    case sys::Call::Open:
      return "open";
    case sys::Call::Read:
      return "read";
    case sys::Call::Write:
      return "write";
    case sys::Call::Fsync:
      return "flush";
    case sys::Call::Ftruncate:
      return "truncate";
    case sys::Call::Fchmod:
      return "mode";
    case sys::Call::Rename:
      return "rename";
    case sys::Call::Close:
      return "close";
  }
  return "?";
}

class FailingCalls : public sys::FaultHook {
 public:
  // Fails the nth (1 = first) call of kind call on a file whose path contains nameContains (any
  // file when empty) with err. n = 0 fails every such call.
  FailingCalls(sys::Call call, int n, int err, std::string nameContains = {})
      : call_(call), n_(n), err_(err), name_(std::move(nameContains)) {
    previous_ = sys::SetFaultHook(this);
  }
  // Only records the calls.
  FailingCalls() : FailingCalls(sys::Call::Open, -1, 0) {}
  ~FailingCalls() override { sys::SetFaultHook(previous_); }
  FailingCalls(const FailingCalls&) = delete;
  FailingCalls& operator=(const FailingCalls&) = delete;

  int Before(sys::Call call, const char* path, int fd) override {
    std::lock_guard lock(mutex_);
    std::string file = path != nullptr ? path : Named(fd);
    calls_.push_back({call, file});
    if (call == call_ && Matches(file)) {
      ++seen_;
      if (n_ == 0 || seen_ == n_) {
        ++failed_;
        return err_;
      }
    }
    return previous_ != nullptr ? previous_->Before(call, path, fd) : 0;
  }

  struct Record {
    sys::Call call;
    std::string file;
  };
  int Failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
  }
  // How many calls of the kind to fail, on matching files, were seen.
  int Seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::vector<Record> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  bool Matches(const std::string& file) const {
    return name_.empty() || file.find(name_) != std::string::npos;
  }
  std::string Named(int fd) const {
    if (fd < 0) {
      return {};
    }
    // The descriptor's file, as the kernel names it.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
  }

  sys::Call call_;
  int n_;
  int err_;
  std::string name_;
  sys::FaultHook* previous_ = nullptr;
  int seen_ = 0;
  int failed_ = 0;
  mutable std::mutex mutex_;
  std::vector<Record> calls_;
};

// Runs action once for each of calls without a failure and then with that call failing on files
// whose path contains nameContains, at every number the run without failure reached, once with
// ENOSPC and once with EIO; prepare runs before each run. check gets what each run threw: clean
// is true for the run without failure. The calls that the runs without failure reached.
inline std::vector<sys::Call> ForEveryFailure(
    std::initializer_list<sys::Call> calls, const std::string& nameContains,
    const std::function<void()>& prepare, const std::function<void()>& action,
    const std::function<void(const std::optional<IoError>& error, bool clean)>& check) {
  auto run = [&](sys::Call call, int n, int err) {
    prepare();
    std::optional<IoError> error;
    FailingCalls failing(call, n, err, nameContains);
    try {
      action();
    } catch (const IoError& e) {
      error = e;
    }
    return std::pair{error, failing.Seen()};
  };
  std::vector<sys::Call> reached;
  for (const sys::Call call : calls) {
    const auto [clean, seen] = run(call, -1, 0);
    check(clean, true);
    if (seen > 0) {
      reached.push_back(call);
    }
    for (const int err : {ENOSPC, EIO}) {
      for (int n = 1; n <= seen; ++n) {
        SCOPED_TRACE(std::string(CallName(call)) + " number " + std::to_string(n) + ", errno " +
                     std::to_string(err));
        check(run(call, n, err).first, false);
      }
    }
  }
  return reached;
}

}  // namespace jb::test
