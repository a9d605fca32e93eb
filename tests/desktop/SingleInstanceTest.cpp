// One program per data directory: the place of the locks, the claim in this process, and tivola
// itself started twice as child processes, the way a desktop or a second click starts it.

#include "desktop/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/StartupProbes.h"
#include "tests/fakes/ChildProcess.h"
#include "tests/fakes/DeadProcess.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/FixedDate.h"
#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string Mode(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0)
    return "missing";
  char text[8];
  std::snprintf(text, sizeof text, "%04o", info.st_mode & 07777);
  return text;
}

// --- Where the locks live -------------------------------------------------------------------

TEST(LockDirectory, TheRuntimeDirectoryWhenItIsPrivateElseAFolderOfOursUnderTmp) {
  TempDir root;
  const std::string runtime = root.File("runtime");
  const std::string shared = root.File("shared");
  fs::create_directory(runtime);
  fs::create_directory(shared);
  ::chmod(runtime.c_str(), 0700);
  ::chmod(shared.c_str(), 0777);
  const uid_t me = ::geteuid();
  const std::string ours = root.File("jahresbote-" + std::to_string(me));

  struct Case {
    const char* name;
    std::optional<std::string> runtimeDir;
  };
  const std::vector<Case> cases = {
      {"unset", std::nullopt},        {"empty", ""},
      {"relative", "runtime"},        {"missing", root.File("gone")},
      {"writable by others", shared},
  };
  for (const Case& c : cases) {
    fs::remove_all(ours);
    const LockDirectory found =
        FindLockDirectory(c.runtimeDir ? c.runtimeDir->c_str() : nullptr, root.Path().c_str(), me);
    EXPECT_EQ(found.path, ours) << c.name;
    EXPECT_EQ(found.problem, "") << c.name;
    EXPECT_EQ(Mode(ours), "0700") << c.name;
  }

  const LockDirectory direct = FindLockDirectory(runtime.c_str(), root.Path().c_str(), me);
  EXPECT_EQ(direct.path, runtime);
  // A relative TMPDIR is no place either; the folder then lies under /tmp, which is not made here.
  fs::remove_all(ours);
  EXPECT_EQ(FindLockDirectory(runtime.c_str(), "relative", me).path, runtime);
  EXPECT_FALSE(fs::exists(ours));
}

TEST(LockDirectory, RefusesAFolderUnderTmpThatIsNotPrivatelyOurs) {
  TempDir root;
  const uid_t me = ::geteuid();
  const std::string ours = root.File("jahresbote-" + std::to_string(me));
  const std::string target = root.File("elsewhere");
  fs::create_directory(target);
  ::chmod(target.c_str(), 0700);

  struct Case {
    const char* name;
    std::function<bool()> plant;  // false: the case cannot be made here
  };
  const std::vector<Case> cases = {
      {"open to the group and others",
       [&] { return fs::create_directory(ours) && ::chmod(ours.c_str(), 0755) == 0; }},
      {"a link to a private folder", [&] { return ::symlink(target.c_str(), ours.c_str()) == 0; }},
      {"a regular file",
       [&] {
         std::ofstream(ours) << "x";
         return true;
       }},
      {"another user's",
       [&] {
         return fs::create_directory(ours) && ::chmod(ours.c_str(), 0700) == 0 &&
                ::chown(ours.c_str(), me + 1, static_cast<gid_t>(-1)) == 0;
       }},
  };
  for (const Case& c : cases) {
    fs::remove_all(ours);
    if (!c.plant()) {
      std::printf("skipped: %s (cannot be planted by this user)\n", c.name);
      continue;
    }
    const LockDirectory found = FindLockDirectory(nullptr, root.Path().c_str(), me);
    EXPECT_EQ(found.path, "") << c.name;
    EXPECT_NE(found.problem.find(ours), std::string::npos) << c.name << ": " << found.problem;
    // Without a place for the socket the directory's own lock still stands; the claim says why
    // a second start cannot bring the window to the front.
    const SingleInstance claim = SingleInstance::Claim(root.Path(), found);
    EXPECT_EQ(claim.GetRole(), SingleInstance::Role::First) << c.name;
    EXPECT_EQ(claim.ListenFd(), -1) << c.name;
    EXPECT_NE(claim.Problem().find(found.problem), std::string::npos) << c.name;
  }
}

// --- The claim, within this process ---------------------------------------------------------
// flock locks belong to an open file, so a second claim in the same process stands for a second
// start.

// The running copy's side of the requests, in this process: a thread that answers them as they
// come, as the copy's event loop does, and keeps them.
class Answering {
 public:
  explicit Answering(int listenFd) : listenFd_(listenFd), thread_(Answer()) {}

  // The requests answered so far, taken out. The thread is stopped for it, so that a request it
  // has answered is kept by then.
  std::vector<RaiseRequest> Take() {
    thread_.request_stop();
    thread_.join();
    std::vector<RaiseRequest> taken = std::exchange(requests_, {});
    thread_ = Answer();
    return taken;
  }

 private:
  std::jthread Answer() {
    return std::jthread([this](const std::stop_token& stop) {
      while (!stop.stop_requested()) {
        pollfd ready{listenFd_, POLLIN, 0};
        if (::poll(&ready, 1, 10) <= 0)
          continue;
        std::vector<RaiseRequest> got = AcceptRaiseRequests(listenFd_);
        requests_.insert(requests_.end(), got.begin(), got.end());
      }
    });
  }

  int listenFd_;
  std::vector<RaiseRequest> requests_;  // the thread's while it runs
  std::jthread thread_;
};

bool CanLock(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0)
    ::close(fd);
  return locked;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir))
    return names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Claims : public ::testing::Test {
 protected:
  Claims() {
    for (const char* name : {"data", "lock", "lock2", "tmp"})
      fs::create_directory(root.File(name));
    ::chmod(root.File("lock").c_str(), 0700);
    ::chmod(root.File("lock2").c_str(), 0700);
  }
  // The place of a start with XDG_RUNTIME_DIR at runtime (unset: nullptr) and TMPDIR at the
  // test's tmp folder.
  LockDirectory PlaceOf(const char* runtime) const {
    return FindLockDirectory(runtime != nullptr ? root.File(runtime).c_str() : nullptr,
                             root.File("tmp").c_str(), ::geteuid());
  }
  LockDirectory Place() const { return PlaceOf("lock"); }
  std::string Data() const { return root.File("data"); }
  std::string Shared() const { return root.File("tmp/jahresbote-" + std::to_string(::geteuid())); }
  // The name of the data directory's socket, and of its lock file where the directory cannot be
  // locked: its device and inode.
  std::string LockName() const {
    struct stat data;
    ::stat(Data().c_str(), &data);
    return "jahresbote-" + std::to_string(data.st_dev) + "-" + std::to_string(data.st_ino);
  }
  std::string LockPath() const { return root.File("lock/" + LockName() + ".lock"); }
  std::vector<std::string> LockFiles() const { return Names(root.File("lock")); }

  TempDir root;
};

TEST_F(Claims, ASecondClaimAsksTheFirstAndTheDirectoryIsFreeAgainAfterIt) {
  std::optional<SingleInstance> first = SingleInstance::Claim(Data(), Place());
  ASSERT_EQ(first->GetRole(), SingleInstance::Role::First) << first->Problem();
  ASSERT_GE(first->ListenFd(), 0);
  EXPECT_EQ(first->Problem(), "");
  const std::string name = LockName();
  {
    Answering answers(first->ListenFd());
    // The lock is the directory's own: nothing new in it, and beside it only the socket.
    EXPECT_EQ(Names(Data()), std::vector<std::string>{});
    EXPECT_FALSE(CanLock(Data()));
    EXPECT_EQ(LockFiles(), (std::vector<std::string>{name + ".sock"}));

    for (int i = 0; i < 2; ++i) {
      const SingleInstance second = SingleInstance::Claim(Data(), Place());
      EXPECT_EQ(second.GetRole(), SingleInstance::Role::Second);
      EXPECT_TRUE(second.Answered());
      EXPECT_EQ(second.ListenFd(), -1);
    }
    EXPECT_EQ(answers.Take().size(), 2u);

    // The same directory by another path is the same directory.
    fs::create_directory_symlink(Data(), root.File("link"));
    const SingleInstance byLink = SingleInstance::Claim(root.File("link"), Place());
    EXPECT_EQ(byLink.GetRole(), SingleInstance::Role::Second);
    EXPECT_TRUE(byLink.Answered());
    EXPECT_EQ(answers.Take().size(), 1u);
  }

  first.reset();
  EXPECT_EQ(LockFiles(), std::vector<std::string>{});
  EXPECT_EQ(Names(Shared()), std::vector<std::string>{});
  EXPECT_TRUE(CanLock(Data()));
  const SingleInstance next = SingleInstance::Claim(Data(), Place());
  EXPECT_EQ(next.GetRole(), SingleInstance::Role::First);
}

TEST_F(Claims, StartsOfEveryRuntimeDirectoryFindTheOneThatHoldsTheDirectory) {
  struct Case {
    const char* first;   // its XDG_RUNTIME_DIR, nullptr: unset
    const char* second;  // the same for the second start
  };
  const std::vector<Case> cases = {
      {"lock", "lock"}, {"lock", nullptr}, {"lock", "lock2"}, {nullptr, "lock"}, {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const std::string row = std::string(c.first != nullptr ? c.first : "unset") + " then " +
                            (c.second != nullptr ? c.second : "unset");
    std::optional<SingleInstance> first = SingleInstance::Claim(Data(), PlaceOf(c.first));
    ASSERT_EQ(first->GetRole(), SingleInstance::Role::First) << row << ": " << first->Problem();
    {
      Answering answers(first->ListenFd());
      const SingleInstance second = SingleInstance::Claim(Data(), PlaceOf(c.second), "tok-1");
      EXPECT_EQ(second.GetRole(), SingleInstance::Role::Second) << row;
      EXPECT_TRUE(second.Answered()) << row;
      const std::vector<RaiseRequest> requests = answers.Take();
      ASSERT_EQ(requests.size(), 1u) << row;
      EXPECT_EQ(requests[0].activationToken, "tok-1") << row;
    }
    first.reset();
    EXPECT_EQ(Names(Shared()), std::vector<std::string>{}) << row;
  }
}

TEST_F(Claims, TheRequestCarriesTheActivationTokenOfTheSecondStart) {
  const SingleInstance first = SingleInstance::Claim(Data(), Place());
  Answering answers(first.ListenFd());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"kwin-4711_x.y", "kwin-4711_x.y"},
      {"two words", ""},  // not a token: the request goes without one
      {"line\nbreak", ""},
      {std::string(300, 'x'), ""},
  };
  for (const auto& [given, expected] : cases) {
    const SingleInstance second = SingleInstance::Claim(Data(), Place(), given);
    ASSERT_EQ(second.GetRole(), SingleInstance::Role::Second);
    const std::vector<RaiseRequest> requests = answers.Take();
    ASSERT_EQ(requests.size(), 1u) << given;
    EXPECT_EQ(requests[0].activationToken, expected) << given;
  }
}

TEST_F(Claims, AnotherDirectoryIsClaimedBesideIt) {
  fs::create_directory(root.File("other"));
  const SingleInstance first = SingleInstance::Claim(Data(), Place());
  const SingleInstance other = SingleInstance::Claim(root.File("other"), Place());
  EXPECT_EQ(first.GetRole(), SingleInstance::Role::First);
  EXPECT_EQ(other.GetRole(), SingleInstance::Role::First);
  EXPECT_EQ(AcceptRaiseRequests(first.ListenFd()).size(), 0u);
  EXPECT_EQ(AcceptRaiseRequests(other.ListenFd()).size(), 0u);
}

TEST_F(Claims, ACopyThatHoldsTheLockWithoutListeningIsWaitedForAndTakenOverWhenItEnds) {
  // As a copy that is ending: its socket is gone, its lock not yet.
  const int holder = ::open(Data().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  std::thread ends([holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(holder);
  });
  const SingleInstance next = SingleInstance::Claim(Data(), Place());
  ends.join();
  EXPECT_EQ(next.GetRole(), SingleInstance::Role::First);
  EXPECT_GE(next.ListenFd(), 0);
}

TEST_F(Claims, ACopyThatHoldsTheLockAndNeverListensEndsTheSecondStartUnanswered) {
  const int holder = ::open(Data().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  const SingleInstance second = SingleInstance::Claim(Data(), Place());
  EXPECT_EQ(second.GetRole(), SingleInstance::Role::Second);
  EXPECT_FALSE(second.Answered());
  ::close(holder);
}

TEST_F(Claims, ACopyThatListensButDoesNotAnswerEndsTheSecondStartUnanswered) {
  // As a copy that is stopped or hangs: the connection is made, the answer never comes.
  const SingleInstance first = SingleInstance::Claim(Data(), Place());
  ASSERT_GE(first.ListenFd(), 0);
  const SingleInstance second = SingleInstance::Claim(Data(), Place());
  EXPECT_EQ(second.GetRole(), SingleInstance::Role::Second);
  EXPECT_FALSE(second.Answered());
  // The request waits for the copy all the same, should it come back.
  EXPECT_EQ(AcceptRaiseRequests(first.ListenFd()).size(), 1u);
}

// A file system that refuses a lock on the directory, as NFS may.
int RefuseLock(int, int) {
  errno = ENOLCK;
  return -1;
}

TEST_F(Claims, WhereTheDirectoryCannotBeLockedALockFileOfThePlaceStandsInAndSaysSo) {
  const SingleInstance first = SingleInstance::Claim(Data(), Place(), {}, RefuseLock);
  ASSERT_EQ(first.GetRole(), SingleInstance::Role::First) << first.Problem();
  EXPECT_NE(first.Problem().find(std::strerror(ENOLCK)), std::string::npos) << first.Problem();
  EXPECT_NE(first.Problem().find(LockPath()), std::string::npos) << first.Problem();
  const std::string name = LockName();
  EXPECT_EQ(LockFiles(), (std::vector<std::string>{name + ".lock", name + ".sock"}));
  EXPECT_EQ(Mode(LockPath()), "0600");
  // No link for other places, whose starts do not see this lock.
  EXPECT_EQ(Names(Shared()), std::vector<std::string>{});
  {
    Answering answers(first.ListenFd());
    const SingleInstance second = SingleInstance::Claim(Data(), Place(), {}, RefuseLock);
    EXPECT_EQ(second.GetRole(), SingleInstance::Role::Second);
    EXPECT_TRUE(second.Answered());
    EXPECT_EQ(answers.Take().size(), 1u);
  }

  // Without a place there is no lock at all.
  const LockDirectory none{{}, "nowhere", {}};
  const SingleInstance unguarded = SingleInstance::Claim(Data(), none, {}, RefuseLock);
  EXPECT_EQ(unguarded.GetRole(), SingleInstance::Role::Unguarded);
  EXPECT_NE(unguarded.Problem().find("nowhere"), std::string::npos) << unguarded.Problem();
}

TEST_F(Claims, ALockDirectoryTooLongForASocketAddressStillCarriesTheRequest) {
  std::string deep = root.File("lock");
  while (deep.size() < 160)
    deep += "/a-folder-with-a-long-name";
  fs::create_directories(deep);
  const LockDirectory place{deep, {}, {}};
  const SingleInstance first = SingleInstance::Claim(Data(), place);
  ASSERT_EQ(first.GetRole(), SingleInstance::Role::First);
  ASSERT_GE(first.ListenFd(), 0);
  Answering answers(first.ListenFd());
  const SingleInstance second = SingleInstance::Claim(Data(), place);
  EXPECT_EQ(second.GetRole(), SingleInstance::Role::Second);
  EXPECT_TRUE(second.Answered());
  EXPECT_EQ(answers.Take().size(), 1u);
}

// --- tivola twice --------------------------------------------------------------------------

using test::Child;
using test::ChildEnvironment;
using test::Environment;
using test::EventLine;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// Waits up to a minute (the sanitizer build on a busy machine) for done.
bool Eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class TwoStarts : public ::testing::Test {
 protected:
  TwoStarts() {
    for (const char* name : {"data", "data2", "runtime", "runtime2", "tmp"})
      fs::create_directory(root.File(name));
    ::chmod(root.File("runtime").c_str(), 0700);
    ::chmod(root.File("runtime2").c_str(), 0700);
    // An event on the day tivola's clock is fixed to, so that a start plays a melody and
    // announces it.
    const std::string events =
        EventLine(test::kFixedChildMonth, test::kFixedChildDay, "1970", "Geburtstag", "Anna");
    for (const char* dir : {"data", "data2"}) {
      std::ofstream(root.File(std::string(dir) + "/EREIGNIS.DAT"), std::ios::binary) << events;
    }
  }

  // tivola in dir; with toFirstPaint it ends after its first paint, as a copy that ran would.
  // extra sets variables, over those of the test's start; unset takes variables out.
  std::unique_ptr<Child> Start(const std::string& dir, const std::string& errors, bool toFirstPaint,
                               const Environment& extra = {},
                               const std::vector<std::string>& unset = {}) {
    Environment set{{"QT_QPA_PLATFORM", "offscreen"},
                    {"SDL_AUDIODRIVER", "dummy"},
                    {"XDG_RUNTIME_DIR", root.File("runtime")},
                    {"TMPDIR", root.File("tmp")},
                    {kReportRaiseVariable, "1"},
                    {kFailOnEarlyForkVariable, "1"}};
    if (toFirstPaint)
      set[kExitAfterFirstPaintVariable] = "1";
    for (const auto& [name, value] : extra)
      set[name] = value;
    std::vector<std::string> drop{"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY",
                                  "XDG_ACTIVATION_TOKEN", kExitAfterFirstPaintVariable};
    for (const std::string& name : unset) {
      set.erase(name);
      drop.push_back(name);
    }
    test::FixTheDate(set);
    auto child =
        std::make_unique<Child>(JB_TIVOLA, std::vector<std::string>{}, ChildEnvironment(set, drop),
                                root.File(dir), root.File(errors));
    EXPECT_TRUE(child->Started());
    return child;
  }

  // A running first copy in data, once it listens in socketDir and has written its announcement.
  std::unique_ptr<Child> StartFirst(const Environment& extra = {},
                                    const std::vector<std::string>& unset = {},
                                    const std::string& socketDir = "runtime") {
    auto first = Start("data", "first.txt", false, extra, unset);
    const bool up = Eventually([&] {
      bool listening = false;
      for (const std::string& name : Names(root.File(socketDir)))
        listening = listening || fs::path(name).extension() == ".sock";
      return listening && fs::exists(root.File("data/ANSAGE.TXT"));
    });
    EXPECT_TRUE(up) << ReadAll(root.File("first.txt"));
    return first;
  }

  TempDir root;
};

TEST_F(TwoStarts, TheSecondStartRaisesTheFirstAndEnds) {
  auto first = StartFirst();

  // Started by a Wayland desktop, which hands over the right to come to the front.
  auto second = Start("data", "second.txt", true, {{"XDG_ACTIVATION_TOKEN", "token-4711"}});
  EXPECT_EQ(second->Wait(std::chrono::seconds(30)), std::optional<int>(0));
  // It made no window and started nothing: not a word from Qt, and no fork.
  EXPECT_EQ(ReadAll(root.File("second.txt")), "");

  EXPECT_TRUE(Eventually([&] {
    return ReadAll(root.File("first.txt")).find(kRaisedMessage) != std::string::npos;
  })) << ReadAll(root.File("first.txt"));
  EXPECT_NE(ReadAll(root.File("first.txt"))
                .find(std::string(kRaisedMessage) + "jb::TReminderWindow  token token-4711\n"),
            std::string::npos)
      << ReadAll(root.File("first.txt"));
}

TEST_F(TwoStarts, TheSecondStartEndsWithoutTouchingAFile) {
  // The copy that holds the directory, here in this process: it writes nothing there, so whatever
  // changes is the second start's.
  const SingleInstance first = SingleInstance::Claim(
      root.File("data"),
      FindLockDirectory(root.File("runtime").c_str(), root.File("tmp").c_str(), ::geteuid()));
  ASSERT_EQ(first.GetRole(), SingleInstance::Role::First) << first.Problem();
  Answering answers(first.ListenFd());
  const auto before = root.Snapshot("data");

  auto second = Start("data", "second.txt", true, {{"XDG_ACTIVATION_TOKEN", "token-4711"}});
  EXPECT_EQ(second->Wait(std::chrono::seconds(30)), std::optional<int>(0));
  EXPECT_EQ(root.Snapshot("data"), before);
  EXPECT_EQ(ReadAll(root.File("second.txt")), "");
  const std::vector<RaiseRequest> requests = answers.Take();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].activationToken, "token-4711");
}

TEST_F(TwoStarts, OneCopyRunsWhateverTheRuntimeDirectoryOfEachStart) {
  // XDG_RUNTIME_DIR of a start: set as the desktop sets it, unset (cron, sudo) or another folder;
  // and the folder where a first copy so started listens.
  struct Runtime {
    Environment set;
    std::vector<std::string> unset;
    std::string socketDir;
  };
  const std::map<std::string, Runtime> environments = {
      {"set", {{}, {}, "runtime"}},
      {"unset", {{}, {"XDG_RUNTIME_DIR"}, "tmp/jahresbote-" + std::to_string(::geteuid())}},
      {"other", {{{"XDG_RUNTIME_DIR", root.File("runtime2")}}, {}, "runtime2"}},
  };
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"set", "set"},   {"set", "unset"},   {"set", "other"},
      {"unset", "set"}, {"other", "unset"}, {"unset", "other"},
  };
  for (const auto& [firstStart, secondStart] : rows) {
    const std::string row = firstStart + " then " + secondStart;
    fs::remove(root.File("data/ANSAGE.TXT"));
    const Runtime& firstRuntime = environments.at(firstStart);
    auto first = StartFirst(firstRuntime.set, firstRuntime.unset, firstRuntime.socketDir);

    const Runtime& secondRuntime = environments.at(secondStart);
    auto second = Start("data", "second.txt", true, secondRuntime.set, secondRuntime.unset);
    EXPECT_EQ(second->Wait(std::chrono::seconds(30)), std::optional<int>(0)) << row;
    // It asked the first and ran no window of its own.
    EXPECT_EQ(ReadAll(root.File("second.txt")), "") << row;
    EXPECT_TRUE(Eventually([&] {
      return ReadAll(root.File("first.txt")).find(kRaisedMessage) != std::string::npos;
    })) << row
        << ": " << ReadAll(root.File("first.txt"));
    EXPECT_EQ(Count(ReadAll(root.File("first.txt")), kRaisedMessage), 1) << row;
    first->Signal(SIGKILL);
  }
}

TEST_F(TwoStarts, AFirstCopyThatDoesNotAnswerIsReportedAndTheSecondEndsWithOne) {
  auto first = StartFirst();
  // Stopped, the first copy writes nothing in the meantime: whatever changes is the second's.
  first->Signal(SIGSTOP);
  const auto before = root.Snapshot("data");
  const std::string text = "Jahresbote läuft bereits im Datenverzeichnis " + root.File("data") +
                           ", antwortet aber nicht.";
  const std::string line = "tivola: " + text + "\n";
  const std::string box = std::string(kRaisedMessage) + "QMessageBox Jahresbote: " + text + "\n";

  struct Case {
    const char* name;
    std::vector<std::string> unset;
    bool box;
  };
  const std::vector<Case> cases = {
      // A start from the desktop has no terminal for the line: a box says it, painted.
      {"with a window system", {}, true},
      // One from cron or ssh has only the terminal, and starts no Qt.
      {"without one", {"QT_QPA_PLATFORM"}, false},
  };
  for (const Case& c : cases) {
    auto second = Start("data", "second.txt", true, {}, c.unset);
    EXPECT_EQ(second->Wait(std::chrono::seconds(60)), std::optional<int>(1)) << c.name;
    const std::string errors = ReadAll(root.File("second.txt"));
    EXPECT_TRUE(errors.starts_with(line)) << c.name << ": " << errors;
    if (c.box) {
      EXPECT_NE(errors.find(box), std::string::npos) << c.name << ": " << errors;
    } else {
      EXPECT_EQ(errors, line) << c.name;
    }
    EXPECT_EQ(root.Snapshot("data"), before) << c.name;
  }
  first->Signal(SIGCONT);
}

TEST_F(TwoStarts, AKilledFirstCopyLeavesNothingThatBlocks) {
  auto first = StartFirst();
  first->Signal(SIGKILL);
  fs::remove(root.File("data/ANSAGE.TXT"));

  auto next = Start("data", "next.txt", true);
  EXPECT_EQ(next->Wait(std::chrono::seconds(60)), std::optional<int>(0))
      << ReadAll(root.File("next.txt"));
  // It ran: its announcement is there.
  EXPECT_TRUE(fs::exists(root.File("data/ANSAGE.TXT")));
  EXPECT_EQ(ReadAll(root.File("next.txt")).find(kRaisedMessage), std::string::npos);
}

// A copy killed between writing a scratch file and renaming it over its file left the scratch
// file behind; the next start that holds the directory removes it, and no file of a process that
// still runs.
TEST_F(TwoStarts, TheStartRemovesTheScratchFilesOfKilledCopies) {
  const pid_t dead = test::DeadProcessId();
  const std::vector<std::string> gone = {test::ScratchName("EREIGNIS.DAT", dead),
                                         test::ScratchName("EREIGNIS.TMP", dead, 2),
                                         test::ScratchName("OPTIONS.DAT", dead)};
  const std::vector<std::string> kept = {test::ScratchName("EREIGNIS.DAT", ::getpid()),
                                         test::ScratchName("liste.txt", dead)};
  for (const auto& names : {gone, kept}) {
    for (const std::string& name : names)
      std::ofstream(root.File("data/" + name), std::ios::binary) << "halb";
  }
  auto next = Start("data", "next.txt", true);
  EXPECT_EQ(next->Wait(std::chrono::seconds(60)), std::optional<int>(0))
      << ReadAll(root.File("next.txt"));
  for (const std::string& name : gone)
    EXPECT_FALSE(fs::exists(root.File("data/" + name))) << name;
  for (const std::string& name : kept)
    EXPECT_TRUE(fs::exists(root.File("data/" + name))) << name;
}

TEST_F(TwoStarts, TwoDirectoriesRunSideBySide) {
  auto first = StartFirst();
  auto other = Start("data2", "other.txt", true);
  EXPECT_EQ(other->Wait(std::chrono::seconds(60)), std::optional<int>(0))
      << ReadAll(root.File("other.txt"));
  EXPECT_TRUE(fs::exists(root.File("data2/ANSAGE.TXT")));

  // A start in the first one's directory is the one request it gets.
  auto second = Start("data", "second.txt", true);
  EXPECT_EQ(second->Wait(std::chrono::seconds(30)), std::optional<int>(0));
  EXPECT_TRUE(Eventually(
      [&] { return ReadAll(root.File("first.txt")).find(kRaisedMessage) != std::string::npos; }));
  EXPECT_EQ(Count(ReadAll(root.File("first.txt")), kRaisedMessage), 1)
      << ReadAll(root.File("first.txt"));
}

}  // namespace
}  // namespace jb
