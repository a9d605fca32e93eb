#pragma once
// Servers that a test of following an address book brings up itself: a program (a Python script,
// Radicale) listening on a free port of 127.0.0.1, started with posix_spawn and ended with the
// test, and a certificate authority of the test's own with a server certificate for 127.0.0.1 and
// localhost, made with openssl at test time, for HTTPS that verifies.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/ChildProcess.h"
#include "tests/fakes/TempDir.h"

namespace jb::test {

// The Python with Debian's modules (python3-radicale ...): JB_SYSTEM_PYTHON3 where CMake set it
// for the test, else /usr/bin/python3, never a pyenv one found earlier on the PATH.
inline std::string SystemPython3() {
#ifdef JB_SYSTEM_PYTHON3
  return JB_SYSTEM_PYTHON3;
#else
  return "/usr/bin/python3";
#endif
}

// Takes the machine's proxy settings out of the environment, which Qt would send the requests to a
// test's unreachable servers through, so that the proxy answers in their place. Before the first
// connection Qt makes: at the start of main.
inline void DropProxyEnvironment() {
  for (const char* name :
       {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
    ::unsetenv(name);
}

// A port of 127.0.0.1 that nothing listened on a moment ago; while the object lives the port is
// held but not listened on, so that a connection to it is refused.
class ClosedLoopbackPort {
 public:
  ClosedLoopbackPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("cannot hold a port on 127.0.0.1");
    port_ = ntohs(address.sin_port);
  }
  ~ClosedLoopbackPort() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  ClosedLoopbackPort(const ClosedLoopbackPort&) = delete;
  ClosedLoopbackPort& operator=(const ClosedLoopbackPort&) = delete;

  int Port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// Whether something accepts connections on 127.0.0.1:port.
inline bool LoopbackPortAccepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return accepted;
}

// A server program on a free port of 127.0.0.1, ended (SIGKILL) when the object goes. Each "{port}"
// within an argument becomes the port. Where another process takes the port between the look and
// the server's bind, the server exits and another port is tried.
class LoopbackServer {
 public:
  LoopbackServer(const std::string& program, const std::vector<std::string>& args,
                 const std::string& dir, const Environment& env = ChildEnvironment({}, {}),
                 std::chrono::seconds patience = std::chrono::seconds(15))
      : errorFile_(dir + "/server-stderr.txt") {
    for (int attempt = 0; attempt < 3 && !child_; ++attempt) {
      const int port = ClosedLoopbackPort().Port();
      std::vector<std::string> filled;
      for (std::string arg : args) {
        for (std::size_t at = arg.find("{port}"); at != std::string::npos; at = arg.find("{port}"))
          arg.replace(at, 6, std::to_string(port));
        filled.push_back(std::move(arg));
      }
      auto child = std::make_unique<Child>(program, filled, env, dir, errorFile_);
      const auto deadline = std::chrono::steady_clock::now() + patience;
      while (child->Started() && std::chrono::steady_clock::now() < deadline) {
        if (LoopbackPortAccepts(port)) {
          port_ = port;
          child_ = std::move(child);
          break;
        }
        // Wait with no time reaps a server that gave up (a port taken) and tells it apart.
        if (child->Wait(std::chrono::seconds(0)).has_value() || !child->Started())
          break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }

  // Whether the server came up; ErrorLog says why not.
  bool Started() const { return child_ != nullptr; }
  int Port() const { return port_; }
  // What the server wrote to its standard error.
  std::string ErrorLog() const {
    try {
      return TempDir::ReadFile(errorFile_);
    } catch (const std::exception&) {
      return {};
    }
  }

 private:
  std::string errorFile_;
  std::unique_ptr<Child> child_;
  int port_ = 0;
};

// A certificate authority made for the test and a server certificate it signed, for 127.0.0.1 and
// localhost, as PEM files in dir: ca.pem, server.pem, server.key. Error says what failed where
// openssl did.
class TestCertificates {
 public:
  explicit TestCertificates(const std::string& dir)
      : caFile_(dir + "/ca.pem"), certFile_(dir + "/server.pem"), keyFile_(dir + "/server.key") {
    const std::string caKey = dir + "/ca.key";
    const std::string request = dir + "/server.csr";
    const std::string extensions = dir + "/server.ext";
    try {
      TempDirWrite(extensions,
                   "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                   "basicConstraints=critical,CA:FALSE\n"
                   "keyUsage=critical,digitalSignature,keyEncipherment\n"
                   "extendedKeyUsage=serverAuth\n");
    } catch (const std::exception& e) {
      error_ = e.what();
      return;
    }
    const std::vector<std::vector<std::string>> steps = {
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", caKey, "-out", caFile_, "-days", "3", "-subj", "/CN=Jahresbote Test CA",
         "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
         "keyUsage=critical,keyCertSign,cRLSign"},
        {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         keyFile_, "-out", request, "-subj", "/CN=127.0.0.1"},
        {"x509", "-req", "-in", request, "-CA", caFile_, "-CAkey", caKey, "-CAcreateserial", "-out",
         certFile_, "-days", "2", "-extfile", extensions},
    };
    const std::optional<std::string> openssl = FindOnPath("openssl");
    if (!openssl) {
      error_ = "openssl not found (Debian package openssl)";
      return;
    }
    for (const std::vector<std::string>& step : steps) {
      const std::string errors = dir + "/openssl-stderr.txt";
      Child child(*openssl, step, ChildEnvironment({}, {}), dir, errors);
      const std::optional<int> code = child.Wait(std::chrono::seconds(30));
      if (!code || *code != 0) {
        error_ = "openssl " + step[0] + " failed: ";
        try {
          error_ += TempDir::ReadFile(errors);
        } catch (const std::exception&) {
        }
        return;
      }
    }
  }

  bool Made() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  const std::string& CaFile() const { return caFile_; }
  const std::string& CertFile() const { return certFile_; }
  const std::string& KeyFile() const { return keyFile_; }

  // The default TLS configuration with this CA as the only one trusted.
  QSslConfiguration TrustingCa() const {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(caFile_)));
    return tls;
  }

 private:
  static void TempDirWrite(const std::string& path, const std::string& text) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()))
      throw std::runtime_error("cannot write " + path);
  }

  std::string caFile_;
  std::string certFile_;
  std::string keyFile_;
  std::string error_;
};

}  // namespace jb::test
