#include "base/Paths.h"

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

}  // namespace jb
