#include "base/Paths.h"

#include <unistd.h>

#include <cstdlib>

namespace jb {

std::string JoinPath(std::string_view workDir, std::string_view name) {
  std::string path;
  path.reserve(workDir.size() + 1 + name.size());
  path.append(workDir);
  // An empty WorkDir names the current directory, which a bare name already does.
  if (!workDir.empty() && workDir.back() != '/') {
    path.push_back('/');
  }
  path.append(name);
  return path;
}

std::string DirectoryOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) {
    return ".";
  }
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string BaseNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string CurrentDirectory() {
  // Each answer is made as the result, not assigned over the other: GCC 12 at -O3 sees a false
  // overlap (-Wrestrict) in a literal assigned to a string that may hold the path.
  char* path = ::getcwd(nullptr, 0);
  if (path == nullptr) {
    return ".";
  }
  std::string cwd(path);
  std::free(path);
  return cwd;
}

}  // namespace jb
