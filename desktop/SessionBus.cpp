/*
 * Decides from the environment whether a session bus can be reached, and builds the address for
 * the one in the runtime directory. An address is split into entries at ";" and a unix entry into
 * pairs at ",", and only then is a path unescaped and tested. The environment and the socket test
 * come in as arguments, so the rules can run without a real bus; the overload without arguments
 * supplies the real ones.
 */
#include "desktop/SessionBus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace jb {

namespace {

// Keeps empty parts: "a;;b" gives three, and an empty text gives one. The parts are views into
// text, which has to outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos)
      return parts;
    text.remove_prefix(at + 1);
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// A value of an address with its %XX escapes undone; nothing when an escape is broken.
std::optional<std::string> Unescape(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out += value[i];
      continue;
    }
    // Both digits must be there: "%2" at the end is broken, while "%2c" gives 2 * 16 + 12 = 44, a
    // comma.
    if (i + 2 >= value.size())
      return std::nullopt;
    const int high = HexValue(value[i + 1]);
    const int low = HexValue(value[i + 2]);
    if (high < 0 || low < 0)
      return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    // Together with the loop's own step this passes all three characters of the escape.
    i += 2;
  }
  return out;
}

enum class Reach { No, Yes, StartsProcess };

// Whether one entry of an address reaches a running bus, as a client connects to it.
Reach EntryReach(std::string_view entry, const std::function<bool(const std::string&)>& isSocket) {
  const std::size_t colon = entry.find(':');
  if (colon == std::string_view::npos)
    return Reach::No;
  const std::string_view transport = entry.substr(0, colon);
  if (transport == "autolaunch" || transport == "unixexec" || transport == "launchd")
    return Reach::StartsProcess;
  // Taken as reachable without a look, as there is no file to test.
  if (transport == "tcp" || transport == "nonce-tcp")
    return Reach::Yes;
  if (transport != "unix")
    return Reach::No;
  // The first path or abstract key decides; other keys, such as guid, are passed over.
  for (std::string_view pair : Split(entry.substr(colon + 1), ',')) {
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos)
      continue;
    const std::string_view key = pair.substr(0, equals);
    if (key == "abstract")
      return Reach::Yes;  // no file to look at; a connect fails at once where nobody listens
    if (key == "path") {
      // Unescaped only after the split, so an escaped comma in the path does not end the pair.
      const std::optional<std::string> path = Unescape(pair.substr(equals + 1));
      return path && isSocket(*path) ? Reach::Yes : Reach::No;
    }
  }
  return Reach::No;  // dir=, tmpdir=, runtime=: addresses to listen on, not to connect to
}

bool IsSocket(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

std::string EscapeBusAddressValue(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= 'A' && byte <= 'Z') || byte == '-' || byte == '_' || byte == '/' ||
                       byte == '.' || byte == '\\' || byte == '*';
    // A '%' is not among the plain bytes and becomes "%25", so Unescape gives back exactly the
    // value that went in.
    if (plain) {
      out += c;
    } else {
      out += '%';
      // The high half comes first: a blank, 0x20, becomes "%20". The unsigned byte keeps both
      // indexes within 0 to 15.
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

std::optional<std::string> SessionBusAddress(
    const char* address, const char* runtimeDir,
    const std::function<bool(const std::string&)>& isSocket) {
  if (address != nullptr && *address != '\0') {
    bool reachable = false;
    // A reachable entry does not end the loop, since a later one may still start a process: an
    // existing socket followed by "autolaunch:" gives nothing.
    for (std::string_view entry : Split(address, ';')) {
      switch (EntryReach(entry, isSocket)) {
        case Reach::StartsProcess:
          return std::nullopt;
        case Reach::Yes:
          reachable = true;
          break;
        case Reach::No:
          break;
      }
    }
    // The address goes back whole, with its unreachable entries, for the client to try in turn.
    return reachable ? std::optional<std::string>(address) : std::nullopt;
  }
  if (runtimeDir == nullptr || *runtimeDir == '\0')
    return std::nullopt;
  // Tested with the plain path; escaping is only for the address built below.
  if (!isSocket(std::string(runtimeDir) + "/bus"))
    return std::nullopt;
  return RuntimeDirectoryBusAddress(runtimeDir);
}

std::string RuntimeDirectoryBusAddress(std::string_view runtimeDir) {
  return "unix:path=" + EscapeBusAddressValue(std::string(runtimeDir) + "/bus");
}

void KeepToTheSessionBusOfTheRuntimeDirectory() {
  // An address that is set stays untouched, even an empty one.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr)
    return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string directory =
      runtime != nullptr && *runtime != '\0' ? runtime : "/run/user/" + std::to_string(::getuid());
  ::setenv("DBUS_SESSION_BUS_ADDRESS", RuntimeDirectoryBusAddress(directory).c_str(), 0);
}

std::optional<std::string> SessionBusAddress() {
  return SessionBusAddress(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"),
                           IsSocket);
}

}  // namespace jb
