/*
 * Passes an announced event to notifier_ only when d is 0 and notified_ takes the line with the
 * current date as a new entry. The sentence arrives as Windows-1252 and goes through
 * NotificationBody, which makes UTF-8 of it without control characters. EscapeBodyMarkup is a step
 * of its own that AnnouncedEvent does not apply.
 */
#include "shell/EventNotifier.h"

#include "base/Cp1252.h"

namespace jb {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Windows-1252 reaches no further than the Basic Multilingual Plane.
    out += static_cast<char>(0xE0 | (c >> 12));
    // The euro sign, U+20AC, becomes the bytes E2 82 AC.
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsControl(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::string NotificationBody(std::string_view sentence) {
  std::string body;
  body.reserve(sentence.size() + sentence.size() / 8);
  for (char byte : sentence) {
    const char16_t c = Cp1252ToUnicode(static_cast<std::uint8_t>(byte));
    // Line breaks and tabs count as controls too, so each becomes U+FFFD.
    AppendUtf8(body, IsControl(c) ? kReplacement : c);
  }
  return body;
}

std::string EscapeBodyMarkup(std::string_view body) {
  std::string escaped;
  escaped.reserve(body.size());
  // Going byte by byte is enough, as the three characters never occur inside a multi-byte UTF-8
  // sequence. Escape a text once only: a second pass would escape the ampersands added by the
  // first.
  for (char c : body) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
        break;
    }
  }
  return escaped;
}

void EventNotifier::AnnouncedEvent(std::string_view line, std::int16_t d, const TDateStamp& now,
                                   std::string_view sentence) {
  if (d != 0)
    return;
  // Year 2024, month 3 and day 5 give 20240305, a different number for each calendar day.
  const std::int32_t day = now.Year * 10000 + now.Month * 100 + now.Day;
  if (!notified_.emplace(std::string(line), day).second)
    return;
  notifier_.Show(NotificationBody(sentence));
}

}  // namespace jb
