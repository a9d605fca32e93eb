#pragma once
// The platform services of the program on Qt 6: message boxes and the bell, the wait cursor, the
// local clock and the process exit.

#include <functional>

#include "base/Platform.h"
#include "calendar/Clock.h"

class QDate;
class QTime;
class QWidget;

namespace jb {

class QtMessageBoxService : public MessageBoxService {
 public:
  // mainWindow gives the main window once it exists (nullptr before).
  explicit QtMessageBoxService(std::function<QWidget*()> mainWindow);
  void Beep(BeepKind kind) override;
  BoxAnswer Show(BoxOwner owner, std::string_view text, std::string_view caption,
                 BoxButtons buttons) override;
  void ShowFatal(std::string_view text) override;

  // The caption of the fatal box, the one a box without a caption of its own gets.
  static constexpr std::string_view kDefaultCaption = "Error";

 private:
  QWidget* OwnerWidget(BoxOwner owner) const;

  std::function<QWidget*()> mainWindow_;
};

// Qt's override cursor; End restores what the matching Begin replaced.
class QtWaitCursor : public WaitCursor {
 public:
  void Begin() override;
  void End() override;

 private:
  int depth_ = 0;
};

class SystemClock : public Clock {
 public:
  TDateStamp Read() override;
};

// The stamp of a local date and time, with the day of the week counted from 0 = Sunday.
TDateStamp DateStampFrom(const QDate& date, const QTime& time);

class RealProcessExit : public ProcessExit {
 public:
  // Ends the process at once: no destructor, exit handler or buffered output runs.
  [[noreturn]] void Exit(int code) override;
};

}  // namespace jb
