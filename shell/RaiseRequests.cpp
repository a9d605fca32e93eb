/*
 * Brings the running program to the front when a request arrives on the listening descriptor. The
 * notifier calls Arrived from the event loop; it takes the waiting requests, raises the window
 * once for the whole batch and, where the report variable is 1, writes what was raised to standard
 * error.
 */
#include "shell/RaiseRequests.h"

#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "shell/SingleInstance.h"

namespace jb {

QWidget* RaiseProgram(QWidget* mainWindow) {
  if (mainWindow != nullptr) {
    if (mainWindow->isMinimized())
      mainWindow->showNormal();
    mainWindow->raise();
  }
  // An open modal dialog blocks the main window's input, so the dialog gets the focus, above the
  // main window raised just before.
  QWidget* target = QApplication::activeModalWidget();
  if (target == nullptr)
    target = mainWindow;
  if (target == nullptr)
    return nullptr;
  target->raise();
  target->activateWindow();
  return target;
}

RaiseRequests::RaiseRequests(int listenFd, std::function<QWidget*()> mainWindow)
    : listenFd_(listenFd), mainWindow_(std::move(mainWindow)) {
  const char* report = std::getenv(kReportRaiseVariable);
  report_ = report != nullptr && std::strcmp(report, "1") == 0;
  // With a negative descriptor no notifier is made, so Arrived is never called.
  if (listenFd_ < 0)
    return;
  notifier_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Arrived(); });
}

RaiseRequests::~RaiseRequests() = default;

void RaiseRequests::Arrived() {
  const int requests = AcceptRaiseRequests(listenFd_);
  if (requests == 0)
    return;
  QWidget* raised = RaiseProgram(mainWindow_ ? mainWindow_() : nullptr);
  if (!report_)
    return;
  std::string line = kRaisedMessage;
  line += raised != nullptr ? std::string(raised->metaObject()->className()) + " " +
                                  raised->objectName().toStdString()
                            : std::string("nothing");
  line += '\n';
  // One line per request, so that a test can count them.
  for (int i = 0; i < requests; ++i) {
    const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    (void)written;
  }
}

}  // namespace jb
