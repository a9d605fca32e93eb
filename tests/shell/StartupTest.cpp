// tivola itself, started from the build tree the way a desktop starts it, but with no session bus:
// nothing may fork before the first paint, on the offscreen platform and on X11 (a private Xvfb),
// where Qt loads more of its integrations. A fork at that time, while fontconfig works on a thread
// of its own, has left sanitizer builds hanging in the child.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "shell/StartupProbes.h"
#include "tests/fakes/ChildProcess.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/FixedDate.h"
#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

using test::Child;
using test::ChildEnvironment;
using test::Environment;
using test::EventLine;
using test::FindOnPath;

// A private X server for the X11 case; Name() is empty when none could be started.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& dir) {
    const std::optional<std::string> xvfb = FindOnPath("Xvfb");
    int fds[2];
    if (!xvfb || pipe(fds) != 0)
      return;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // Xvfb picks a free display and writes its number to the descriptor it is given.
    server_.emplace(*xvfb,
                    std::vector<std::string>{"-displayfd", std::to_string(fds[1]), "-screen", "0",
                                             "1280x800x24", "-nolisten", "tcp"},
                    ChildEnvironment({}, {}), dir, dir + "/xvfb.log");
    close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
      number.push_back(c);
    close(fds[0]);
    if (server_->Started() && !number.empty())
      name_ = ":" + number;
  }

  const std::string& Name() const { return name_; }

 private:
  std::optional<Child> server_;
  std::string name_;
};

struct StartCase {
  const char* name;
  const char* platform;
  bool needsDisplay;
};
void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.name;
}

class StartupTest : public ::testing::TestWithParam<StartCase> {
 protected:
  struct Outcome {
    std::optional<int> exitCode;  // none: hung or killed by a signal
    std::string errors;
  };

  void SetUp() override {
    if (GetParam().needsDisplay) {
      display_.emplace(dir.Path());
      if (display_->Name().empty())
        GTEST_SKIP() << "no Xvfb to start an X server with";
    }
    std::filesystem::create_directory(dir.File("runtime"));
    chmod(dir.File("runtime").c_str(), 0700);
    // An event on the day tivola's clock is fixed to, so that the start plays its melody as well.
    dir.Write("EREIGNIS.DAT", EventLine(test::kFixedChildMonth, test::kFixedChildDay, "1970",
                                        "Geburtstag", "Anna"));
  }

  // One start of tivola to its first paint; busAddress, where given, is the session bus's.
  Outcome Start(const std::optional<std::string>& busAddress) {
    Environment set{
        {"QT_QPA_PLATFORM", GetParam().platform}, {kExitAfterFirstPaintVariable, "1"},
        {kFailOnEarlyForkVariable, "1"},          {"SDL_AUDIODRIVER", "dummy"},
        {"XDG_RUNTIME_DIR", dir.File("runtime")},
    };
    if (display_) {
      set["DISPLAY"] = display_->Name();
      // libxkbcommon-x11 copies the keymap's names with strndup from buffers that are not
      // terminated, as strndup allows; the sanitizer build's strict string check reports that.
      if (const char* asan = std::getenv("ASAN_OPTIONS"))
        set["ASAN_OPTIONS"] = std::string(asan) + ":strict_string_checks=0";
    }
    if (busAddress)
      set["DBUS_SESSION_BUS_ADDRESS"] = *busAddress;
    test::FixTheDate(set);
    const Environment env =
        ChildEnvironment(set, {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"});
    Outcome outcome;
    {
      Child tivola(JB_TIVOLA, {}, env, dir.Path(), dir.File("stderr.txt"));
      if (!tivola.Started()) {
        ADD_FAILURE() << "could not start " << JB_TIVOLA;
        return outcome;
      }
      // Generous for the sanitizer build on a busy machine; a hang is what this looks for.
      outcome.exitCode = tivola.Wait(std::chrono::seconds(60));
    }
    std::ifstream in(dir.File("stderr.txt"));
    outcome.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return outcome;
  }

  test::TempDir dir;
  std::optional<VirtualDisplay> display_;
};

TEST_P(StartupTest, NothingForksBeforeTheFirstPaintWithoutASessionBus) {
  const Outcome outcome = Start(std::nullopt);
  EXPECT_EQ(outcome.exitCode, std::optional<int>(0)) << outcome.errors;
  EXPECT_EQ(outcome.errors.find(kEarlyForkMessage), std::string::npos) << outcome.errors;
  // It got as far as its announcement and ended after the paint, saving nothing.
  EXPECT_TRUE(std::filesystem::exists(dir.File("ANSAGE.TXT")));
  // On the day its clock was fixed to, with the event of that day.
  const std::string announcement = dir.Read("ANSAGE.TXT");
  EXPECT_NE(announcement.find("Sonntag, der 15te M\xE4rz 2026."), std::string::npos)
      << announcement;
  EXPECT_NE(announcement.find("Anna hat heute"), std::string::npos) << announcement;
  EXPECT_FALSE(std::filesystem::exists(dir.File("OPTIONS.DAT")));
}

// That the check catches a fork at all, on X11, where Qt uses the bus as the window shows.
class ForkCheckTest : public StartupTest {};

TEST_P(ForkCheckTest, AForkBeforeTheFirstPaintEndsTheStart) {
  // A bus address that makes libdbus fork dbus-launch at Qt's first use of the bus.
  const Outcome outcome = Start("autolaunch:");
  EXPECT_EQ(outcome.exitCode, std::optional<int>(kEarlyForkExitCode)) << outcome.errors;
  EXPECT_NE(outcome.errors.find(kEarlyForkMessage), std::string::npos) << outcome.errors;
}

INSTANTIATE_TEST_SUITE_P(Platforms, StartupTest,
                         ::testing::Values(StartCase{"Offscreen", "offscreen", false},
                                           StartCase{"X11", "xcb", true}),
                         [](const ::testing::TestParamInfo<StartCase>& param) {
                           return param.param.name;
                         });
INSTANTIATE_TEST_SUITE_P(Platforms, ForkCheckTest, ::testing::Values(StartCase{"X11", "xcb", true}),
                         [](const ::testing::TestParamInfo<StartCase>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace jb
