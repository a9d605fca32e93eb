#include "shell/TReminderApp.h"

#include <utility>

#include "shell/AppIcon.h"

namespace jb {

TReminderApp::TReminderApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("MyProgram"));
  // Wayland compositors find the window's desktop entry and icon by this name.
  setDesktopFileName(QLatin1String(kDesktopName));
  // The flower for every window of the program, the boxes and dialogs included.
  setWindowIcon(JahresboteIcon());
}

TReminderApp::~TReminderApp() = default;

void TReminderApp::InitMainWindow(WindowServices services) {
  mainWindow_ = std::make_unique<TReminderWindow>(nullptr, QString::fromUtf8(kMainWindowTitle),
                                                  std::move(services));
}

TReminderWindow* TReminderApp::MainWindow() const {
  return mainWindow_.get();
}

int TReminderApp::Run() {
  if (!mainWindow_)
    return 0;
  mainWindow_->show();
  const int code = exec();
  // The run ends with its window, as it always has; nothing may reach it afterwards.
  mainWindow_.reset();
  return code;
}

}  // namespace jb
