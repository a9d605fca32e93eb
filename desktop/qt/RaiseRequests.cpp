/*
 * Raises the main window when requests come in on a listening socket. The constructor arms a read
 * notifier on the descriptor; the event loop then leads to Arrived, which takes the pending
 * requests, raises once and, if the environment asked for it, reports on stderr. The descriptor is
 * only used here, not closed.
 */
#include "desktop/qt/RaiseRequests.h"

#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "desktop/SingleInstance.h"
#include "desktop/qt/BringToFront.h"

namespace jb {

RaiseRequests::RaiseRequests(int listenFd, std::function<QWidget*()> mainWindow)
    : listenFd_(listenFd), mainWindow_(std::move(mainWindow)) {
  const char* report = std::getenv(kReportRaiseVariable);
  report_ = report != nullptr && std::strcmp(report, "1") == 0;
  // Without a descriptor no notifier is made, so Arrived is never called.
  if (listenFd_ < 0)
    return;
  notifier_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Arrived(); });
}

// Defined here because deleting the notifier through its unique_ptr needs the complete
// QSocketNotifier, which the header only declares.
RaiseRequests::~RaiseRequests() = default;

void RaiseRequests::Arrived() {
  const std::vector<RaiseRequest> requests = AcceptRaiseRequests(listenFd_);
  if (requests.empty())
    return;
  // One raise for a burst of requests, with the newest token.
  QWidget* raised =
      BringToFront(mainWindow_ ? mainWindow_() : nullptr, requests.back().activationToken);
  if (!report_)
    return;
  std::string line = kRaisedMessage;
  line += raised != nullptr ? std::string(raised->metaObject()->className()) + " " +
                                  raised->objectName().toStdString()
                            : std::string("nothing");
  // One line per request, so that a test can count them.
  for (const RaiseRequest& request : requests) {
    const std::string text =
        line + (request.activationToken.empty() ? "" : " token ") + request.activationToken + "\n";
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    (void)written;
  }
}

}  // namespace jb
