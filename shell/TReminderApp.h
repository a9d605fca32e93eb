#pragma once
// The application object: the Qt application named by the program's window class, and its one
// main window.

#include <QApplication>
#include <memory>

#include "shell/TReminderWindow.h"

namespace jb {

inline constexpr char kMainWindowTitle[] = "Jahresbote 1.9";

class TReminderApp : public QApplication {
 public:
  // argc and argv go to Qt, which takes out the options it knows.
  TReminderApp(int& argc, char** argv);
  ~TReminderApp() override;

  // Makes the main window "Jahresbote 1.9", with no parent; Run shows it.
  void InitMainWindow(WindowServices services);
  // The main window, or nullptr while it is being made and after Run.
  TReminderWindow* MainWindow() const;
  // Shows the main window and runs the message loop until it closes; returns the exit code.
  int Run();

 private:
  std::unique_ptr<TReminderWindow> mainWindow_;
};

}  // namespace jb
