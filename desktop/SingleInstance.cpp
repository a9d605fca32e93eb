#include "desktop/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

namespace jb {

namespace {

// How long a second start waits for a copy that holds the lock but does not listen: one that is
// between taking the lock and listening, or that is ending and will let the lock go.
constexpr std::chrono::milliseconds kPatience{3000};
constexpr std::chrono::milliseconds kRetryStep{20};

// A request is one line: "raise", or "raise " and the activation token.
constexpr std::string_view kRequest = "raise";
constexpr std::size_t kLongestRequest = 512;

// A token as compositors make them: printable ASCII without blanks, not overly long.
bool IsActivationToken(std::string_view token) {
  if (token.empty() || token.size() > 255)
    return false;
  for (char c : token) {
    if (c <= ' ' || c > '~')
      return false;
  }
  return true;
}

void CloseIfOpen(int& fd) {
  if (fd >= 0)
    ::close(fd);
  fd = -1;
}

std::string ErrorText(int err) {
  return std::strerror(err);
}

// A directory of user's own that nobody else can write to.
bool IsPrivateDirectory(const struct stat& info, uid_t user) {
  return S_ISDIR(info.st_mode) && info.st_uid == user && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The socket address of path; false when the path does not fit into one.
bool SocketAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path)
    return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A listening socket at path, or -1.
int Listen(const std::string& path) {
  sockaddr_un address;
  if (!SocketAddress(path, address))
    return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return -1;
  // A socket left by a copy that was killed; only the holder of the lock removes it.
  ::unlink(address.sun_path);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends the request to come to the front to the copy listening at path; false when none listens.
bool Request(const std::string& path, std::string_view token) {
  sockaddr_un address;
  if (!SocketAddress(path, address))
    return false;
  // Without waiting: a copy that is stopped or hangs must not hold the second start up.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return false;
  bool sent = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    // The connection is the request; a line that does not arrive loses only the token.
    std::string line(kRequest);
    if (IsActivationToken(token)) {
      line += ' ';
      line += token;
    }
    line += '\n';
    const ssize_t written = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    (void)written;
    sent = true;
  } else if (errno == EAGAIN) {
    sent = true;  // it listens, with requests enough waiting for it
  }
  ::close(fd);
  return sent;
}

}  // namespace

LockDirectory FindLockDirectory(const char* runtimeDir, const char* tmpDir, uid_t user) {
  struct stat info;
  if (runtimeDir != nullptr && runtimeDir[0] == '/' && ::stat(runtimeDir, &info) == 0 &&
      IsPrivateDirectory(info, user)) {
    return {runtimeDir, {}};
  }
  std::string base = tmpDir != nullptr && tmpDir[0] == '/' ? tmpDir : "/tmp";
  while (base.size() > 1 && base.back() == '/')
    base.pop_back();
  const std::string path = (base == "/" ? "" : base) + "/jahresbote-" + std::to_string(user);
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return {{}, path + ": " + ErrorText(errno)};
  // Someone else's folder, a link or a folder others may look into would let them hold the lock
  // or see the socket.
  if (::lstat(path.c_str(), &info) != 0)
    return {{}, path + ": " + ErrorText(errno)};
  if (!S_ISDIR(info.st_mode) || info.st_uid != user || (info.st_mode & 07777) != 0700)
    return {{}, path + " ist kein privater Ordner dieses Benutzers (Modus 0700)"};
  return {path, {}};
}

LockDirectory FindLockDirectory() {
  return FindLockDirectory(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"), ::geteuid());
}

SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : role_(other.role_),
      lockFd_(std::exchange(other.lockFd_, -1)),
      dirFd_(std::exchange(other.dirFd_, -1)),
      listenFd_(std::exchange(other.listenFd_, -1)),
      socketPath_(std::move(other.socketPath_)),
      problem_(std::move(other.problem_)) {
  other.socketPath_.clear();
}

SingleInstance::~SingleInstance() {
  if (listenFd_ >= 0 && lockFd_ >= 0)
    ::unlink(socketPath_.c_str());
  CloseIfOpen(listenFd_);
  CloseIfOpen(lockFd_);
  CloseIfOpen(dirFd_);
}

SingleInstance SingleInstance::Claim(const std::string& dataDir, const LockDirectory& place,
                                     std::string_view activationToken) {
  SingleInstance claim;
  if (place.path.empty()) {
    claim.problem_ = place.problem;
    return claim;
  }
  const std::string& lockDir = place.path;
  struct stat directory;
  if (::stat(dataDir.c_str(), &directory) != 0) {
    claim.problem_ = dataDir + ": " + ErrorText(errno);
    return claim;
  }
  const std::string name = lockDir + "/jahresbote-" + std::to_string(directory.st_dev) + "-" +
                           std::to_string(directory.st_ino);
  const std::string lockPath = name + ".lock";
  claim.socketPath_ = name + ".sock";
  if (claim.socketPath_.size() >= sizeof(sockaddr_un::sun_path)) {
    // Too long for a socket address: the socket is named through a descriptor of its folder.
    claim.dirFd_ = ::open(lockDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    claim.socketPath_ =
        "/proc/self/fd/" + std::to_string(claim.dirFd_) + claim.socketPath_.substr(lockDir.size());
  }

  claim.lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  struct stat lock;
  if (claim.lockFd_ < 0 || ::fstat(claim.lockFd_, &lock) != 0) {
    claim.problem_ = lockPath + ": " + ErrorText(errno);
    CloseIfOpen(claim.lockFd_);
    return claim;
  }
  if (!S_ISREG(lock.st_mode) || lock.st_uid != ::geteuid()) {
    claim.problem_ = lockPath + " ist keine eigene Datei dieses Benutzers";
    CloseIfOpen(claim.lockFd_);
    return claim;
  }

  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    if (::flock(claim.lockFd_, LOCK_EX | LOCK_NB) == 0) {
      claim.role_ = Role::First;
      claim.listenFd_ = Listen(claim.socketPath_);
      return claim;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      claim.problem_ = lockPath + ": " + ErrorText(errno);
      CloseIfOpen(claim.lockFd_);
      return claim;
    }
    // The copy that holds the directory goes on; this one has nothing more to do.
    if (Request(claim.socketPath_, activationToken) ||
        std::chrono::steady_clock::now() >= deadline) {
      claim.role_ = Role::Second;
      CloseIfOpen(claim.lockFd_);
      return claim;
    }
    std::this_thread::sleep_for(kRetryStep);
  }
}

std::vector<RaiseRequest> AcceptRaiseRequests(int listenFd) {
  std::vector<RaiseRequest> requests;
  for (;;) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED)
        continue;
      return requests;
    }
    // The later start wrote its line before it ended, so it is mostly there already; it is not
    // waited for.
    char buffer[kLongestRequest];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    ::close(fd);
    RaiseRequest request;
    if (n > 0) {
      std::string_view line(buffer, static_cast<std::size_t>(n));
      line = line.substr(0, line.find('\n'));
      if (line.size() > kRequest.size() + 1 && line.starts_with(kRequest) &&
          line[kRequest.size()] == ' ' && IsActivationToken(line.substr(kRequest.size() + 1))) {
        request.activationToken = line.substr(kRequest.size() + 1);
      }
    }
    requests.push_back(std::move(request));
  }
}

}  // namespace jb
