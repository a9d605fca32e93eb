#pragma once
// Desktop notifications through the freedesktop notification service on the session bus. What a
// click on one of them does to the program is BringToFront's, which comes with this header.

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop/Notifier.h"
#include "desktop/qt/BringToFront.h"

class QDBusPendingCallWatcher;

namespace jb {

class DBusNotifier : public QObject, public Notifier {
  Q_OBJECT

 public:
  // Talks to org.freedesktop.Notifications on the bus at address (a D-Bus address). Nothing
  // happens before the first notification; then it connects on a thread of its own, asks the
  // server once whether it reads markup in bodies, and sends what waited. No call waits for an
  // answer: a slow or silent server delays nothing but its own notifications, and where there is
  // none they are dropped. clicked runs on this object's thread.
  DBusNotifier(std::string address, NotificationClicked clicked);
  ~DBusNotifier() override;

  void Show(const std::string& body) override;

  // True while notifications wait for the connection or for the server's first answer.
  bool Waiting() const { return state_ == State::Connecting || state_ == State::Asking; }

 private Q_SLOTS:
  void ActionInvoked(uint id, const QString& action);
  void ActivationToken(uint id, const QString& token);
  void NotificationClosed(uint id, uint reason);

 private:
  struct Handover;  // shared with the connecting thread

  enum class State {
    Idle,        // nothing asked for yet
    Connecting,  // the thread connects to the bus
    Connected,   // no server has answered yet
    Asking,      // the capabilities have been asked for
    Ready,       // the server answered: notifications go out at once
    NoBus,       // the bus could not be reached: nothing is sent this run
  };

  void Connect();
  void Connected(bool connected);
  void AskCapabilities();
  void Capabilities(QDBusPendingCallWatcher* call);
  void Send(const std::string& body);
  void Sent(QDBusPendingCallWatcher* call);

  std::string address_;
  NotificationClicked clicked_;
  QString connectionName_;
  std::shared_ptr<Handover> handover_;
  std::thread connecting_;
  State state_ = State::Idle;
  bool markup_ = false;
  std::vector<std::string> waiting_;
  std::set<uint> shown_;            // this run's notifications that the server still shows
  std::map<uint, QString> tokens_;  // their activation tokens, until clicked or closed
};

// A notifier on the session bus where one is there, else nullptr; the decision costs a look at the
// environment and one stat, and starts no bus.
std::unique_ptr<Notifier> MakeSessionNotifier(NotificationClicked clicked);

}  // namespace jb
