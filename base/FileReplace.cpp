#include "base/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/FileIo.h"
#include "base/Paths.h"
#include "base/SysCalls.h"

namespace jb {

namespace {

// As the kernel's own limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

// The process's umask. The kernel reports it in /proc; setting and restoring it instead would,
// for that moment, give a file another thread creates (the D-Bus or the sound thread) no mask.
mode_t CurrentUmask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[128];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr) {
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    }
    std::fclose(status);
    if (found) {
      return static_cast<mode_t>(mask);
    }
  }
  const mode_t mask = ::umask(0);  // kernels before 4.7 do not report it
  ::umask(mask);
  return mask;
}

// The descriptor of a new scratch file beside target, and its name; -1 with errno set when it
// cannot be created.
int CreateScratch(const std::string& target, std::string& scratch) {
  const std::string prefix =
      DirectoryOf(target) + "/." + BaseNameOf(target) + "." + std::to_string(::getpid()) + ".";
  // A scratch file of the same name can only be left by a killed process that had this process
  // id; a counter steps past it rather than touching it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    scratch = prefix + std::to_string(attempt) + ".tmp";
    const int fd =
        sys::Open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

std::string ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat info;
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      return current;
    }
    std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
    if (n < 0) {
      return current;
    }
    link.resize(static_cast<std::size_t>(n));
    current = !link.empty() && link.front() == '/' ? link : DirectoryOf(current) + "/" + link;
  }
  return current;  // a loop of links: the open fails on it with ELOOP
}

void ReplaceFileWhole(const std::string& path, std::string_view bytes, const ReplacePlaces& places,
                      Durability durability) {
  const bool flushed = durability == Durability::Flushed;
  const std::string target = ResolveLinks(path);

  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    throw IoError(IoCode::AccessDenied, places.Create);
  }
  const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());

  std::string scratch;
  int fd = CreateScratch(target, scratch);
  if (fd < 0) {
    // With O_CREAT a missing entry can only be a directory on the way.
    ThrowIoError(errno == ENOENT ? ENOTDIR : errno, IoCode::WriteError, places.Create);
  }

  // The target is untouched until the rename, so a failure only drops the scratch file.
  auto fail = [&](int err, IoPlace place) {
    if (fd >= 0) {
      sys::Close(fd);
    }
    ::unlink(scratch.c_str());
    ThrowIoError(err, IoCode::WriteError, place);
  };
  if (!WriteFully(fd, bytes.data(), bytes.size())) {
    fail(errno, places.Write);
  }
  if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
    // Only root or the owner may do this; a file of someone else's becomes ours otherwise.
    (void)::fchown(fd, old.st_uid, old.st_gid);
  }
  if (sys::Fchmod(fd, mode) != 0) {
    fail(errno, places.Mode);
  }
  if (flushed && sys::Fsync(fd) != 0) {
    fail(errno, places.Flush);
  }
  const int closed = sys::Close(fd);
  fd = -1;
  if (closed != 0) {
    fail(errno, places.Close);
  }
  if (sys::Rename(scratch.c_str(), target.c_str()) != 0) {
    fail(errno, places.Replace);
  }
  if (!flushed) {
    return;
  }
  // The rename itself reaches the disk with the directory; a failure here loses no content.
  const int dir = sys::Open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)sys::Fsync(dir);
    sys::Close(dir);
  }
}

}  // namespace jb
