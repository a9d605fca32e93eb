#include "desktop/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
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
// How long it waits for the answer of a copy that listens. A copy that runs answers from its
// event loop at once; one that is stopped or hangs never does.
constexpr std::chrono::milliseconds kAnswerPatience{5000};

// A request is one line: "raise", or "raise " and the activation token. The answer is one line.
constexpr std::string_view kRequest = "raise";
constexpr std::string_view kAnswer = "ok\n";
constexpr std::size_t kLongestRequest = 512;
// How long the copy that listens waits for the line of a connection it has taken.
constexpr std::chrono::milliseconds kLineWait{250};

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

// The folder "jahresbote-<uid>" under tmpDir.
std::string TmpFolder(const char* tmpDir, uid_t user) {
  std::string base = tmpDir != nullptr && tmpDir[0] == '/' ? tmpDir : "/tmp";
  while (base.size() > 1 && base.back() == '/')
    base.pop_back();
  return (base == "/" ? "" : base) + "/jahresbote-" + std::to_string(user);
}

// Why path is not a private folder of user's (a directory, not a link, of user's with mode 0700);
// empty when it is one. Someone else's folder, a link or a folder others may look into would let
// them hold the lock or see the socket.
std::string NotPrivateFolder(const std::string& path, uid_t user) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0)
    return path + ": " + ErrorText(errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != user || (info.st_mode & 07777) != 0700)
    return path + " ist kein privater Ordner dieses Benutzers (Modus 0700)";
  return {};
}

// As NotPrivateFolder, with the folder made first where it is missing.
std::string MakePrivateFolder(const std::string& path, uid_t user) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return path + ": " + ErrorText(errno);
  return NotPrivateFolder(path, user);
}

// Calls use with the socket address of file in folder: folder/file where that fits into one, else
// the same named through a descriptor of folder, which is open only for the call. False without
// an address.
template <typename Use>
bool WithSocketAddress(const std::string& folder, const std::string& file, Use use) {
  sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::string path = folder + "/" + file;
  int folderFd = -1;
  if (path.size() >= sizeof address.sun_path) {
    folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
      return false;
    path = "/proc/self/fd/" + std::to_string(folderFd) + "/" + file;
  }
  bool done = false;
  if (path.size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    done = use(address);
  }
  CloseIfOpen(folderFd);
  return done;
}

// A listening socket at file in folder, or -1.
int Listen(const std::string& folder, const std::string& file) {
  int fd = -1;
  WithSocketAddress(folder, file, [&fd](const sockaddr_un& address) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
      return false;
    // A socket left by a copy that was killed; only the holder of the lock removes it.
    ::unlink(address.sun_path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
      CloseIfOpen(fd);
      return false;
    }
    return true;
  });
  return fd;
}

enum class Reached {
  Nobody,    // no socket there, or none that listens
  Answered,  // the copy there took the request
  Silent,    // it listens, but does not answer
};

// Waits for the answer on fd.
Reached AwaitAnswer(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kAnswerPatience;
  std::string answer;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return Reached::Silent;
    pollfd ready{fd, POLLIN, 0};
    const int n = ::poll(&ready, 1, static_cast<int>(left.count()) + 1);
    if (n < 0 && errno != EINTR)
      return Reached::Silent;
    if (n <= 0)
      continue;
    char buffer[8];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
      continue;
    // Closed without an answer: the copy ended as the request came, and lets the lock go.
    if (got <= 0)
      return Reached::Nobody;
    answer.append(buffer, static_cast<std::size_t>(got));
    if (answer.size() >= kAnswer.size())
      return answer.starts_with(kAnswer) ? Reached::Answered : Reached::Nobody;
  }
}

// Sends the request to come to the front to the copy listening at file in folder.
Reached Request(const std::string& folder, const std::string& file, std::string_view token) {
  Reached reached = Reached::Nobody;
  WithSocketAddress(folder, file, [&](const sockaddr_un& address) {
    // Without waiting for the connection: the answer is waited for below, for a limited time.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
      return false;
    // A copy with its queue of connections full takes none; it counts as not listening, and the
    // start tries again until its patience ends.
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
      reached = AwaitAnswer(fd);
    }
    ::close(fd);
    return true;
  });
  return reached;
}

}  // namespace

LockDirectory FindLockDirectory(const char* runtimeDir, const char* tmpDir, uid_t user) {
  const std::string shared = TmpFolder(tmpDir, user);
  struct stat info;
  if (runtimeDir != nullptr && runtimeDir[0] == '/' && ::stat(runtimeDir, &info) == 0 &&
      IsPrivateDirectory(info, user)) {
    return {runtimeDir, {}, shared};
  }
  std::string problem = MakePrivateFolder(shared, user);
  if (!problem.empty())
    return {{}, std::move(problem), shared};
  return {shared, {}, shared};
}

LockDirectory FindLockDirectory() {
  return FindLockDirectory(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"), ::geteuid());
}

SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : role_(other.role_),
      answered_(other.answered_),
      dataFd_(std::exchange(other.dataFd_, -1)),
      lockFd_(std::exchange(other.lockFd_, -1)),
      listenFd_(std::exchange(other.listenFd_, -1)),
      socketPath_(std::move(other.socketPath_)),
      linkPath_(std::move(other.linkPath_)),
      problem_(std::move(other.problem_)) {
  other.socketPath_.clear();
  other.linkPath_.clear();
}

SingleInstance::~SingleInstance() {
  if (dataFd_ >= 0 || lockFd_ >= 0) {
    if (!linkPath_.empty())
      ::unlink(linkPath_.c_str());
    if (listenFd_ >= 0)
      ::unlink(socketPath_.c_str());
  }
  CloseIfOpen(listenFd_);
  CloseIfOpen(lockFd_);
  CloseIfOpen(dataFd_);
}

SingleInstance SingleInstance::Claim(const std::string& dataDir, const LockDirectory& place,
                                     std::string_view activationToken,
                                     DirectoryLock lockDirectory) {
  SingleInstance claim;
  // A descriptor to read the directory by: flock takes none that is only a path.
  claim.dataFd_ = ::open(dataDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int openError = errno;
  struct stat directory;
  if ((claim.dataFd_ >= 0 ? ::fstat(claim.dataFd_, &directory)
                          : ::stat(dataDir.c_str(), &directory)) != 0) {
    claim.problem_ = dataDir + ": " + ErrorText(errno);
    CloseIfOpen(claim.dataFd_);
    return claim;
  }
  const std::string name =
      "jahresbote-" + std::to_string(directory.st_dev) + "-" + std::to_string(directory.st_ino);
  const std::string socketName = name + ".sock";
  // The places where the holder's socket may be: this environment's, and the link that a holder
  // of another environment leaves in the user's folder under the temporary directory.
  std::vector<std::string> folders;
  if (!place.path.empty())
    folders.push_back(place.path);
  if (!place.shared.empty() && place.shared != place.path)
    folders.push_back(place.shared);

  // Where the directory cannot be locked (its file system refuses, or it cannot be read), the
  // lock file of old in this environment's place, which a start of another environment does not
  // see; false when there is none either, and the claim stays unguarded.
  const auto fallBack = [&](int refused) {
    CloseIfOpen(claim.dataFd_);
    const std::string refusal =
        dataDir + ": das Verzeichnis lässt sich nicht sperren (" + ErrorText(refused) + ")";
    if (place.path.empty()) {
      claim.problem_ = refusal + "; " + place.problem;
      return false;
    }
    const std::string lockPath = place.path + "/" + name + ".lock";
    claim.lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat lock;
    if (claim.lockFd_ < 0 || ::fstat(claim.lockFd_, &lock) != 0) {
      claim.problem_ = refusal + "; " + lockPath + ": " + ErrorText(errno);
      CloseIfOpen(claim.lockFd_);
      return false;
    }
    if (!S_ISREG(lock.st_mode) || lock.st_uid != ::geteuid()) {
      claim.problem_ = refusal + "; " + lockPath + " ist keine eigene Datei dieses Benutzers";
      CloseIfOpen(claim.lockFd_);
      return false;
    }
    claim.problem_ = refusal + "; gesperrt wird mit der Datei " + lockPath +
                     ", die ein Start mit anderem XDG_RUNTIME_DIR nicht sieht";
    // Its holder is found only in this environment's place.
    folders.resize(1);
    return true;
  };
  if (claim.dataFd_ < 0 && !fallBack(openError))
    return claim;

  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    const bool onDirectory = claim.dataFd_ >= 0;
    const int locked = onDirectory ? (lockDirectory != nullptr ? lockDirectory : ::flock)(
                                         claim.dataFd_, LOCK_EX | LOCK_NB)
                                   : ::flock(claim.lockFd_, LOCK_EX | LOCK_NB);
    if (locked == 0)
      break;
    const int err = errno;
    if (err == EINTR)
      continue;
    if (err != EWOULDBLOCK) {
      if (onDirectory && fallBack(err))
        continue;
      if (!onDirectory)
        claim.problem_ = place.path + "/" + name + ".lock: " + ErrorText(err);
      CloseIfOpen(claim.lockFd_);
      return claim;
    }

    // The copy that holds the directory goes on; this one has nothing more to do.
    Reached reached = Reached::Nobody;
    for (const std::string& folder : folders) {
      if (folder == place.shared && !NotPrivateFolder(folder, ::geteuid()).empty())
        continue;
      reached = Request(folder, socketName, activationToken);
      if (reached != Reached::Nobody)
        break;
    }
    if (reached != Reached::Nobody || std::chrono::steady_clock::now() >= deadline) {
      claim.role_ = Role::Second;
      claim.answered_ = reached == Reached::Answered;
      claim.problem_.clear();
      CloseIfOpen(claim.lockFd_);
      CloseIfOpen(claim.dataFd_);
      return claim;
    }
    std::this_thread::sleep_for(kRetryStep);
  }

  claim.role_ = Role::First;
  const std::string before = claim.problem_.empty() ? "" : claim.problem_ + "; ";
  if (place.path.empty()) {
    claim.problem_ =
        before + place.problem + "; ein zweiter Start holt dieses Fenster nicht nach vorn";
    return claim;
  }
  claim.listenFd_ = Listen(place.path, socketName);
  if (claim.listenFd_ < 0) {
    claim.problem_ = before + place.path + "/" + socketName + ": " + ErrorText(errno) +
                     "; ein zweiter Start holt dieses Fenster nicht nach vorn";
    return claim;
  }
  claim.socketPath_ = place.path + "/" + socketName;
  // The link for starts of other environments, only where the lock is the directory's, which
  // they see.
  if (claim.dataFd_ >= 0 && folders.size() > 1 &&
      MakePrivateFolder(place.shared, ::geteuid()).empty()) {
    const std::string link = place.shared + "/" + socketName;
    // One left by a copy that was killed; only the holder of the lock replaces it.
    ::unlink(link.c_str());
    if (::symlink(claim.socketPath_.c_str(), link.c_str()) == 0)
      claim.linkPath_ = link;
  }
  return claim;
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
    // The later start writes its line right after it connects, but the connection may be taken
    // before the line is there; only a start that never writes holds the loop up, and not for
    // long.
    pollfd arrived{fd, POLLIN, 0};
    while (::poll(&arrived, 1, static_cast<int>(kLineWait.count())) < 0 && errno == EINTR) {
    }
    char buffer[kLongestRequest];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    const ssize_t answered = ::send(fd, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL);
    (void)answered;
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
