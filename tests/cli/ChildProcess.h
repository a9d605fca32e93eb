#pragma once
// Runs a program as a child process, as a shell would: in a working directory of its own, with
// changes to this process's environment, standard input from /dev/null, and standard output and
// error captured (or standard output sent to a file, such as /dev/full).

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/fakes/ChildProcess.h"

namespace jb::test {

struct ChildResult {
  int status = -1;  // the exit status; -1 when the child did not exit normally
  std::string out;
  std::string err;
};

struct ChildOptions {
  std::string cwd;
  // Variables to set, or to unset where the value is nullopt; the rest is inherited.
  std::map<std::string, std::optional<std::string>> env;
  std::optional<std::string> stdoutPath;
};

inline ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                            const ChildOptions& options) {
  Environment set;
  std::vector<std::string> drop;
  for (const auto& [name, value] : options.env) {
    if (value) {
      set[name] = *value;
    } else {
      drop.push_back(name);
    }
  }
  ExecStrings envp = ExecStrings::Environ(ChildEnvironment(set, drop));
  ExecStrings argv = ExecStrings::Arguments(program, args);

  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = ::fork();
  if (child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    const int in = ::open("/dev/null", O_RDONLY);
    const int stdoutFd =
        options.stdoutPath ? ::open(options.stdoutPath->c_str(), O_WRONLY) : out[1];
    if (in < 0 || stdoutFd < 0 || ::dup2(in, 0) < 0 || ::dup2(stdoutFd, 1) < 0 ||
        ::dup2(err[1], 2) < 0 || (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0)) {
      ::_exit(127);
    }
    ::execve(program.c_str(), argv.Pointers(), envp.Pointers());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);

  ChildResult result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace jb::test
