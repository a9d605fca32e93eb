// ParseContactsSettings on any bytes. Whatever it takes for a KONTAKTE.INI comes back the same
// when written and read again: the text it is written as is well-formed UTF-8 in lines ended by
// LF, each a comment, a section or a key, and reads back to equal settings and the same bytes.
// Nothing that is no such file (no [Abonnement]) is taken for one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Cp1252.h"
#include "fuzz/FuzzSupport.h"
#include "subscription/ContactsSettings.h"

namespace {

using jb::fuzz::Require;

bool EveryLineReadable(std::string_view text) {
  if (!text.ends_with('\n')) {
    return false;
  }
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.find('\r') != std::string_view::npos) {
      return false;
    }
    const bool fine = line.empty() || line.front() == ';' ||
                      (line.front() == '[' && line.back() == ']') ||
                      line.find('=') != std::string_view::npos;
    if (!fine) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = data == nullptr
                                     ? std::string_view()
                                     : std::string_view(reinterpret_cast<const char*>(data), size);
  const std::optional<jb::ContactsSettings> settings = jb::ParseContactsSettings(bytes);
  if (!settings) {
    return 0;
  }
  Require(bytes.find("[Abonnement]") != std::string_view::npos,
          "no file without [Abonnement] is taken for one");
  const std::string text = jb::ContactsSettingsText(*settings);
  Require(jb::IsValidUtf8(text), "written as well-formed UTF-8");
  Require(EveryLineReadable(text), "written in lines of LF, each a comment, a section or a key");
  const std::optional<jb::ContactsSettings> again = jb::ParseContactsSettings(text);
  Require(again.has_value(), "what is written is read");
  Require(*again == *settings, "read back the same");
  Require(jb::ContactsSettingsText(*again) == text, "written again the same bytes");
  return 0;
}
