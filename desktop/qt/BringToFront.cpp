#include "desktop/qt/BringToFront.h"

#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>

namespace jb {

QWidget* BringToFront(QWidget* mainWindow, const std::string& activationToken) {
  // Qt's Wayland integration hands this variable to the compositor as it activates a window.
  if (!activationToken.empty() &&
      QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activationToken));
  if (mainWindow != nullptr) {
    // Only the icon goes: showNormal() would also take a maximised window out of its maximised
    // state, which the icon keeps.
    if (mainWindow->isMinimized())
      mainWindow->setWindowState(mainWindow->windowState() & ~Qt::WindowMinimized);
    mainWindow->show();
    mainWindow->raise();
  }
  QWidget* target = QApplication::activeModalWidget();
  if (target == nullptr)
    target = mainWindow;
  if (target == nullptr)
    return nullptr;
  target->raise();
  target->activateWindow();
  return target;
}

}  // namespace jb
