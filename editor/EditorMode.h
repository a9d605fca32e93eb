#pragma once
// The event editor's three modes, which decide what its change table means and what the commit
// does with it.

#include <cstdint>

namespace jb {

// Numbered as the menu commands 101 to 103 pass them.
enum class EditorMode : std::uint8_t { New = 0, Change = 1, Delete = 2 };

}  // namespace jb
