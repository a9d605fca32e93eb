// One program per data directory: the place of the locks, the claim in this process, and tivola
// itself started twice as child processes, the way a desktop or a second click starts it.

#include "desktop/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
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
    // Claiming without a place runs unguarded and says why.
    const SingleInstance claim = SingleInstance::Claim(root.Path(), found);
    EXPECT_EQ(claim.GetRole(), SingleInstance::Role::Unguarded) << c.name;
    EXPECT_EQ(claim.Problem(), found.problem) << c.name;
  }
}

// --- The claim, within this process ---------------------------------------------------------
// flock locks belong to an open file, so a second claim in the same process stands for a second
// start.

class Claims : public ::testing::Test {
 protected:
  Claims() {
    fs::create_directory(root.File("data"));
    fs::create_directory(root.File("lock"));
    ::chmod(root.File("lock").c_str(), 0700);
  }
  LockDirectory Place() const { return {root.File("lock"), {}}; }
  std::string Data() const { return root.File("data"); }
  // The name of the data directory's lock and socket: its device and inode.
  std::string LockName() const {
    struct stat data;
    ::stat(Data().c_str(), &data);
    return "jahresbote-" + std::to_string(data.st_dev) + "-" + std::to_string(data.st_ino);
  }
  std::string LockPath() const { return root.File("lock/" + LockName() + ".lock"); }
  std::vector<std::string> LockFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root.File("lock")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir root;
};

TEST_F(Claims, ASecondClaimAsksTheFirstAndTheDirectoryIsFreeAgainAfterIt) {
  std::optional<SingleInstance> first = SingleInstance::Claim(Data(), Place());
  ASSERT_EQ(first->GetRole(), SingleInstance::Role::First) << first->Problem();
  ASSERT_GE(first->ListenFd(), 0);
  EXPECT_EQ(AcceptRaiseRequests(first->ListenFd()).size(), 0u);

  const std::string name = LockName();
  EXPECT_EQ(LockFiles(), (std::vector<std::string>{name + ".lock", name + ".sock"}));
  EXPECT_EQ(Mode(root.File("lock/" + name + ".lock")), "0600");

  for (int i = 0; i < 2; ++i) {
    const SingleInstance second = SingleInstance::Claim(Data(), Place());
    EXPECT_EQ(second.GetRole(), SingleInstance::Role::Second);
    EXPECT_EQ(second.ListenFd(), -1);
  }
  EXPECT_EQ(AcceptRaiseRequests(first->ListenFd()).size(), 2u);
  EXPECT_EQ(AcceptRaiseRequests(first->ListenFd()).size(), 0u);

  // The same directory by another path is the same directory.
  fs::create_directory_symlink(Data(), root.File("link"));
  const SingleInstance byLink = SingleInstance::Claim(root.File("link"), Place());
  EXPECT_EQ(byLink.GetRole(), SingleInstance::Role::Second);
  EXPECT_EQ(AcceptRaiseRequests(first->ListenFd()).size(), 1u);

  first.reset();
  EXPECT_EQ(LockFiles(), (std::vector<std::string>{name + ".lock"}));
  const SingleInstance next = SingleInstance::Claim(Data(), Place());
  EXPECT_EQ(next.GetRole(), SingleInstance::Role::First);
}

TEST_F(Claims, TheRequestCarriesTheActivationTokenOfTheSecondStart) {
  const SingleInstance first = SingleInstance::Claim(Data(), Place());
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
    const std::vector<RaiseRequest> requests = AcceptRaiseRequests(first.ListenFd());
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
  const int holder = ::open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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

TEST_F(Claims, ACopyThatHoldsTheLockAndNeverListensStillEndsTheSecondStart) {
  const int holder = ::open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  const SingleInstance second = SingleInstance::Claim(Data(), Place());
  EXPECT_EQ(second.GetRole(), SingleInstance::Role::Second);
  ::close(holder);
}

TEST_F(Claims, ALockDirectoryTooLongForASocketAddressStillCarriesTheRequest) {
  std::string deep = root.File("lock");
  while (deep.size() < 160)
    deep += "/a-folder-with-a-long-name";
  fs::create_directories(deep);
  const LockDirectory place{deep, {}};
  const SingleInstance first = SingleInstance::Claim(Data(), place);
  ASSERT_EQ(first.GetRole(), SingleInstance::Role::First);
  ASSERT_GE(first.ListenFd(), 0);
  const SingleInstance second = SingleInstance::Claim(Data(), place);
  EXPECT_EQ(second.GetRole(), SingleInstance::Role::Second);
  EXPECT_EQ(AcceptRaiseRequests(first.ListenFd()).size(), 1u);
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
    for (const char* name : {"data", "data2", "runtime"})
      fs::create_directory(root.File(name));
    ::chmod(root.File("runtime").c_str(), 0700);
    // An event on the day tivola's clock is fixed to, so that a start plays a melody and
    // announces it.
    const std::string events =
        EventLine(test::kFixedChildMonth, test::kFixedChildDay, "1970", "Geburtstag", "Anna");
    for (const char* dir : {"data", "data2"}) {
      std::ofstream(root.File(std::string(dir) + "/EREIGNIS.DAT"), std::ios::binary) << events;
    }
  }

  // tivola in dir; with toFirstPaint it ends after its first paint, as a copy that ran would.
  std::unique_ptr<Child> Start(const std::string& dir, const std::string& errors, bool toFirstPaint,
                               const Environment& extra = {}) {
    Environment set{{"QT_QPA_PLATFORM", "offscreen"},
                    {"SDL_AUDIODRIVER", "dummy"},
                    {"XDG_RUNTIME_DIR", root.File("runtime")},
                    {kReportRaiseVariable, "1"},
                    {kFailOnEarlyForkVariable, "1"}};
    if (toFirstPaint)
      set[kExitAfterFirstPaintVariable] = "1";
    set.insert(extra.begin(), extra.end());
    test::FixTheDate(set);
    auto child = std::make_unique<Child>(
        JB_TIVOLA, std::vector<std::string>{},
        ChildEnvironment(set, {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY",
                               "XDG_ACTIVATION_TOKEN", kExitAfterFirstPaintVariable}),
        root.File(dir), root.File(errors));
    EXPECT_TRUE(child->Started());
    return child;
  }

  // A running first copy in data, once it listens and has written its announcement.
  std::unique_ptr<Child> StartFirst() {
    auto first = Start("data", "first.txt", false);
    const bool up = Eventually([&] {
      bool listening = false;
      for (const auto& entry : fs::directory_iterator(root.File("runtime")))
        listening = listening || entry.path().extension() == ".sock";
      return listening && fs::exists(root.File("data/ANSAGE.TXT"));
    });
    EXPECT_TRUE(up) << ReadAll(root.File("first.txt"));
    return first;
  }

  TempDir root;
};

TEST_F(TwoStarts, TheSecondStartRaisesTheFirstAndEndsWithoutTouchingAFile) {
  auto first = StartFirst();
  // Stopped, the first copy writes nothing in the meantime: whatever changes is the second's.
  first->Signal(SIGSTOP);
  const auto before = root.Snapshot("data");

  // Started by a Wayland desktop, which hands over the right to come to the front.
  auto second = Start("data", "second.txt", true, {{"XDG_ACTIVATION_TOKEN", "token-4711"}});
  EXPECT_EQ(second->Wait(std::chrono::seconds(30)), std::optional<int>(0));
  EXPECT_EQ(root.Snapshot("data"), before);
  // It made no window and started nothing: not a word from Qt, and no fork.
  EXPECT_EQ(ReadAll(root.File("second.txt")), "");

  first->Signal(SIGCONT);
  EXPECT_TRUE(Eventually([&] {
    return ReadAll(root.File("first.txt")).find(kRaisedMessage) != std::string::npos;
  })) << ReadAll(root.File("first.txt"));
  EXPECT_NE(ReadAll(root.File("first.txt"))
                .find(std::string(kRaisedMessage) + "jb::TReminderWindow  token token-4711\n"),
            std::string::npos)
      << ReadAll(root.File("first.txt"));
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
