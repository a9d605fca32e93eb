#pragma once
// The process id of a process that ran and has ended, as a killed copy of the program leaves in
// the names of its scratch files; and those names.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "tests/fakes/ChildProcess.h"

namespace jb::test {

// A child that has ended and been reaped; its id names no process until the kernel hands it out
// again, which it does only after going round all the others.
inline pid_t DeadProcessId() {
  Child child("/bin/true", {}, ChildEnvironment({}, {}), "/", "/dev/null");
  EXPECT_TRUE(child.Started());
  const pid_t pid = child.Pid();
  EXPECT_EQ(child.Wait(std::chrono::seconds(30)), std::optional<int>(0));
  errno = 0;
  EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH) << "process " << pid << " still there";
  return pid;
}

// The name of a scratch file that replacing the file name left behind in process pid.
inline std::string ScratchName(std::string_view name, pid_t pid, int counter = 0) {
  return "." + std::string(name) + "." + std::to_string(pid) + "." + std::to_string(counter) +
         ".tmp";
}

}  // namespace jb::test
