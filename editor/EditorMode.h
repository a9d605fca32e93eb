#pragma once
// The event editor's three modes, which decide what its change table means and what the commit
// does with it.

#include <cstdint>
#include <string_view>

namespace jb {

// The caption of the editor's dialogs, and of the boxes that end the editor before or in place of
// a change.
inline constexpr std::string_view kEditorCaption = "Ereignisse";

// Numbered as the menu commands 101 to 103 pass them.
enum class EditorMode : std::uint8_t { New = 0, Change = 1, Delete = 2 };

}  // namespace jb
