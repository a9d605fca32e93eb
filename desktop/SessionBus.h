#pragma once
// Where the desktop's session bus is, found without ever starting one: libdbus, given no address
// or an "autolaunch:" one, forks dbus-launch to start a bus, and a fork while another thread holds
// a lock can leave the child waiting for ever.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace jb {

// The D-Bus address to reach the session bus by, or nothing where no bus is there. address is
// DBUS_SESSION_BUS_ADDRESS and runtimeDir XDG_RUNTIME_DIR (nullptr: unset); isSocket tells
// whether a path names a socket. A set address counts when one of its entries can be reached
// without starting anything (a unix socket that exists, an abstract socket, TCP) and none of them
// would start a process (autolaunch:, unixexec:); an unset one falls back to the bus of the
// runtime directory, as libdbus does, where that socket exists.
std::optional<std::string> SessionBusAddress(
    const char* address, const char* runtimeDir,
    const std::function<bool(const std::string&)>& isSocket);

// The same for this process's environment and file system.
std::optional<std::string> SessionBusAddress();

// A path as the value of a D-Bus address: every byte outside the few that may stand as they are
// written as %XX.
std::string EscapeBusAddressValue(std::string_view value);

// The address of the bus socket in runtimeDir, "unix:path=RUNTIMEDIR/bus" with the path escaped,
// so that a blank, a comma or a semicolon in it stays part of the path.
std::string RuntimeDirectoryBusAddress(std::string_view runtimeDir);

// Without an address, libdbus looks for the session bus in the user's runtime directory and, when
// no bus is there, forks dbus-launch to start one. Where DBUS_SESSION_BUS_ADDRESS is unset, this
// sets it to the runtime directory's bus (XDG_RUNTIME_DIR, unset or empty: /run/user/UID), whether
// a bus is there or not, so that nothing in the process ever starts one. To be called before any
// other thread starts, as it changes the environment.
void KeepToTheSessionBusOfTheRuntimeDirectory();

}  // namespace jb
