#pragma once
// One program per data directory. Two copies in one directory would overwrite each other's
// ANSAGE.TXT and OPTIONS.DAT and play every melody twice, so the first start claims the directory
// and a second one asks the first to come to the front and ends, before it touches any file of the
// program. The claim is an flock on a descriptor of the data directory itself, so that every start
// in the directory sees it, whatever its environment (a desktop, ssh, cron, sudo), no file is made
// in the directory, and it dies with the process: a copy that was killed blocks nothing. The first
// copy's local socket, where a second start makes its request, lies in the runtime directory of
// the first copy's environment; a link to it in a folder of the user's under the temporary
// directory lets a start from another environment find it.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace jb {

// With JB_REPORT_RAISE=1 in the environment, each request a first copy answers
// (desktop/qt/RaiseRequests.h) writes a line to the standard error: kRaisedMessage, then the class
// and object name of the window activated, so that a test of two processes can see it; a second
// start whose first copy does not answer reports the box it shows instead in the same way. Without
// the variable nothing is written.
inline constexpr char kReportRaiseVariable[] = "JB_REPORT_RAISE";
inline constexpr char kRaisedMessage[] = "tivola: raised ";

// Where the sockets live: path is runtimeDir ($XDG_RUNTIME_DIR) when it is an absolute path to a
// directory of this user's that nobody else may write to; else a private folder of the user's
// under tmpDir ($TMPDIR when absolute, else /tmp), "jahresbote-<uid>", made with mode 0700 when
// missing and refused unless it is a directory (not a link) of this user's with mode 0700. path is
// empty with problem set when there is no such place. shared is always that folder under tmpDir:
// the same for every environment of the user that does not set another TMPDIR, where a first
// copy links its socket for starts with another runtime directory. It is made only by a first
// copy that links there, and used only after the same checks.
struct LockDirectory {
  std::string path;
  std::string problem;  // why there is no path, for the standard error
  std::string shared;
};
LockDirectory FindLockDirectory(const char* runtimeDir, const char* tmpDir, uid_t user);

// The lock directory of this process's environment.
LockDirectory FindLockDirectory();

class SingleInstance {
 public:
  enum class Role {
    First,      // this process holds the directory and listens for the requests of later starts
    Second,     // another copy holds it and has been asked to come to the front
    Unguarded,  // no lock could be taken here; the program runs as it did before the lock
  };

  // How the data directory is locked; flock, unless a test stands in for a file system that
  // refuses it.
  using DirectoryLock = int (*)(int fd, int operation);

  // Claims the data directory dataDir in place. Where its file system refuses an flock on the
  // directory (NFS may), the claim falls back to a lock file named by the directory's device and
  // inode in place, which only starts with the same place see, and says so in Problem. A second
  // start sends its request, with activationToken (see RaiseRequest), to the socket in place or
  // linked in place.shared, and waits a few seconds for the answer; while the copy that holds the
  // lock does not listen (it is starting, or ending), it tries again for a short while, and takes
  // the directory over when that copy has ended.
  static SingleInstance Claim(const std::string& dataDir, const LockDirectory& place,
                              std::string_view activationToken = {},
                              DirectoryLock lockDirectory = nullptr);

  SingleInstance(SingleInstance&& other) noexcept;
  SingleInstance& operator=(SingleInstance&&) = delete;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  // The first copy removes its socket and link while it still holds the lock, then lets the lock
  // go.
  ~SingleInstance();

  Role GetRole() const { return role_; }
  // For a second start: the copy that holds the directory took the request. False when it did not
  // answer within a few seconds (it is stopped, or hangs) or could not be reached at all.
  bool Answered() const { return answered_; }
  // The first copy's listening socket (non-blocking; each connection is one request to come to the
  // front), or -1.
  int ListenFd() const { return listenFd_; }
  // A line for the standard error, empty when there is nothing to say: why the directory is not
  // guarded, or, for a first copy, how its guard falls short (a lock file instead of the
  // directory's lock, or no socket for a second start to reach).
  const std::string& Problem() const { return problem_; }

 private:
  SingleInstance() = default;

  Role role_ = Role::Unguarded;
  bool answered_ = false;
  int dataFd_ = -1;  // the data directory, locked
  int lockFd_ = -1;  // the lock file, where the directory could not be locked
  int listenFd_ = -1;
  std::string socketPath_;
  std::string linkPath_;
  std::string problem_;
};

// One request of a later start to come to the front.
struct RaiseRequest {
  // The activation token the later start was given by the desktop (XDG_ACTIVATION_TOKEN), which a
  // Wayland compositor wants before it lets a window come to the front; empty when it had none or
  // it did not arrive with the connection.
  std::string activationToken;
};

// Takes every request waiting on listenFd, without waiting for any, and answers each, so that the
// later start knows it has been heard.
std::vector<RaiseRequest> AcceptRaiseRequests(int listenFd);

}  // namespace jb
