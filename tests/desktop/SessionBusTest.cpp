// Where the session bus is taken from: only a bus that is there, never one that would be started.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/SessionBus.h"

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

}  // namespace
}  // namespace jb
