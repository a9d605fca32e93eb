#include "shell/TReminderApp.h"

#include <utility>

#include "desktop/DesktopEntry.h"
#include "desktop/qt/AppIcon.h"
#include "shell/DeferredIconStyle.h"
#include "widgets/QtGermanTranslation.h"

namespace jb {

TReminderApp::TReminderApp(int& argc, char** argv) : QApplication(argc, argv) {
  // The menu bar stays in the window: a global menu elsewhere on the desktop would lose the help
  // menu's place at the right end. Qt would otherwise ask the session bus for a global menu as the
  // menu bar is made, and with no bus running that starts dbus-launch, a fork while fontconfig
  // works on its own thread.
  setAttribute(Qt::AA_DontUseNativeMenuBar);
  // Before the first widget, which would make the style the application chooses by itself.
  setStyle(new DeferredIconStyle);
  // The window class, which both desktop entries name.
  setApplicationName(QLatin1String(kWindowClass));
  // Wayland compositors find the window's desktop entry and icon by this name.
  setDesktopFileName(QLatin1String(kDesktopName));
  // The flower for every window of the program, the boxes and dialogs included.
  setWindowIcon(JahresboteIcon());
  // Qt's own texts in German, as the program's: the file dialog and the edit fields' menus. The
  // translation is mapped, not read, so it costs the start next to nothing.
  InstallQtGermanTranslation();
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
  // The window goes as the event loop ends, while the application object still stands; from here
  // on MainWindow() is nullptr, so that nothing that outlives the loop reaches a window that is
  // gone.
  mainWindow_.reset();
  return code;
}

}  // namespace jb
