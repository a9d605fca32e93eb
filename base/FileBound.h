#pragma once
// The one bound on the size of a file the program takes in: far above any real event file (256 MiB
// are some three million events of 82 bytes), far below a file that would exhaust the memory of a
// reader that holds it whole, or keep the scan reading for minutes. Every reader checks the size
// its own open found (fstat of the descriptor it reads), never a size asked for by name. A file
// beyond the bound is left as it is: its command is refused with a box that names both sizes.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/Platform.h"

namespace jb {

inline constexpr std::int64_t kMaxFileBytes = std::int64_t{256} * 1024 * 1024;

// Whether a file of size bytes may be read.
constexpr bool WithinFileBound(std::int64_t size) {
  return size <= kMaxFileBytes;
}

// A size in MB (of 1024 * 1024 bytes) as the boxes name it: rounded up, so that a file beyond the
// bound never reads as the bound itself.
std::int64_t MegabytesOf(std::int64_t size);

// "EREIGNIS.DAT ist 40960 MB groß; Jahresbote liest Ereignisdateien bis 256 MB." in Windows-1252;
// subject names the file (Windows-1252 as well).
std::string FileTooLargeText(std::string_view subject, std::int64_t size);

// A file beyond the bound, found before anything was read from it or written anywhere.
class FileTooLarge : public std::runtime_error {
 public:
  FileTooLarge(std::string subject, std::int64_t size);
  const std::string& Subject() const { return subject_; }
  std::int64_t Size() const { return size_; }

 private:
  std::string subject_;
  std::int64_t size_;
};

// Throws FileTooLarge for subject where size is beyond the bound.
void RequireWithinFileBound(std::int64_t size, std::string_view subject);

// The refusal of a command: the exclamation beep, then FileTooLargeText and that nothing was
// changed, under caption, with OK.
void ShowFileTooLarge(MessageBoxService& boxes, const FileTooLarge& error, std::string_view caption,
                      BoxOwner owner = BoxOwner::MainWindow);

// A command whose memory ran out (std::bad_alloc) ends with this box in place of the program.
inline constexpr std::string_view kOutOfMemoryText =
    "Der Arbeitsspeicher reichte nicht aus. Es wurde nichts ge\xE4ndert.";

// The exclamation beep, then kOutOfMemoryText under caption, with OK.
void ShowOutOfMemory(MessageBoxService& boxes, std::string_view caption,
                     BoxOwner owner = BoxOwner::MainWindow);

}  // namespace jb
