#pragma once
// The first copy's answer to a second start in its data directory: the program comes to the front,
// the main window restored from an icon, and the modal dialog on top of it, where one is open,
// gets the activation, since that is where the user's keys have to go.

#include <QObject>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

class QWidget;

namespace jb {

class RaiseRequests : public QObject {
 public:
  // Answers the requests arriving on listenFd (SingleInstance::ListenFd; nothing when it is -1)
  // with BringToFront(mainWindow(), the request's token), once per burst of requests.
  RaiseRequests(int listenFd, std::function<QWidget*()> mainWindow);
  ~RaiseRequests() override;

 private:
  void Arrived();

  int listenFd_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<QWidget*()> mainWindow_;
  bool report_ = false;
};

}  // namespace jb
