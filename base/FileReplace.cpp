#include "base/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/FileIo.h"
#include "base/SysCalls.h"

namespace jb {

namespace {

// As the kernel's own limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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

FileReplacement::~FileReplacement() {
  Abandon();
}

bool FileReplacement::Begin(const std::string& target) {
  Abandon();
  target_ = target;
  struct stat old;
  exists_ = ::stat(target.c_str(), &old) == 0;
  mode_ = exists_ ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
  owner_ = exists_ ? old.st_uid : 0;
  group_ = exists_ ? old.st_gid : 0;
  fd_ = CreateScratch(target, scratch_);
  if (fd_ < 0) {
    scratch_.clear();
    // With O_CREAT a missing entry can only be a directory on the way.
    if (errno == ENOENT) {
      errno = ENOTDIR;
    }
    return false;
  }
  return true;
}

bool FileReplacement::Write(const char* data, std::size_t size) {
  return WriteFully(fd_, data, size);
}

void FileReplacement::Commit(const ReplacePlaces& places, Durability durability) {
  const bool flushed = durability == Durability::Flushed;
  // The target is untouched until the rename, so a failure only drops the scratch file.
  auto fail = [&](int err, IoPlace place) {
    Abandon();
    ThrowIoError(err, IoCode::WriteError, place);
  };
  if (exists_ && (owner_ != ::geteuid() || group_ != ::getegid())) {
    // Only root or the owner may do this; a file of someone else's becomes ours otherwise.
    (void)::fchown(fd_, owner_, group_);
  }
  if (sys::Fchmod(fd_, mode_) != 0) {
    fail(errno, places.Mode);
  }
  if (flushed && sys::Fsync(fd_) != 0) {
    fail(errno, places.Flush);
  }
  const int closed = sys::Close(fd_);
  fd_ = -1;
  if (closed != 0) {
    fail(errno, places.Close);
  }
  if (sys::Rename(scratch_.c_str(), target_.c_str()) != 0) {
    fail(errno, places.Replace);
  }
  scratch_.clear();
  if (!flushed) {
    return;
  }
  // The rename itself reaches the disk with the directory; a failure here loses no content.
  const int dir = sys::Open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)sys::Fsync(dir);
    sys::Close(dir);
  }
}

void FileReplacement::Abandon() {
  if (fd_ >= 0) {
    sys::Close(fd_);
    fd_ = -1;
  }
  if (!scratch_.empty()) {
    ::unlink(scratch_.c_str());
    scratch_.clear();
  }
}

void ReplaceFileWhole(const std::string& path, std::string_view bytes, const ReplacePlaces& places,
                      Durability durability) {
  const std::string target = ResolveLinks(path);
  struct stat old;
  if (::stat(target.c_str(), &old) == 0 && !S_ISREG(old.st_mode)) {
    throw IoError(IoCode::AccessDenied, places.Create);
  }
  FileReplacement replacement;
  if (!replacement.Begin(target)) {
    ThrowIoError(errno, IoCode::WriteError, places.Create);
  }
  if (!replacement.Write(bytes.data(), bytes.size())) {
    const int err = errno;
    replacement.Abandon();
    ThrowIoError(err, IoCode::WriteError, places.Write);
  }
  replacement.Commit(places, durability);
}

}  // namespace jb
