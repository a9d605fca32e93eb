#include "desktop/qt/DBusNotifier.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <mutex>
#include <utility>

#include "desktop/EventNotifier.h"
#include "desktop/SessionBus.h"
#include "desktop/qt/AppIcon.h"

namespace jb {

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
constexpr char kAppName[] = "Jahresbote";
constexpr char kBodyMarkup[] = "body-markup";
constexpr char kDesktopEntryHint[] = "desktop-entry";

QDBusMessage ServerCall(const char* method) {
  return QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                        QLatin1String(kInterface), QLatin1String(method));
}

int connectionCount = 0;  // names the connections of the run apart

}  // namespace

struct DBusNotifier::Handover {
  std::mutex mutex;
  DBusNotifier* owner = nullptr;  // nullptr once the notifier is gone
};

DBusNotifier::DBusNotifier(std::string address, NotificationClicked clicked)
    : address_(std::move(address)),
      clicked_(std::move(clicked)),
      connectionName_(QStringLiteral("jahresbote-notifications-%1").arg(++connectionCount)),
      handover_(std::make_shared<Handover>()) {
  handover_->owner = this;
}

DBusNotifier::~DBusNotifier() {
  {
    const std::lock_guard lock(handover_->mutex);
    handover_->owner = nullptr;
  }
  if (connecting_.joinable())
    connecting_.join();
  if (state_ != State::Idle)
    QDBusConnection::disconnectFromBus(connectionName_);
}

void DBusNotifier::Show(const std::string& body) {
  switch (state_) {
    case State::NoBus:
      return;
    case State::Ready:
      Send(body);
      return;
    case State::Idle:
      waiting_.push_back(body);
      state_ = State::Connecting;
      // Shown as the window is made, before its first paint: the connection waits for the event
      // loop, so that the start does not share its time with it.
      QTimer::singleShot(0, this, [this] { Connect(); });
      return;
    case State::Connected:
      waiting_.push_back(body);
      AskCapabilities();
      return;
    case State::Connecting:
    case State::Asking:
      waiting_.push_back(body);
      return;
  }
}

void DBusNotifier::Connect() {
  // Connecting waits for the bus's answer to the first message, which a bus that hangs might
  // never give: it is no work for the window's thread.
  connecting_ = std::thread(
      [handover = handover_, address = QString::fromStdString(address_), name = connectionName_] {
        const bool connected = QDBusConnection::connectToBus(address, name).isConnected();
        const std::lock_guard lock(handover->mutex);
        if (DBusNotifier* owner = handover->owner) {
          QMetaObject::invokeMethod(
              owner, [owner, connected] { owner->Connected(connected); }, Qt::QueuedConnection);
        }
      });
}

void DBusNotifier::Connected(bool connected) {
  if (connecting_.joinable())
    connecting_.join();
  if (!connected) {
    state_ = State::NoBus;
    waiting_.clear();
    return;
  }
  // From any sender: naming the service would make Qt ask the bus for its owner and wait.
  QDBusConnection bus(connectionName_);
  bus.connect(QString(), QLatin1String(kPath), QLatin1String(kInterface),
              QStringLiteral("ActionInvoked"), this, SLOT(ActionInvoked(uint, QString)));
  bus.connect(QString(), QLatin1String(kPath), QLatin1String(kInterface),
              QStringLiteral("ActivationToken"), this, SLOT(ActivationToken(uint, QString)));
  bus.connect(QString(), QLatin1String(kPath), QLatin1String(kInterface),
              QStringLiteral("NotificationClosed"), this, SLOT(NotificationClosed(uint, uint)));
  state_ = State::Connected;
  AskCapabilities();
}

void DBusNotifier::AskCapabilities() {
  if (state_ != State::Connected)
    return;
  state_ = State::Asking;
  auto* call = new QDBusPendingCallWatcher(
      QDBusConnection(connectionName_).asyncCall(ServerCall("GetCapabilities")), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, &DBusNotifier::Capabilities);
}

void DBusNotifier::Capabilities(QDBusPendingCallWatcher* call) {
  call->deleteLater();
  const QDBusPendingReply<QStringList> reply = *call;
  if (reply.isError()) {
    const QDBusError::ErrorType error = reply.error().type();
    if (error != QDBusError::UnknownMethod && error != QDBusError::UnknownInterface) {
      // No server on the bus, or none that answers: what waited is not shown, and the next
      // notification asks again, as a server may have started since.
      state_ = State::Connected;
      waiting_.clear();
      return;
    }
    markup_ = false;  // a server that cannot tell is taken to show the text as it is
  } else {
    markup_ = reply.value().contains(QLatin1String(kBodyMarkup));
  }
  state_ = State::Ready;
  for (const std::string& body : std::exchange(waiting_, {}))
    Send(body);
}

void DBusNotifier::Send(const std::string& body) {
  QDBusMessage message = ServerCall("Notify");
  const QString name = QLatin1String(kDesktopName);
  message << QLatin1String(kAppName) << uint{0} << name << QString::fromUtf8(kNotificationSummary)
          << QString::fromStdString(markup_ ? EscapeBodyMarkup(body) : body)
          << QStringList{QLatin1String(kNotificationDefaultAction),
                         QString::fromUtf8(kNotificationActionLabel)}
          << QVariantMap{{QLatin1String(kDesktopEntryHint), name}} << qint32{-1};
  auto* call =
      new QDBusPendingCallWatcher(QDBusConnection(connectionName_).asyncCall(message), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, &DBusNotifier::Sent);
}

void DBusNotifier::Sent(QDBusPendingCallWatcher* call) {
  call->deleteLater();
  const QDBusPendingReply<uint> reply = *call;
  if (!reply.isError())
    shown_.insert(reply.value());
}

void DBusNotifier::ActionInvoked(uint id, const QString& action) {
  // The signal goes to every client of the server: only this run's notifications count.
  if (action != QLatin1String(kNotificationDefaultAction) || shown_.count(id) == 0)
    return;
  const QString token = tokens_.count(id) != 0 ? tokens_[id] : QString();
  tokens_.erase(id);
  if (clicked_)
    clicked_(token.toStdString());
}

void DBusNotifier::ActivationToken(uint id, const QString& token) {
  // Kept whatever the id, until the click it comes before or the notification's closing: the
  // click decides whether it is this run's.
  tokens_[id] = token;
}

void DBusNotifier::NotificationClosed(uint id, uint reason) {
  (void)reason;
  shown_.erase(id);
  tokens_.erase(id);
}

std::unique_ptr<Notifier> MakeSessionNotifier(NotificationClicked clicked) {
  std::optional<std::string> address = SessionBusAddress();
  if (!address)
    return nullptr;
  return std::make_unique<DBusNotifier>(std::move(*address), std::move(clicked));
}

}  // namespace jb
