// Where the session bus is taken from: only a bus that is there, never one that would be started;
// and the address the program sets for itself, which a real dbus-daemon must find its way by.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop/SessionBus.h"
#include "tests/fakes/ChildProcess.h"
#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

struct BusCase {
  const char* name;
  const char* address;     // DBUS_SESSION_BUS_ADDRESS; nullptr: unset
  const char* runtimeDir;  // XDG_RUNTIME_DIR; nullptr: unset
  std::optional<std::string> expected;
};

TEST(SessionBusAddress, OnlyABusThatIsThere) {
  const std::set<std::string> sockets = {"/run/user/1000/bus", "/tmp/my bus", "/tmp/b%s"};
  const auto isSocket = [&](const std::string& path) { return sockets.count(path) != 0; };
  const std::vector<BusCase> cases = {
      {"the runtime directory's bus", nullptr, "/run/user/1000", "unix:path=/run/user/1000/bus"},
      {"an empty address counts as unset", "", "/run/user/1000", "unix:path=/run/user/1000/bus"},
      {"no runtime directory", nullptr, nullptr, std::nullopt},
      {"an empty runtime directory", nullptr, "", std::nullopt},
      {"no bus in the runtime directory", nullptr, "/run/user/1001", std::nullopt},
      {"a socket that exists", "unix:path=/run/user/1000/bus", nullptr,
       "unix:path=/run/user/1000/bus"},
      {"a set address wins over the runtime directory", "unix:path=/tmp/nothing", "/run/user/1000",
       std::nullopt},
      {"escapes in the path", "unix:path=/tmp/my%20bus,guid=0123", nullptr,
       "unix:path=/tmp/my%20bus,guid=0123"},
      {"an escaped percent sign", "unix:path=/tmp/b%25s", nullptr, "unix:path=/tmp/b%25s"},
      {"a broken escape", "unix:path=/tmp/my%2", nullptr, std::nullopt},
      {"an abstract socket", "unix:abstract=/tmp/dbus-XYZ,guid=1", nullptr,
       "unix:abstract=/tmp/dbus-XYZ,guid=1"},
      {"TCP", "tcp:host=localhost,port=4711", nullptr, "tcp:host=localhost,port=4711"},
      {"the second entry is there", "unix:path=/tmp/nothing;unix:path=/run/user/1000/bus", nullptr,
       "unix:path=/tmp/nothing;unix:path=/run/user/1000/bus"},
      {"autolaunch would start a bus", "autolaunch:", "/run/user/1000", std::nullopt},
      {"autolaunch behind a socket that is there",
       "unix:path=/run/user/1000/bus;autolaunch:scope=*user", nullptr, std::nullopt},
      {"unixexec starts a program", "unixexec:path=/bin/dbus-bridge", nullptr, std::nullopt},
      {"an address to listen on", "unix:tmpdir=/tmp", nullptr, std::nullopt},
      {"no transport", "garbage", nullptr, std::nullopt},
  };
  for (const BusCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SessionBusAddress(c.address, c.runtimeDir, isSocket), c.expected);
  }
}

TEST(SessionBusAddress, TheRuntimeDirectoryIsEscapedInTheAddress) {
  const auto isSocket = [](const std::string& path) { return path == "/tmp/a b;c,d%/bus"; };
  EXPECT_EQ(SessionBusAddress(nullptr, "/tmp/a b;c,d%", isSocket),
            std::optional<std::string>("unix:path=/tmp/a%20b%3bc%2cd%25/bus"));
}

// The two variables the guard reads and writes, as they were before each case.
class BusGuard : public ::testing::Test {
 protected:
  BusGuard() {
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
    }
  }
  ~BusGuard() override {
    for (const auto& [name, value] : saved_)
      Set(name, value);
  }

  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  static std::optional<std::string> Get(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(BusGuard, AnUnsetAddressBecomesTheRuntimeDirectorysBusAndASetOneStays) {
  const std::string user = "unix:path=/run/user/" + std::to_string(::getuid()) + "/bus";
  struct Case {
    const char* name;
    std::optional<std::string> address;
    std::optional<std::string> runtimeDir;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"the runtime directory", std::nullopt, "/run/user/1000", "unix:path=/run/user/1000/bus"},
      {"no runtime directory", std::nullopt, std::nullopt, user},
      {"an empty runtime directory", std::nullopt, "", user},
      {"blank, comma, semicolon and percent sign", std::nullopt, "/tmp/a b,c;d%",
       "unix:path=/tmp/a%20b%2cc%3bd%25/bus"},
      {"a set address", "unix:path=/tmp/elsewhere", "/run/user/1000", "unix:path=/tmp/elsewhere"},
      {"an empty address stays as it is", "", "/run/user/1000", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set("DBUS_SESSION_BUS_ADDRESS", c.address);
    Set("XDG_RUNTIME_DIR", c.runtimeDir);
    KeepToTheSessionBusOfTheRuntimeDirectory();
    EXPECT_EQ(Get("DBUS_SESSION_BUS_ADDRESS"), std::optional<std::string>(c.expected));
  }
}

// Whether a client's connect to the unix socket at path is taken.
bool Connects(const std::string& path) {
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  if (path.size() >= sizeof where.sun_path)
    return false;
  std::memcpy(where.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
  ::close(fd);
  return connected;
}

// A runtime directory whose path holds a blank, a comma and a semicolon, the characters that
// separate a D-Bus address's parts: a dbus-daemon told to listen at the address the guard sets
// makes its socket at that directory's bus, where the program looks for it.
TEST_F(BusGuard, ADaemonAtTheSetAddressListensInTheRuntimeDirectory) {
  const std::optional<std::string> daemon = test::FindOnPath("dbus-daemon");
  ASSERT_TRUE(daemon) << "no dbus-daemon on the PATH (Debian package dbus-daemon)";
  test::TempDir root;
  const std::string runtime = root.File("run time,user;1000");
  std::filesystem::create_directory(runtime);
  Set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  Set("XDG_RUNTIME_DIR", runtime);
  KeepToTheSessionBusOfTheRuntimeDirectory();
  const std::optional<std::string> address = Get("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_TRUE(address);

  root.Write("bus.conf",
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig>\n"
             "  <type>session</type>\n"
             // Replaced by --address; the daemon wants one all the same.
             "  <listen>unix:tmpdir=/tmp</listen>\n"
             "  <auth>EXTERNAL</auth>\n"
             "  <policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/>"
             "</policy>\n"
             "</busconfig>\n");
  test::Child bus(*daemon,
                  {"--config-file=" + root.File("bus.conf"), "--nofork", "--address=" + *address},
                  test::ChildEnvironment({}, {}), root.Path(), root.File("dbus-daemon.log"));
  ASSERT_TRUE(bus.Started());
  // Until the daemon takes connections at the runtime directory's bus, or has given up.
  const std::string socket = runtime + "/bus";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Connects(socket) && bus.Started() && std::chrono::steady_clock::now() < deadline) {
    (void)bus.Wait(std::chrono::seconds(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(Connects(socket)) << "dbus-daemon: " << root.Read("dbus-daemon.log");
  // The program, reading the address back, finds the bus that is there.
  EXPECT_EQ(SessionBusAddress(), address);
}

}  // namespace
}  // namespace jb
