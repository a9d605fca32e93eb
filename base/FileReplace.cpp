#include "base/FileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

// The process id in name where it is a scratch file name of the form prefix, pid, ".", counter,
// ".tmp", both numbers in decimal as CreateScratch writes them; nothing for any other name.
std::optional<pid_t> ScratchProcess(std::string_view name, std::string_view prefix) {
  constexpr std::string_view kSuffix = ".tmp";
  if (!name.starts_with(prefix) || !name.ends_with(kSuffix)) {
    return std::nullopt;
  }
  name.remove_prefix(prefix.size());
  name.remove_suffix(kSuffix.size());
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view pid = name.substr(0, dot);
  const std::string_view counter = name.substr(dot + 1);
  auto decimal = [](std::string_view digits) {
    return !digits.empty() && digits.size() <= 10 && (digits.size() == 1 || digits[0] != '0') &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!decimal(pid) || !decimal(counter) || pid == "0") {
    return std::nullopt;
  }
  const unsigned long long value = std::stoull(std::string(pid));
  if (value > static_cast<unsigned long long>(std::numeric_limits<pid_t>::max())) {
    return std::nullopt;
  }
  return static_cast<pid_t>(value);
}

// Whether pid names a process; one this process may not signal runs as well.
bool ProcessRuns(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno != ESRCH;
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
    fail(errno, places.mode);
  }
  if (flushed && sys::Fsync(fd_) != 0) {
    fail(errno, places.flush);
  }
  const int closed = sys::Close(fd_);
  fd_ = -1;
  if (closed != 0) {
    fail(errno, places.close);
  }
  if (sys::Rename(scratch_.c_str(), target_.c_str()) != 0) {
    fail(errno, places.replace);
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
    throw IoError(IoCode::AccessDenied, places.create);
  }
  FileReplacement replacement;
  if (!replacement.Begin(target)) {
    ThrowIoError(errno, IoCode::WriteError, places.create);
  }
  if (!replacement.Write(bytes.data(), bytes.size())) {
    const int err = errno;
    replacement.Abandon();
    ThrowIoError(err, IoCode::WriteError, places.write);
  }
  replacement.Commit(places, durability);
}

namespace {

// The scratch files of the files named names in folder, left by processes that no longer run, in
// one reading of the folder.
void RemoveAbandonedScratchFilesIn(const std::string& folder,
                                   const std::vector<std::string>& names) {
  const int dir = sys::Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (dir < 0) {
    return;
  }
  DIR* entries = ::fdopendir(dir);
  if (entries == nullptr) {
    sys::Close(dir);
    return;
  }
  std::vector<std::string> prefixes;
  for (const std::string& name : names) {
    prefixes.push_back("." + name + ".");
  }
  while (const struct dirent* entry = ::readdir(entries)) {
    for (const std::string& prefix : prefixes) {
      const std::optional<pid_t> pid = ScratchProcess(entry->d_name, prefix);
      if (!pid) {
        continue;
      }
      struct stat info;
      // A scratch file is always a file of its own; anything else of that name is not ours.
      if (!ProcessRuns(*pid) && ::fstatat(dir, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(info.st_mode)) {
        (void)::unlinkat(dir, entry->d_name, 0);
      }
      break;
    }
  }
  ::closedir(entries);
}

}  // namespace

void RemoveAbandonedScratchFiles(const std::string& target) {
  const std::string name = BaseNameOf(target);
  if (!name.empty()) {
    RemoveAbandonedScratchFilesIn(DirectoryOf(target), {name});
  }
}

void RemoveAbandonedDataScratchFiles(std::string_view dataDir) {
  // Each folder is read once, for all the names in it: the data directory, and where a data file
  // is a symbolic link, the folder of the file it leads to.
  std::map<std::string, std::vector<std::string>> folders;
  for (const std::string_view name :
       {kEventFileName, kEventTempName, kOptionsFileName, kEventBackupName, kEventUtf8BackupName,
        kContactsFileName, kContactsSettingsName}) {
    const std::string path = JoinPath(dataDir, name);
    folders[std::string(dataDir)].emplace_back(name);
    const std::string target = ResolveLinks(path);
    if (target != path && !BaseNameOf(target).empty()) {
      folders[DirectoryOf(target)].push_back(BaseNameOf(target));
    }
  }
  for (const auto& [folder, names] : folders) {
    RemoveAbandonedScratchFilesIn(folder, names);
  }
}

}  // namespace jb
