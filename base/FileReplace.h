#pragma once
// Replacing a data file whole, so that it is never left half-written: the new content goes to a
// scratch file beside the target, which is flushed to disk and renamed over the target. After a
// failure the target holds its old content; after the rename, the new. A file that holds no data
// of the user's (EREIGNIS.TMP) may skip the flush: it is still replaced whole by the rename, for
// this and every other process, but a crash of the machine soon after may leave it old, empty or
// part-written on disk.

#include <string>
#include <string_view>

#include "base/IoError.h"

namespace jb {

// Whether the replacement reaches the disk before ReplaceFileWhole returns.
enum class Durability {
  // The scratch file, and then its directory with the rename, are flushed: the user's files.
  Flushed,
  // Neither is flushed; the kernel writes them back in its own time. Only for a file that the
  // program never reads back as the user's data, so that losing it in a crash loses nothing.
  Unflushed,
};

// The places that name each step in a fatal stop.
struct ReplacePlaces {
  IoPlace Create;  // the scratch file (or a target that is not a regular file)
  IoPlace Write;
  IoPlace Mode;  // giving the scratch file the target's permission bits
  IoPlace Flush;
  IoPlace Close;
  IoPlace Replace;  // the rename over the target
};

// EREIGNIS.DAT's places.
inline constexpr ReplacePlaces kEventReplacePlaces{
    io_place::kEventReplaceCreate, io_place::kEventReplaceWrite, io_place::kEventReplaceMode,
    io_place::kEventReplaceFlush,  io_place::kEventReplaceClose, io_place::kEventReplace};
// EREIGNIS.TMP's places.
inline constexpr ReplacePlaces kTempReplacePlaces{io_place::kTempCreate, io_place::kTempWrite,
                                                  io_place::kTempMode,   io_place::kTempFlush,
                                                  io_place::kTempClose,  io_place::kTempReplace};

// Replaces the file at path with bytes. Where path is a symbolic link, the file it leads to is
// replaced and the link stays. The scratch file lies in that file's directory, under a name
// unique to this process, so two running copies never share one. The file keeps its permission
// bits (a new file gets 0666 less the umask) and, where this process may keep them, its owner and
// group. Throws IoError at the failing step's place after removing the scratch file; a target
// that exists and is not a regular file is refused at Create with AccessDenied, untouched.
// Unflushed skips the flush step, so places.Flush is never reached then.
void ReplaceFileWhole(const std::string& path, std::string_view bytes, const ReplacePlaces& places,
                      Durability durability = Durability::Flushed);

// The file that path leads to: path itself, or the end of its chain of symbolic links (which
// need not exist). Relative links count from the directory of the link.
std::string ResolveLinks(const std::string& path);

}  // namespace jb
