#pragma once
// The desktop's notifications as the main window raises them, behind an interface of their own so
// that the window's tests script them without a session bus.

#include <functional>
#include <string>

namespace jb {

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Raises one notification with the program's summary and icon; body is plain text in UTF-8.
  // Returns at once: whether and when a desktop shows it is the notifier's business, and no
  // failure comes back.
  virtual void Show(const std::string& body) = 0;
};

// Called when the user clicks a notification of this run; activationToken is the desktop's token
// for bringing a window to the front, or empty where it gives none.
using NotificationClicked = std::function<void(const std::string& activationToken)>;

}  // namespace jb
