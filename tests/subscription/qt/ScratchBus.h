#pragma once
// A dbus-daemon of a test's own, listening on a socket at a path the process named in its bus
// address before Qt or GLib first looked for a bus, and a real Secret Service on it
// (gnome-keyring-daemon). No service files: nothing is started on demand, so a missing service
// stays missing. Each child dies with the test process, even one that crashes.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTest>
#include <fstream>
#include <string>

namespace jb::test {

inline void DieWithTheTest(QProcess& process) {
  process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

inline void Stop(QProcess& process) {
  if (process.state() == QProcess::NotRunning)
    return;
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(5000);
  }
}

class ScratchBus {
 public:
  // Listens on socket; its configuration and log go to dir.
  ScratchBus(const std::string& dir, const std::string& socket) : socket_(socket) {
    const std::string config = dir + "/bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC "
                             "\"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:path="
                          << socket
                          << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
      ADD_FAILURE() << "no dbus-daemon on the PATH (Debian package dbus-daemon)";
      return;
    }
    // Its complaints (no higher limit of open files for a user without the right) go to a file.
    daemon_.setStandardErrorFile(QString::fromStdString(dir + "/dbus-daemon.log"));
    DieWithTheTest(daemon_);
    daemon_.start(daemon, {QStringLiteral("--config-file=") + QString::fromStdString(config),
                           QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // The address is printed once the socket listens.
    if (!daemon_.waitForStarted(10000) ||
        !QTest::qWaitFor([this] { return daemon_.canReadLine(); }, 10000)) {
      ADD_FAILURE() << "dbus-daemon did not start";
      return;
    }
    running_ = true;
  }
  ~ScratchBus() { Stop(daemon_); }
  ScratchBus(const ScratchBus&) = delete;
  ScratchBus& operator=(const ScratchBus&) = delete;

  bool Running() const { return running_; }
  QString Address() const { return QStringLiteral("unix:path=") + QString::fromStdString(socket_); }

 private:
  std::string socket_;
  QProcess daemon_;
  bool running_ = false;
};

// gnome-keyring-daemon's Secret Service on the session bus, its login keyring unlocked (made
// anew in $XDG_DATA_HOME/keyrings) with a password on its standard input, as a login would.
class ScratchKeyring {
 public:
  explicit ScratchKeyring(const QString& busAddress) {
    const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (keyring.isEmpty()) {
      ADD_FAILURE() << "no gnome-keyring-daemon on the PATH (Debian package gnome-keyring)";
      return;
    }
    // It may grumble that it cannot lock its memory; that is no failure of the test.
    daemon_.setStandardOutputFile(QProcess::nullDevice());
    daemon_.setStandardErrorFile(QProcess::nullDevice());
    DieWithTheTest(daemon_);
    daemon_.start(keyring, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                            QStringLiteral("--components=secrets")});
    if (!daemon_.waitForStarted(10000)) {
      ADD_FAILURE() << "gnome-keyring-daemon did not start";
      return;
    }
    daemon_.write("scratch keyring password");
    daemon_.closeWriteChannel();
    // A connection of its own, so that the process's session bus is first opened by the code
    // under test.
    const QString name = QStringLiteral("keyring probe");
    bool up = false;
    {
      QDBusConnection probe = QDBusConnection::connectToBus(busAddress, name);
      up = QTest::qWaitFor(
          [&] {
            return probe.interface()
                ->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))
                .value();
          },
          10000);
    }
    QDBusConnection::disconnectFromBus(name);
    if (!up)
      ADD_FAILURE() << "gnome-keyring-daemon did not take org.freedesktop.secrets";
    running_ = up;
  }
  ~ScratchKeyring() { Stop(daemon_); }
  ScratchKeyring(const ScratchKeyring&) = delete;
  ScratchKeyring& operator=(const ScratchKeyring&) = delete;

  bool Running() const { return running_; }

 private:
  QProcess daemon_;
  bool running_ = false;
};

}  // namespace jb::test
