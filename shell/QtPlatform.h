#pragma once
// The platform services of the program on Qt 6: message boxes and the bell, the wait cursor, the
// local clock and the process exit.

#include <functional>

#include "calendar/Platform.h"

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

 private:
  std::function<QWidget*()> mainWindow_;
};

class QtWaitCursor : public WaitCursor {
 public:
  void Begin() override;
  void End() override;
};

class SystemClock : public Clock {
 public:
  TDateStamp Read() override;
};

class RealProcessExit : public ProcessExit {
 public:
  [[noreturn]] void Exit(int code) override;
};

}  // namespace jb
