/*
 * Filters announced events down to new ones of today and passes their converted sentences to the
 * notifier; markup is not escaped on that way.
 */
#include "desktop/EventNotifier.h"

#include "base/Cp1252.h"

namespace jb {

std::string NotificationBody(std::string_view sentence) {
  return Cp1252ToUtf8(sentence, Utf8Controls::Replaced);
}

std::string EscapeBodyMarkup(std::string_view body) {
  std::string escaped;
  escaped.reserve(body.size());
  // One pass over the input, so the & of an entity just written is not escaped again.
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
  // 9 March 2024 gives 20240309.
  const std::int32_t day = now.Year * 10000 + now.Month * 100 + now.Day;
  if (!notified_.emplace(std::string(line), day).second)
    return;
  notifier_.Show(NotificationBody(sentence));
}

}  // namespace jb
