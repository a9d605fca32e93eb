// ParseAlarmText on any text, against the rule written another way: blanks, an optional sign,
// decimal digits that std::from_chars reads within 16 bits, and nothing after them.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "options/AlarmText.h"

namespace {

std::optional<std::int16_t> Reference(std::string_view text) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars would take a second sign and stop at the first non-digit; the rule allows neither.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  long long magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;  // beyond even 64 bits
  }
  const long long value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int16_t>::min() ||
      value > std::numeric_limits<std::int16_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = data == nullptr
                                    ? std::string_view()
                                    : std::string_view(reinterpret_cast<const char*>(data), size);
  jb::fuzz::Require(jb::ParseAlarmText(text) == Reference(text), "the ALARM number rule");
  return 0;
}
