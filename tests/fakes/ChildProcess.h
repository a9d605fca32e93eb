#pragma once
// Child processes for tests that run the program itself: an environment built from this process's
// own, and a child started with posix_spawn (no fork in the test process either), waited for with a
// timeout and killed when the test ends first.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace jb::test {

// The first executable named name in a folder of PATH (/usr/bin:/bin where PATH is unset), or
// nothing.
inline std::optional<std::string> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string dir = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    const std::string candidate = dir + "/" + name;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

using Environment = std::map<std::string, std::string>;

// This process's environment with the variables in set replaced and those in drop taken out.
inline Environment ChildEnvironment(const Environment& set, const std::vector<std::string>& drop) {
  Environment result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos)
      result[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const std::string& name : drop)
    result.erase(name);
  for (const auto& [name, value] : set)
    result[name] = value;
  return result;
}

// Strings and the array of pointers to them, ended by a null pointer, that exec and posix_spawn
// take for the arguments and the environment. Made before a fork, as the child may not allocate.
class ExecStrings {
 public:
  explicit ExecStrings(std::vector<std::string> strings) : strings_(std::move(strings)) {
    for (std::string& text : strings_)
      pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
  }
  // Program and args as the argument vector: the program's path is its first entry.
  static ExecStrings Arguments(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    return ExecStrings(std::move(all));
  }
  // env as NAME=value entries.
  static ExecStrings Environ(const Environment& env) {
    std::vector<std::string> entries;
    for (const auto& [name, value] : env)
      entries.push_back(name + "=" + value);
    return ExecStrings(std::move(entries));
  }
  // The pointers point into the strings, which neither a copy nor a move would keep.
  ExecStrings(const ExecStrings&) = delete;
  ExecStrings& operator=(const ExecStrings&) = delete;

  char** Pointers() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// A child process; the destructor ends it if it still runs.
class Child {
 public:
  // Starts program in dir with args and env; its standard error goes to errorFile. Descriptors
  // without close-on-exec stay open in it.
  Child(const std::string& program, const std::vector<std::string>& args, const Environment& env,
        const std::string& dir, const std::string& errorFile) {
    ExecStrings argv = ExecStrings::Arguments(program, args);
    ExecStrings envp = ExecStrings::Environ(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int error =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.Pointers(), envp.Pointers());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
      pid_ = -1;
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // Sends signal to the child and, unless it only stops or continues it, reaps it.
  void Signal(int signal) {
    if (pid_ <= 0)
      return;
    kill(pid_, signal);
    if (signal != SIGSTOP && signal != SIGCONT) {
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  // The exit code, or nothing when the child has not ended within timeout (it is killed) or was
  // ended by a signal.
  std::optional<int> Wait(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
      const pid_t ended = waitpid(pid_, &status, WNOHANG);
      if (ended == pid_)
        break;
      if (std::chrono::steady_clock::now() > deadline)
        return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    if (!WIFEXITED(status))
      return std::nullopt;
    return WEXITSTATUS(status);
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace jb::test
