// A notification server of the tests' own: org.freedesktop.Notifications on the bus it is given,
// recording every call as one line of JSON on standard output, and emitting the server's signals
// when told to on standard input.
//
//   jb_test_notification_server ADDRESS [--markup] [--hold]
//
//   --markup  GetCapabilities names "body-markup"
//   --hold    no call is answered until the command "answer"
//
// Commands, one a line: "answer" (the held calls are answered, later ones at once), "invoke ID
// ACTION", "token ID TOKEN", "closed ID REASON". Output: {"ready":true} once the name is owned,
// then {"method":"GetCapabilities", "sender":...} and {"method":"Notify", "app_name":..., "id":N}
// and so on; each command as {"command":"answer"} as it is carried out, in its place among the
// calls; and {"gone":NAME} once a client has left the bus, which the bus tells only after every
// message of that client.

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>
#include <vector>

namespace {

constexpr char kConnection[] = "notification-server";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";

void Print(const QJsonObject& line) {
  const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
  std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

class Server : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  Server(bool markup, bool hold) : markup_(markup), hold_(hold) {}

  void Answer() {
    hold_ = false;
    for (const QDBusMessage& reply : held_)
      Bus().send(reply);
    held_.clear();
  }

  void Emit(const QString& name, const QVariantList& arguments) {
    QDBusMessage signal =
        QDBusMessage::createSignal(QLatin1String(kPath), QLatin1String(kInterface), name);
    signal.setArguments(arguments);
    Bus().send(signal);
  }

 public Q_SLOTS:
  QStringList GetCapabilities() {
    Print({{"method", "GetCapabilities"}, {"sender", message().service()}});
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions")};
    if (markup_)
      capabilities << QStringLiteral("body-markup");
    Reply(QVariant(capabilities));
    return capabilities;
  }

  uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
              const QString& summary, const QString& body, const QStringList& actions,
              const QVariantMap& hints, int expireTimeout) {
    const uint id = ++lastId_;
    Print({{"method", "Notify"},
           {"app_name", appName},
           {"replaces_id", static_cast<qint64>(replacesId)},
           {"app_icon", appIcon},
           {"summary", summary},
           {"body", body},
           {"actions", QJsonArray::fromStringList(actions)},
           {"hints", QJsonObject::fromVariantMap(hints)},
           {"expire_timeout", expireTimeout},
           {"id", static_cast<qint64>(id)},
           {"sender", message().service()}});
    Reply(QVariant(id));
    return id;
  }

  void CloseNotification(uint id) {
    Print({{"method", "CloseNotification"}, {"id", static_cast<qint64>(id)}});
  }

 private:
  static QDBusConnection Bus() { return QDBusConnection(QLatin1String(kConnection)); }

  // A held call gets its answer later, from Answer.
  void Reply(const QVariant& value) {
    if (!hold_)
      return;
    setDelayedReply(true);
    held_.push_back(message().createReply(value));
  }

  bool markup_;
  bool hold_;
  uint lastId_ = 0;
  std::vector<QDBusMessage> held_;
};

// Tells of the clients that leave the bus.
class Departures : public QObject {
  Q_OBJECT

 public Q_SLOTS:
  void NameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner) {
    if (name.startsWith(QLatin1Char(':')) && !oldOwner.isEmpty() && newOwner.isEmpty())
      Print({{"gone", name}});
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: %s ADDRESS [--markup] [--hold]\n", argv[0]);
    return 2;
  }
  QDBusConnection bus = QDBusConnection::connectToBus(args[1], QLatin1String(kConnection));
  if (!bus.isConnected()) {
    std::fprintf(stderr, "cannot connect to %s\n", qPrintable(args[1]));
    return 1;
  }
  Server server(args.contains(QStringLiteral("--markup")), args.contains(QStringLiteral("--hold")));
  if (!bus.registerObject(QLatin1String(kPath), &server, QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QLatin1String(kInterface))) {
    std::fprintf(stderr, "cannot own %s\n", kInterface);
    return 1;
  }

  Departures departures;
  bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
              QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
              &departures, SLOT(NameOwnerChanged(QString, QString, QString)));

  QByteArray pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[512];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      app.quit();  // the test has gone
      return;
    }
    pending.append(buffer, got);
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
      const QStringList words = QString::fromUtf8(pending.left(end)).split(QLatin1Char(' '));
      pending.remove(0, end + 1);
      Print({{"command", words.value(0)}});
      if (words.value(0) == QLatin1String("answer")) {
        server.Answer();
      } else if (words.value(0) == QLatin1String("invoke") && words.size() == 3) {
        server.Emit(QStringLiteral("ActionInvoked"), {words[1].toUInt(), words[2]});
      } else if (words.value(0) == QLatin1String("token") && words.size() == 3) {
        server.Emit(QStringLiteral("ActivationToken"), {words[1].toUInt(), words[2]});
      } else if (words.value(0) == QLatin1String("closed") && words.size() == 3) {
        server.Emit(QStringLiteral("NotificationClosed"), {words[1].toUInt(), words[2].toUInt()});
      }
    }
  });
  Print({{"ready", true}});
  return app.exec();
}

#include "NotificationServer.moc"
