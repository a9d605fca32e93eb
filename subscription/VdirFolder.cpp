#include "subscription/VdirFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/FileBound.h"
#include "base/Paths.h"
#include "subscription/WholeFile.h"

namespace jb {

namespace {

bool IsVcfName(std::string_view name) {
  if (name.size() <= 4 || name.front() == '.') {
    return false;
  }
  const std::string_view extension = name.substr(name.size() - 4);
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return extension[0] == '.' && lower(extension[1]) == 'v' && lower(extension[2]) == 'c' &&
         lower(extension[3]) == 'f';
}

// What changes with every write of a file, and with a new file put in its place (a rename, as
// vdirsyncer writes): its size, its time to the nanosecond and its inode.
std::string EtagOf(const struct stat& info) {
  const long long nanoseconds =
      static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec;
  return std::to_string(static_cast<long long>(info.st_size)) + '-' + std::to_string(nanoseconds) +
         '-' + std::to_string(static_cast<unsigned long long>(info.st_ino));
}

VdirResult Unreadable(const std::string& folder, int err) {
  VdirResult result;
  result.failure.kind = SyncFailureKind::FolderUnreadable;
  result.failure.host = folder;
  result.failure.detail = err != 0 ? std::strerror(err) : std::string();
  return result;
}

// The names of the folder's .vcf files, sorted, so that the cards keep one order from check to
// check whatever order the file system lists them in; nothing where the folder cannot be read.
std::optional<std::vector<std::string>> VcfNames(const std::string& folder, int& err) {
  DIR* const dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    err = errno;
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      err = errno;
      break;
    }
    if (IsVcfName(entry->d_name)) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(dir);
  if (err != 0) {
    return std::nullopt;
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

VdirResult CheckVdir(const std::string& folder, const ContactsSettings& settings) {
  try {
    int err = 0;
    const std::optional<std::vector<std::string>> names = VcfNames(folder, err);
    if (!names) {
      return Unreadable(folder, err);
    }
    std::unordered_map<std::string_view, const SubscribedCard*> last;
    for (const SubscribedCard& card : settings.cards) {
      last.emplace(card.href, &card);
    }
    VdirResult result;
    result.ok = true;
    result.changes.full = true;
    for (const std::string& name : *names) {
      const std::string path = JoinPath(folder, name);
      const auto before = last.find(name);
      const SubscribedCard* previous = before == last.end() ? nullptr : before->second;
      struct stat info {};
      if (::stat(path.c_str(), &info) != 0) {
        // Gone since the listing, or out of reach for now: the card stays as it was.
        if (previous != nullptr) {
          result.changes.cards.push_back(*previous);
        }
        continue;
      }
      if (!S_ISREG(info.st_mode) || !WithinFileBound(info.st_size)) {
        continue;  // a folder named *.vcf, a device, or a file no card is that large
      }
      if (previous != nullptr && previous->etag == EtagOf(info)) {
        result.changes.cards.push_back(*previous);
        continue;
      }
      struct stat opened {};
      const std::optional<std::string> bytes = ReadWholeFile(path, &opened);
      if (!bytes) {
        if (errno != EFBIG && previous != nullptr) {
          result.changes.cards.push_back(*previous);
        }
        continue;
      }
      ++result.read;
      // The ETag of the file as it was read, which may be newer than the one listed.
      result.changes.cards.push_back(CardFromVCard(name, EtagOf(opened), *bytes));
    }
    return result;
  } catch (const std::exception&) {
    // Memory ran out on a folder of huge cards: a check that failed, never the program's end.
    return Unreadable(folder, ENOMEM);
  }
}

}  // namespace jb
