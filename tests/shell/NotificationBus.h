#pragma once
// A private session bus for one test, a dbus-daemon of its own on a socket in a scratch folder, and
// the tests' notification server (NotificationServer.cpp) on it, whose calls the test reads back.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>
#include <fstream>
#include <string>
#include <vector>

namespace jb::test {

class PrivateBus {
 public:
  // Listens on dir/bus; Address() is empty when the daemon could not be started.
  explicit PrivateBus(const std::string& dir) {
    const std::string config = dir + "/bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC "
                             "\"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:path="
                          << dir
                          << "/bus</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    // No service files: nothing is started on demand, so a missing server stays missing.
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
      ADD_FAILURE() << "no dbus-daemon on the PATH (Debian package dbus-daemon)";
      return;
    }
    // Its complaints (no higher limit of open files for a user without the right) go to a file.
    daemon_.setStandardErrorFile(QString::fromStdString(dir + "/dbus-daemon.log"));
    daemon_.start(daemon, {QStringLiteral("--config-file=") + QString::fromStdString(config),
                           QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // The address is printed once the socket listens.
    if (!daemon_.waitForStarted(10000) || !WaitForLine(daemon_, 10000)) {
      ADD_FAILURE() << "dbus-daemon did not start";
      return;
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed().toStdString();
  }
  ~PrivateBus() {
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& Address() const { return address_; }

  static bool WaitForLine(QProcess& process, int ms) {
    return QTest::qWaitFor([&] { return process.canReadLine(); }, ms);
  }

 private:
  QProcess daemon_;
  std::string address_;
};

class NotificationServer {
 public:
  // options: "--markup", "--hold"; see NotificationServer.cpp.
  NotificationServer(const std::string& address, const QStringList& options = {}) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { Read(); });
    process_.start(QStringLiteral(JB_NOTIFICATION_SERVER),
                   QStringList{QString::fromStdString(address)} + options);
    if (!process_.waitForStarted(10000) || !QTest::qWaitFor([this] { return ready; }, 10000))
      ADD_FAILURE() << "the notification server did not start";
  }
  ~NotificationServer() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000))
      process_.kill();
    process_.waitForFinished(5000);
  }
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;

  // Runs the event loop until count calls of method have come, or ms have passed.
  bool WaitFor(const char* method, std::size_t count, int ms = 20000) {
    return QTest::qWaitFor([&] { return Calls(method).size() >= count; }, ms);
  }

  std::vector<QJsonObject> Calls(const char* method) const {
    std::vector<QJsonObject> found;
    for (const QJsonObject& call : calls) {
      if (call.value(QLatin1String("method")).toString() == QLatin1String(method))
        found.push_back(call);
    }
    return found;
  }

  // The methods called and the commands carried out, in the order the server met them.
  std::vector<std::string> Order() const {
    std::vector<std::string> order;
    for (const QJsonObject& call : calls) {
      for (const char* key : {"method", "command"}) {
        if (call.contains(QLatin1String(key)))
          order.push_back(call.value(QLatin1String(key)).toString().toStdString());
      }
    }
    return order;
  }

  // Runs the event loop until the client with the bus name sender has left the bus, or ms have
  // passed. Once it has, every message it sent has reached the server.
  bool WaitForGone(const QString& sender, int ms = 20000) {
    return QTest::qWaitFor(
        [&] {
          for (const QJsonObject& call : calls) {
            if (call.value(QLatin1String("gone")).toString() == sender)
              return true;
          }
          return false;
        },
        ms);
  }

  // One command line for the server: "answer", "invoke ID ACTION", "token ID TOKEN" ...
  void Command(const QString& line) {
    process_.write((line + QLatin1Char('\n')).toUtf8());
    process_.waitForBytesWritten(5000);
  }

  std::vector<QJsonObject> calls;
  bool ready = false;

 private:
  void Read() {
    while (process_.canReadLine()) {
      const QJsonObject line = QJsonDocument::fromJson(process_.readLine()).object();
      if (line.value(QLatin1String("ready")).toBool()) {
        ready = true;
      } else {
        calls.push_back(line);
      }
    }
  }

  QProcess process_;
};

}  // namespace jb::test
