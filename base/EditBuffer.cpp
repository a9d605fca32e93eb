/*
 * Strips leading blanks by shifting the whole buffer, NUL included.
 */
#include "base/EditBuffer.h"

#include <cstring>

namespace jb {

void TrimLeading(EditBuffer& text) {
  std::size_t blanks = 0;
  while (blanks < text.size() && text[blanks] == ' ') {
    ++blanks;
  }
  if (blanks > 0) {
    // Source and target overlap, hence memmove.
    std::memmove(text.data(), text.data() + blanks, text.size() - blanks);
  }
}

}  // namespace jb
