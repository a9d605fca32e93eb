/*
 * Carries a failed file operation from its errno to the number and place the user sees, and ends
 * the program with that number as exit code.
 */
#include "base/IoError.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/Platform.h"

namespace jb {

namespace {

std::string FormatFatal(IoCode code, IoPlace place) {
  char text[64];
  // Both halves of the place print as four hex digits: AccessDenied at file 2, operation 10 gives
  // "Runtime error 5 at 0002:000A."
  std::snprintf(text, sizeof text, "Runtime error %d at %04X:%04X.", static_cast<int>(code),
                static_cast<unsigned>(place.file), static_cast<unsigned>(place.operation));
  return text;
}

}  // namespace

IoError::IoError(IoCode code, IoPlace place)
    : std::runtime_error(FormatFatal(code, place)), code_(code), place_(place) {}

IoCode IoCodeFromErrno(int err, IoCode fallback) {
  switch (err) {
    case ENOENT:
      return IoCode::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return IoCode::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return IoCode::AccessDenied;
    case EBADF:
      return IoCode::FileNotOpen;
    // ENOSPC or EIO say nothing about the path, so the caller's fallback decides: with WriteError
    // passed, a full disk becomes 101.
    default:
      return fallback;
  }
}

void ThrowIoError(int err, IoCode fallback, IoPlace place) {
  throw IoError(IoCodeFromErrno(err, fallback), place);
}

std::string FatalMessage(const IoError& error) {
  return FormatFatal(error.Code(), error.Place());
}

void FatalStop(const IoError& error, MessageBoxService& boxes, ProcessExit& exit) {
  // The box comes first, since nothing can be shown after Exit.
  boxes.ShowFatal(FatalMessage(error));
  exit.Exit(static_cast<int>(error.Code()));
  std::abort();  // not reached: Exit does not return, but the compiler cannot see through it
}

}  // namespace jb
