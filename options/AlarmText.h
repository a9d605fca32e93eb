#pragma once
// The number typed into the ALARM dialog. Plain C++, shared by the window and by readers of the
// options that have no window.

#include <cstdint>
#include <optional>
#include <string_view>

namespace jb {

// The conversion of the ALARM field: leading blanks, an optional sign, decimal digits within the
// 16-bit range, and nothing after them.
std::optional<std::int16_t> ParseAlarmText(std::string_view text);

}  // namespace jb
