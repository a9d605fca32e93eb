/*
 * Hands the caller's exit code to std::_Exit, which never returns.
 */
#include "shell/QtPlatform.h"

#include <cstdlib>

namespace jb {

void RealProcessExit::Exit(int code) {
  std::_Exit(code);
}

}  // namespace jb
