#pragma once
// One program per data directory. Two copies in one directory would overwrite each other's
// ANSAGE.TXT and OPTIONS.DAT and play every melody twice, so the first start claims the directory
// and a second one asks the first to come to the front and ends, before it touches any file of the
// program. The claim is a lock on a file named by the directory's device and inode, taken with
// flock, so that it dies with the process: a copy that was killed blocks nothing. Beside the lock
// lies the first copy's local socket, where a second start makes its request.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace jb {

// With JB_REPORT_RAISE=1 in the environment, each request a first copy answers
// (shell/RaiseRequests.h) writes a line to the standard error: kRaisedMessage, then the class and
// object name of the window activated, so that a test of two processes can see it. Without the
// variable nothing is written.
inline constexpr char kReportRaiseVariable[] = "JB_REPORT_RAISE";
inline constexpr char kRaisedMessage[] = "tivola: raised ";

// Where the locks and sockets live: runtimeDir ($XDG_RUNTIME_DIR) when it is an absolute path to a
// directory of this user's that nobody else may write to; else a private folder of the user's under
// tmpDir ($TMPDIR when absolute, else /tmp), "jahresbote-<uid>", made with mode 0700 when missing
// and refused unless it is a directory (not a link) of this user's with mode 0700. Empty with
// problem set when there is no such place.
struct LockDirectory {
  std::string path;
  std::string problem;  // why there is none, for the standard error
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

  // Claims the data directory dataDir in place (unguarded, with its problem, where there is no
  // place). A second start sends its request, with activationToken (see RaiseRequest), and
  // returns; while the copy that holds the lock does not listen (it is starting, or ending), it
  // tries again for a short while, and takes the directory over when that copy has ended.
  static SingleInstance Claim(const std::string& dataDir, const LockDirectory& place,
                              std::string_view activationToken = {});

  SingleInstance(SingleInstance&& other) noexcept;
  SingleInstance& operator=(SingleInstance&&) = delete;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  // The first copy removes its socket while it still holds the lock, then lets the lock go.
  ~SingleInstance();

  Role GetRole() const { return role_; }
  // The first copy's listening socket (non-blocking; each connection is one request to come to the
  // front), or -1.
  int ListenFd() const { return listenFd_; }
  // Why the directory is not guarded, for the standard error; empty otherwise.
  const std::string& Problem() const { return problem_; }

 private:
  SingleInstance() = default;

  Role role_ = Role::Unguarded;
  int lockFd_ = -1;
  int dirFd_ = -1;  // the lock directory, where its path is too long for a socket address
  int listenFd_ = -1;
  std::string socketPath_;
  std::string problem_;
};

// One request of a later start to come to the front.
struct RaiseRequest {
  // The activation token the later start was given by the desktop (XDG_ACTIVATION_TOKEN), which a
  // Wayland compositor wants before it lets a window come to the front; empty when it had none or
  // it did not arrive with the connection.
  std::string activationToken;
};

// Takes every request waiting on listenFd, without waiting for any.
std::vector<RaiseRequest> AcceptRaiseRequests(int listenFd);

}  // namespace jb
