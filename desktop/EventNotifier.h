#pragma once
// Which announced events become desktop notifications, and their text: each event a refresh
// announces as today, once per run and day, with its sentence as the body.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "announce/Announcer.h"
#include "desktop/Notifier.h"

namespace jb {

// What every notification of the program carries besides its body.
inline constexpr char kNotificationSummary[] = "Jahresbote";
// The action a click on the notification itself invokes, and its label where a server shows one.
inline constexpr char kNotificationDefaultAction[] = "default";
inline constexpr char kNotificationActionLabel[] = "Anzeigen";

// A sentence of ANSAGE.TXT (Windows-1252 bytes) as UTF-8. A byte below 32, DEL and the five bytes
// the code page leaves undefined become U+FFFD, so that no control character of EREIGNIS.DAT
// reaches the desktop (a NUL would cut a D-Bus string short).
std::string NotificationBody(std::string_view sentence);

// body with &, < and > written as entities, for a server that reads markup in bodies.
std::string EscapeBodyMarkup(std::string_view body);

// Gives each event that a scan announces as today (D = 0) to the notifier, once per run: the key
// is the line as read and the day the scan measured it against, so that a refresh on the same day
// raises nothing new and the first refresh after midnight raises the events of the new day.
class EventNotifier : public AnnouncedEventReport {
 public:
  explicit EventNotifier(Notifier& notifier) : notifier_(notifier) {}

  void AnnouncedEvent(std::string_view line, std::int16_t d, const TDateStamp& now,
                      std::string_view sentence) override;

 private:
  Notifier& notifier_;
  std::set<std::pair<std::string, std::int32_t>> notified_;  // line, day as yyyymmdd
};

}  // namespace jb
