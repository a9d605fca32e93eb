/*
 * Turns a size beyond the bound into a FileTooLarge whose message is already the finished German
 * sentence, so that the box shown for it only has to append that nothing was changed.
 */
#include "base/FileBound.h"

#include <utility>

#include "base/Platform.h"

namespace jb {

namespace {

constexpr std::int64_t kMegabyte = 1024 * 1024;
constexpr std::string_view kNothingChanged = " Es wurde nichts ge\xE4ndert.";

}  // namespace

std::int64_t MegabytesOf(std::int64_t size) {
  // Division drops the remainder, so a started megabyte adds one: 268435456 bytes give 256, a
  // single byte more gives 257.
  return size / kMegabyte + (size % kMegabyte > 0 ? 1 : 0);
}

std::string FileTooLargeText(std::string_view subject, std::int64_t size) {
  std::string text(subject);
  text += " ist ";
  text += std::to_string(MegabytesOf(size));
  text += " MB gro\xDF; Jahresbote liest Ereignisdateien bis ";
  text += std::to_string(MegabytesOf(kMaxFileBytes));
  text += " MB.";
  return text;
}

// The base is built before the members, so the text is made from subject while it still holds the
// name; the move comes after.
FileTooLarge::FileTooLarge(std::string subject, std::int64_t size)
    : std::runtime_error(FileTooLargeText(subject, size)),
      subject_(std::move(subject)),
      size_(size) {}

void RequireWithinFileBound(std::int64_t size, std::string_view subject) {
  if (!WithinFileBound(size)) {
    throw FileTooLarge(std::string(subject), size);
  }
}

void ShowFileTooLarge(MessageBoxService& boxes, const FileTooLarge& error, std::string_view caption,
                      BoxOwner owner) {
  boxes.Beep(BeepKind::Exclamation);
  boxes.Show(owner, std::string(error.what()) + std::string(kNothingChanged), caption,
             BoxButtons::Ok);
}

void ShowOutOfMemory(MessageBoxService& boxes, std::string_view caption, BoxOwner owner) {
  boxes.Beep(BeepKind::Exclamation);
  boxes.Show(owner, kOutOfMemoryText, caption, BoxButtons::Ok);
}

}  // namespace jb
