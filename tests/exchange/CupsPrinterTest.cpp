#include "exchange/cups/CupsPrinter.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/exchange/FakeLibcups.h"
#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long a print may take before the test calls it hanging, and how long a job may take to
// pass the scheduler and reach the backend.
constexpr auto kPrintLimit = 20s;
constexpr auto kDeliveryLimit = 20s;

// A page of the list as the print builds it, with the bytes of 128 and above that Windows-1252
// gives to German names.
const std::string kDashLine =
    std::string(10, '-') + "  " + std::string(36, '-') + "  " + std::string(32, '-');
const std::string kStream = "Seite 1\r\n" + kDashLine + "\r\n" +
                            "24.12.1950  J\xFCrgen M\xFC\xDFig Stra\xDF"
                            "e                 Geburtstag \x80 10              \r\n"
                            "*** Ende der Liste ***\r\n\x0C\r\n";
// The same in UTF-8, written out by hand.
const std::string kStreamUtf8 = "Seite 1\r\n" + kDashLine + "\r\n" +
                                "24.12.1950  J\xC3\xBCrgen M\xC3\xBC\xC3\x9Fig Stra\xC3\x9F"
                                "e                 Geburtstag \xE2\x82\xAC 10              \r\n"
                                "*** Ende der Liste ***\r\n\x0C\r\n";

std::string AllByteValues() {
  std::string bytes;
  for (int b = 0; b < 256; ++b)
    bytes += static_cast<char>(b);
  return bytes;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush())
    throw std::runtime_error("cannot write " + file.string());
}

// Environment changes for a child: a value sets the variable, nothing removes it.
using Environment = std::map<std::string, std::optional<std::string>>;

void Apply(const Environment& environment) {
  for (const auto& [name, value] : environment) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
}

std::string FindProgram(const std::string& name) {
  std::vector<std::string> dirs = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};
  if (const char* path = std::getenv("PATH")) {
    std::stringstream list(path);
    for (std::string dir; std::getline(list, dir, ':');)
      dirs.push_back(dir);
  }
  for (const auto& dir : dirs) {
    const fs::path candidate = fs::path(dir) / name;
    if (access(candidate.c_str(), X_OK) == 0)
      return candidate.string();
  }
  throw std::runtime_error(name + " not found; scripts/install-deps.sh installs it");
}

// Runs a program to its end with environment applied; its standard output is returned in
// output when asked for, its standard error goes to log.
int Run(const std::vector<std::string>& argv, const Environment& environment, const fs::path& log,
        std::string* output = nullptr) {
  int pipeFds[2] = {-1, -1};
  if (output != nullptr && pipe(pipeFds) != 0)
    throw std::runtime_error("pipe failed");
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (output != nullptr)
      close(pipeFds[0]);
    Apply(environment);
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int nullFd = open("/dev/null", O_RDWR);
    dup2(nullFd, 0);
    dup2(output != nullptr ? pipeFds[1] : logFd, 1);
    dup2(logFd, 2);
    std::vector<char*> args;
    for (const auto& arg : argv)
      args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  if (output != nullptr) {
    close(pipeFds[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
      output->append(buffer, static_cast<std::size_t>(got));
    close(pipeFds[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A port on 127.0.0.1 held but never listened on, so that connections to it are refused.
class ClosedPort {
 public:
  ClosedPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot hold a port on 127.0.0.1");
    port_ = ntohs(address.sin_port);
  }
  ~ClosedPort() { close(fd_); }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// A port on 127.0.0.1 that nothing listened on a moment ago.
int FreePort() {
  return ClosedPort().port();
}

// Our backend: without arguments it names its device, otherwise it copies the job to the file its
// device URI names, with the job's title, options and document format beside it. The copy is
// renamed into place last, so a file that exists is complete.
constexpr char kBackend[] = R"sh(#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct jbcopy "Unknown" "Jahresbote test copy"'
  exit 0
fi
umask 022
out=${DEVICE_URI#jbcopy:}
if [ $# -ge 6 ]; then cat -- "$6"; else cat; fi > "$out.part" || exit 1
printf '%s' "$3" > "$out.title"
printf '%s' "$5" > "$out.options"
printf '%s' "$CONTENT_TYPE" > "$out.format"
mv -f "$out.part" "$out"
)sh";

// A driver that hands text to the device unchanged, so the backend sees what the queue got.
constexpr char kTextPpd[] = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "JBTEXT.PPD"
*Manufacturer: "Jahresbote"
*Product: "(Text Test)"
*ModelName: "Jahresbote Text Test"
*ShortNickName: "Jahresbote Text Test"
*NickName: "Jahresbote Text Test"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsFilter: "text/plain 0 -"
*OpenUI *PageSize: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "18 36 577 806"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
)ppd";

struct Queue {
  std::string name;
  bool raw = true;  // no driver; otherwise the pass-through text driver
  bool accepting = true;
  bool password = false;  // a job needs a user name and password
};

// A private CUPS scheduler on 127.0.0.1 with its own files, queues and backend, stopped by its
// process id. Everything lies below one scratch directory.
class Scheduler {
 public:
  Scheduler(std::vector<Queue> queues, std::optional<std::string> defaultQueue)
      : queues_(std::move(queues)) {
    // As root the scheduler runs the backend as lp, which must reach the output folder.
    chmod(dir_.Path().c_str(), 0755);
    root_ = dir_.Path();
    for (const char* sub : {"conf", "conf/ppd", "spool", "tmp", "cache", "state", "log", "bin",
                            "bin/backend", "out", "client", "client-state"})
      fs::create_directory(root_ / sub);
    chmod((root_ / "out").c_str(), 0777);
    // The system's filters, daemons and notifiers, but our own backends only.
    for (const auto& entry : fs::directory_iterator(kSystemServerBin)) {
      if (entry.path().filename() != "backend")
        fs::create_symlink(entry.path(), root_ / "bin" / entry.path().filename());
    }
    WriteAll(root_ / "bin/backend/jbcopy", kBackend);
    chmod((root_ / "bin/backend/jbcopy").c_str(), 0755);

    std::string printers;
    for (const Queue& queue : queues_) {
      const bool isDefault = defaultQueue && *defaultQueue == queue.name;
      printers += std::string(isDefault ? "<DefaultPrinter " : "<Printer ") + queue.name + ">\n";
      printers += "Info " + queue.name + "\n";
      printers += "MakeModel " +
                  std::string(queue.raw ? CupsPrinter::kRawMakeAndModel : "Jahresbote Text Test") +
                  "\n";
      printers += "DeviceURI jbcopy:" + Output(queue.name).string() + "\n";
      printers += "State Idle\n";
      printers += std::string("Accepting ") + (queue.accepting ? "Yes" : "No") + "\n";
      printers += "Shared No\n";
      if (queue.password)
        printers += "OpPolicy password\n";
      printers += isDefault ? "</DefaultPrinter>\n" : "</Printer>\n";
      if (!queue.raw)
        WriteAll(root_ / "conf/ppd" / (queue.name + ".ppd"), kTextPpd);
    }
    WriteAll(root_ / "conf/printers.conf", printers);
    WriteAll(root_ / "cups-files.conf", FilesConf());
    if (queues_.empty())
      throw std::logic_error("a scheduler needs a queue to wait for");

    std::string cupsd = FindProgram("cupsd");
    if (ReadAll("/sys/module/apparmor/parameters/enabled").starts_with("Y")) {
      // AppArmor's profile for the system's cupsd, attached by its path, would keep it from
      // running our backend; a copy elsewhere runs unconfined.
      fs::create_directory(root_ / "sbin");
      fs::copy_file(cupsd, root_ / "sbin/cupsd");
      cupsd = (root_ / "sbin/cupsd").string();
    }
    lpstat_ = FindProgram("lpstat");
    // Another test may take the port between our look and the scheduler's bind: try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = FreePort();
      WriteAll(root_ / "cupsd.conf", DaemonConf());
      if (Start(cupsd))
        return;
    }
    throw std::runtime_error("the scheduler did not start; its log:\n" + Log());
  }

  ~Scheduler() { Stop(); }
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }
  fs::path Output(const std::string& queue) const { return root_ / "out" / queue; }

  // What every program that talks to this scheduler gets: the scheduler itself, and no client
  // configuration, user default or credentials of the machine.
  Environment ClientEnvironment(const fs::path& home) const {
    return {{"CUPS_SERVER", Server()},
            {"HOME", home.string()},
            {"CUPS_SERVERROOT", (root_ / "client").string()},
            {"CUPS_STATEDIR", (root_ / "client-state").string()},
            {"PRINTER", std::nullopt},
            {"LPDEST", std::nullopt},
            {"CUPS_USER", std::nullopt},
            {"CUPS_ENCRYPTION", std::nullopt}};
  }

  // The jobs the scheduler knows for queue, whether done or not.
  int JobCount(const std::string& queue) const {
    std::string listing;
    Run({lpstat_, "-h", Server(), "-W", "all", "-o", queue}, ClientEnvironment(root_ / "client"),
        root_ / "log/lpstat", &listing);
    int lines = 0;
    std::stringstream in(listing);
    for (std::string line; std::getline(in, line);)
      lines += line.empty() ? 0 : 1;
    return lines;
  }

  // Removes what earlier jobs left in the output folder.
  void ClearOutput() const {
    for (const auto& entry : fs::directory_iterator(root_ / "out"))
      fs::remove(entry.path());
  }

  std::string Log() const {
    return ReadAll(root_ / "log/error_log") + ReadAll(root_ / "log/cupsd");
  }

 private:
  static constexpr char kSystemServerBin[] = "/usr/lib/cups";

  std::string FilesConf() const {
    std::string conf;
    for (const auto& [directive, path] :
         std::vector<std::pair<const char*, const char*>>{{"ServerRoot", "conf"},
                                                          {"ServerBin", "bin"},
                                                          {"RequestRoot", "spool"},
                                                          {"TempDir", "tmp"},
                                                          {"CacheDir", "cache"},
                                                          {"StateDir", "state"},
                                                          {"ErrorLog", "log/error_log"},
                                                          {"AccessLog", "log/access_log"},
                                                          {"PageLog", "log/page_log"}})
      conf += std::string(directive) + " " + (root_ / path).string() + "\n";
    conf += "FileDevice No\n";
    if (geteuid() == 0) {
      // As root the scheduler drops to lp for backends, and wants an administrators' group that
      // exists and is not lp.
      conf += "User lp\nGroup lp\n";
      for (const char* group : {"lpadmin", "sys", "root"}) {
        if (getgrnam(group) != nullptr) {
          conf += std::string("SystemGroup ") + group + "\n";
          break;
        }
      }
    }
    return conf;
  }

  std::string DaemonConf() const {
    return "Listen 127.0.0.1:" + std::to_string(port_) +
           "\n"
           "LogLevel info\n"
           "Browsing No\n"
           "BrowseLocalProtocols none\n"
           "DefaultShared No\n"
           "WebInterface No\n"
           "<Location />\n"
           "  Order allow,deny\n"
           "  Allow all\n"
           "</Location>\n"
           "<Policy default>\n"
           "  <Limit All>\n"
           "    Order allow,deny\n"
           "    Allow all\n"
           "  </Limit>\n"
           "</Policy>\n"
           "<Policy password>\n"
           "  <Limit Create-Job Print-Job Print-URI Validate-Job Send-Document>\n"
           "    AuthType Basic\n"
           "    Require valid-user\n"
           "    Order allow,deny\n"
           "    Allow all\n"
           "  </Limit>\n"
           "  <Limit All>\n"
           "    Order allow,deny\n"
           "    Allow all\n"
           "  </Limit>\n"
           "</Policy>\n";
  }

  // Starts the scheduler and waits until it takes requests for every queue; false when it ended
  // first, or when the port it was given turns out to be another scheduler's.
  bool Start(const std::string& cupsd) {
    const fs::path log = root_ / "log/cupsd";
    std::fflush(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0)
      throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // A test that is killed (by ctest's timeout, say) takes its scheduler along.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent)
        _exit(127);
      const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      const int nullFd = open("/dev/null", O_RDWR);
      dup2(nullFd, 0);
      dup2(logFd, 1);
      dup2(logFd, 2);
      const std::string conf = (root_ / "cupsd.conf").string();
      const std::string files = (root_ / "cups-files.conf").string();
      execl(cupsd.c_str(), cupsd.c_str(), "-f", "-c", conf.c_str(), "-s", files.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // lpstat -r answers 0 even when no scheduler runs; -a asks for the queue itself.
    const auto deadline = Clock::now() + 20s;
    std::size_t ready = 0;
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      while (ready < queues_.size() &&
             Run({lpstat_, "-h", Server(), "-a", queues_[ready].name},
                 ClientEnvironment(root_ / "client"), root_ / "log/lpstat") == 0)
        ++ready;
      if (ready == queues_.size()) {
        if (AnswersForOurQueues())
          return true;
        Stop();
        return false;
      }
      std::this_thread::sleep_for(50ms);
    }
    Stop();
    throw std::runtime_error("the scheduler did not take requests in time; its log:\n" + Log());
  }

  // A scheduler that cannot bind its port keeps running unreachable, and another test's
  // scheduler with queues of the same names may answer there instead. Ours names our files.
  bool AnswersForOurQueues() const {
    std::string devices;
    Run({lpstat_, "-h", Server(), "-v"}, ClientEnvironment(root_ / "client"), root_ / "log/lpstat",
        &devices);
    return std::all_of(queues_.begin(), queues_.end(), [&](const Queue& queue) {
      return devices.find("jbcopy:" + Output(queue.name).string() + "\n") != std::string::npos;
    });
  }

  void Stop() {
    if (pid_ <= 0)
      return;
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + 10s;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
    pid_ = -1;
  }

  test::TempDir dir_;
  fs::path root_;
  std::vector<Queue> queues_;
  std::string lpstat_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// The end of one print made in a child process, as the program's first print is: libcups is
// loaded there for the first time, with the environment given. The exit codes for Print's answer
// are not 0 or 1, which a sanitizer that finds a leak at the child's exit leaves in their place.
constexpr int kPrinted = 10;
constexpr int kNotPrinted = 11;

struct PrintOutcome {
  bool finished = false;  // within kPrintLimit
  int exitCode = -1;      // kPrinted, kNotPrinted, or what else ended the child
  std::string terminal;   // what the child wrote to its controlling terminal
};

// The child has a terminal of its own as its controlling terminal and standard input, which
// nobody types into: a prompt for a password would show there, and reading the answer would
// hang until kPrintLimit.
PrintOutcome PrintInChild(const Environment& environment, const std::string& stream,
                          const std::function<int(bool)>& check = nullptr) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    throw std::runtime_error("no pseudo terminal");
  const std::string slave = ptsname(master);
  std::fflush(nullptr);
  const auto start = Clock::now();
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("fork failed");
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
      _exit(127);
    close(master);
    setsid();
    const int terminal = open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
    dup2(terminal, 0);
    dup2(terminal, 1);
    Apply(environment);
    CupsPrinter printer;
    const bool printed = printer.Print(stream);
    // exit, not _exit: the leak check runs at exit.
    std::exit(check ? check(printed) : (printed ? kPrinted : kNotPrinted));
  }
  fcntl(master, F_SETFL, O_NONBLOCK);
  PrintOutcome outcome;
  auto drain = [&] {
    char buffer[256];
    ssize_t got;
    while ((got = read(master, buffer, sizeof buffer)) > 0)
      outcome.terminal.append(buffer, static_cast<std::size_t>(got));
  };
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    drain();
    if (Clock::now() - start > kPrintLimit) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      drain();
      close(master);
      return outcome;
    }
    std::this_thread::sleep_for(10ms);
  }
  drain();
  close(master);
  outcome.finished = true;
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

bool WaitForFile(const fs::path& file, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  while (!fs::exists(file)) {
    if (Clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The options of a job as the backend gets them: name=value words separated by blanks.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::stringstream in(text);
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

bool Contains(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// ---------------------------------------------------------------------------------------------

TEST(CupsPrinterLoading, NoPrinterWithoutLibcupsOrItsFunctions) {
  // A library that is not there, and one that is there but is not libcups.
  for (const char* library : {"libjahresbote-no-such-cups.so.2", "libc.so.6"}) {
    CupsPrinter printer(library);
    EXPECT_FALSE(printer.Print(kStream)) << library;
    EXPECT_FALSE(printer.Print(kStream)) << library << ", again";
  }
}

TEST(CupsPrinterLoading, LibcupsIsLoadedAtTheFirstPrintNotBefore) {
  // This binary links the printer as the program does; libcups must not come in with it.
  CupsPrinter printer;
  EXPECT_EQ(dlopen(CupsPrinter::kLibrary, RTLD_LAZY | RTLD_NOLOAD), nullptr);

  test::TempDir home;
  ClosedPort closed;
  const Environment environment = {{"CUPS_SERVER", "127.0.0.1:" + std::to_string(closed.port())},
                                   {"HOME", home.Path()}};
  constexpr int kNotLoaded = 12;
  const PrintOutcome outcome = PrintInChild(environment, kStream, [](bool printed) {
    if (dlopen(CupsPrinter::kLibrary, RTLD_LAZY | RTLD_NOLOAD) == nullptr)
      return kNotLoaded;
    return printed ? kPrinted : kNotPrinted;
  });
  ASSERT_TRUE(outcome.finished);
  // Loaded by the print, which found no scheduler.
  EXPECT_EQ(outcome.exitCode, kNotPrinted) << kNotLoaded << ": not loaded";
}

TEST(CupsPrinterText, Utf8FormMapsEveryByteAndKeepsLineEndsAndFormFeeds) {
  struct Case {
    std::string cp1252;
    std::string utf8;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"Seite 1\r\n", "Seite 1\r\n"},
      {"\x0C\r\n", "\x0C\r\n"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"J\xFCrgen", "J\xC3\xBCrgen"},
      {"\xC4\xD6\xDC\xE4\xF6\xFC\xDF", "\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},
      {"\x80", "\xE2\x82\xAC"},                  // euro sign
      {"\x84\x93", "\xE2\x80\x9E\xE2\x80\x9C"},  // German quotes
      {"\x8A\x9F", "\xC5\xA0\xC5\xB8"},
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // undefined: C1
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
      {kStream, kStreamUtf8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PrintStreamToUtf8(c.cp1252), c.utf8) << testing::PrintToString(c.cp1252);
}

// ---------------------------------------------------------------------------------------------

// What the printer asks of libcups and what it does with the answers, against the stand-in.
struct FakeCase {
  std::string name;
  std::function<void(test::FakeLibcups&)> script;
  bool printed;
  std::string format;  // of the document started; empty when none was
  bool written;        // the document's bytes were sent
  bool cancelled;      // the job made was cancelled again
};

void PrintTo(const FakeCase& c, std::ostream* out) {
  *out << c.name;
}

class CupsPrinterCalls : public testing::TestWithParam<FakeCase> {
 protected:
  void SetUp() override {
    library_ = dlopen(JB_FAKE_LIBCUPS, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(library_, nullptr) << dlerror();
    auto* state = reinterpret_cast<decltype(&JbFakeLibcups)>(dlsym(library_, "JbFakeLibcups"));
    ASSERT_NE(state, nullptr);
    fake_ = state();
    fake_->Reset();
  }
  void TearDown() override {
    if (library_ != nullptr)
      dlclose(library_);
  }

  void* library_ = nullptr;
  test::FakeLibcups* fake_ = nullptr;
};

TEST_P(CupsPrinterCalls, OneJobOrNoneAndEverythingFreed) {
  const FakeCase& c = GetParam();
  c.script(*fake_);
  CupsPrinter printer(JB_FAKE_LIBCUPS);
  EXPECT_EQ(printer.Print(kStream), c.printed);

  // The callback comes first, and it never gives a password.
  ASSERT_FALSE(fake_->calls.empty());
  EXPECT_EQ(fake_->calls.front(), "cupsSetPasswordCB2");
  ASSERT_NE(fake_->passwordCallback, nullptr);
  EXPECT_EQ(
      fake_->passwordCallback("Password for root on localhost? ", nullptr, "POST", "/", nullptr),
      nullptr);
  ASSERT_GE(fake_->calls.size(), 2u);
  EXPECT_EQ(fake_->calls[1], "cupsGetNamedDest (default) (none)");

  EXPECT_EQ(fake_->format, c.format);
  EXPECT_EQ(Contains(fake_->calls, "cupsWriteRequestData"), c.written);
  if (c.format == CUPS_FORMAT_RAW) {
    EXPECT_EQ(fake_->document, c.written ? kStream : "");
    EXPECT_TRUE(fake_->jobOptions.empty());
  } else if (c.format == CUPS_FORMAT_TEXT) {
    EXPECT_EQ(fake_->document, kStreamUtf8);
    const std::vector<std::pair<std::string, std::string>> options = {{"cpi", "12"}, {"lpi", "7"}};
    EXPECT_EQ(fake_->jobOptions, options);
  }
  if (!c.format.empty()) {
    EXPECT_EQ(fake_->title, CupsPrinter::kJobTitle);
    EXPECT_TRUE(Contains(fake_->calls, "cupsStartDestDocument 42 0 1")) << "one document, last";
  }
  EXPECT_EQ(fake_->cancelledJob, c.cancelled ? 42 : 0);
  EXPECT_EQ(fake_->liveDests, 0);
  EXPECT_EQ(fake_->liveInfos, 0);
  EXPECT_EQ(fake_->liveOptionLists, 0);
}

using Step = test::FakeLibcups::Step;

INSTANTIATE_TEST_SUITE_P(
    Answers, CupsPrinterCalls,
    testing::Values(
        FakeCase{.name = "RawQueue",
                 .script = [](test::FakeLibcups&) {},
                 .printed = true,
                 .format = CUPS_FORMAT_RAW,
                 .written = true,
                 .cancelled = false},
        FakeCase{.name = "QueueWithADriver",
                 .script = [](test::FakeLibcups& f) { f.makeAndModel = "Generic PCL Laser"; },
                 .printed = true,
                 .format = CUPS_FORMAT_TEXT,
                 .written = true,
                 .cancelled = false},
        FakeCase{.name = "QueueWithoutMakeAndModel",
                 .script = [](test::FakeLibcups& f) { f.haveMakeAndModel = false; },
                 .printed = true,
                 .format = CUPS_FORMAT_TEXT,
                 .written = true,
                 .cancelled = false},
        // A scheduler that does not know cpi and lpi still prints.
        FakeCase{.name = "OptionsIgnored",
                 .script =
                     [](test::FakeLibcups& f) {
                       f.makeAndModel = "Driverless";
                       f.createStatus = IPP_STATUS_OK_IGNORED_OR_SUBSTITUTED;
                     },
                 .printed = true,
                 .format = CUPS_FORMAT_TEXT,
                 .written = true,
                 .cancelled = false},
        FakeCase{.name = "NoDestination",
                 .script = [](test::FakeLibcups& f) { f.haveDest = false; },
                 .printed = false,
                 .format = "",
                 .written = false,
                 .cancelled = false},
        FakeCase{.name = "NoDestinationInfo",
                 .script = [](test::FakeLibcups& f) { f.failAt = Step::CopyDestInfo; },
                 .printed = false,
                 .format = "",
                 .written = false,
                 .cancelled = false},
        FakeCase{.name = "JobRefused",
                 .script = [](test::FakeLibcups& f) { f.failAt = Step::CreateDestJob; },
                 .printed = false,
                 .format = "",
                 .written = false,
                 .cancelled = false},
        FakeCase{.name = "DocumentRefused",
                 .script = [](test::FakeLibcups& f) { f.failAt = Step::StartDestDocument; },
                 .printed = false,
                 .format = CUPS_FORMAT_RAW,
                 .written = false,
                 .cancelled = true},
        FakeCase{.name = "WriteFails",
                 .script = [](test::FakeLibcups& f) { f.failAt = Step::Write; },
                 .printed = false,
                 .format = CUPS_FORMAT_RAW,
                 .written = true,
                 .cancelled = true},
        FakeCase{.name = "SchedulerRejectsTheDocument",
                 .script = [](test::FakeLibcups& f) { f.failAt = Step::Finish; },
                 .printed = false,
                 .format = CUPS_FORMAT_RAW,
                 .written = true,
                 .cancelled = true}),
    [](const testing::TestParamInfo<FakeCase>& param) { return param.param.name; });

// ---------------------------------------------------------------------------------------------

// The scheduler of a suite with its queues; each case's print runs in a child with a home of its
// own.
class SchedulerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(scheduler_, nullptr);
    scheduler_->ClearOutput();
  }

  static void StartScheduler(std::vector<Queue> queues, std::optional<std::string> defaultQueue) {
    scheduler_ = new Scheduler(std::move(queues), std::move(defaultQueue));
  }
  static void StopScheduler() {
    // A plain pointer, not a static object: a child's exit must not stop the scheduler.
    delete scheduler_;
    scheduler_ = nullptr;
  }

  Environment ChildEnvironment() const { return scheduler_->ClientEnvironment(home_.Path()); }

  void WriteLpoptions(const std::string& text) const {
    fs::create_directories(fs::path(home_.Path()) / ".cups");
    WriteAll(fs::path(home_.Path()) / ".cups/lpoptions", text);
  }

  static Scheduler* scheduler_;
  test::TempDir home_;
};

Scheduler* SchedulerTest::scheduler_ = nullptr;

const std::vector<Queue> kQueues = {
    {.name = "raw"},
    {.name = "text", .raw = false},
    {.name = "closed", .accepting = false},
    {.name = "password", .raw = false, .password = true},
};

class CupsPrinterEndToEnd : public SchedulerTest {
 protected:
  static void SetUpTestSuite() { StartScheduler(kQueues, "raw"); }
  static void TearDownTestSuite() { StopScheduler(); }
};

// How the destination is chosen, and what the queue must receive.
struct Delivery {
  std::string name;
  Environment environment;
  std::string lpoptions;  // the user's ~/.cups/lpoptions, when not empty
  std::string queue;      // "raw" or "text"
};

void PrintTo(const Delivery& delivery, std::ostream* out) {
  *out << delivery.name;
}

class CupsPrinterDelivery : public CupsPrinterEndToEnd,
                            public testing::WithParamInterface<Delivery> {};

TEST_P(CupsPrinterDelivery, TheDefaultDestinationGetsTheWholeStreamAsOneJob) {
  const Delivery& delivery = GetParam();
  Environment environment = ChildEnvironment();
  for (const auto& [name, value] : delivery.environment)
    environment[name] = value;
  if (!delivery.lpoptions.empty())
    WriteLpoptions(delivery.lpoptions);

  // Every byte value through the raw queue; the text queue's UTF-8 is written out above.
  const bool raw = delivery.queue == "raw";
  const std::string stream = raw ? kStream + AllByteValues() : kStream;
  const int jobsBefore = scheduler_->JobCount(delivery.queue);
  const PrintOutcome outcome = PrintInChild(environment, stream);
  ASSERT_TRUE(outcome.finished) << "Print hung; its terminal:\n" << outcome.terminal;
  ASSERT_EQ(outcome.exitCode, kPrinted) << scheduler_->Log();
  EXPECT_EQ(outcome.terminal, "");

  const fs::path output = scheduler_->Output(delivery.queue);
  ASSERT_TRUE(WaitForFile(output, kDeliveryLimit)) << "no job reached " << delivery.queue << "\n"
                                                   << scheduler_->Log();
  EXPECT_EQ(ReadAll(output.string() + ".title"), CupsPrinter::kJobTitle);
  const std::vector<std::string> options = Words(ReadAll(output.string() + ".options"));
  if (raw) {
    // Exactly the bytes as stored, for a printer that takes them as they are.
    EXPECT_EQ(ReadAll(output), stream);
    EXPECT_EQ(ReadAll(output.string() + ".format"), "application/vnd.cups-raw");
  } else {
    // Text that CUPS's text filter renders on any printer: UTF-8, 82 columns and a whole page of
    // the list on A4 and Letter.
    EXPECT_EQ(ReadAll(output), kStreamUtf8);
    EXPECT_EQ(ReadAll(output.string() + ".format"), "text/plain");
    EXPECT_TRUE(Contains(options, "cpi=12")) << ReadAll(output.string() + ".options");
    EXPECT_TRUE(Contains(options, "lpi=7")) << ReadAll(output.string() + ".options");
  }
  EXPECT_EQ(scheduler_->JobCount(delivery.queue), jobsBefore + 1);
  for (const Queue& other : kQueues) {
    if (other.name != delivery.queue) {
      EXPECT_FALSE(fs::exists(scheduler_->Output(other.name))) << other.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, CupsPrinterDelivery,
    testing::Values(Delivery{"SchedulersDefaultRawQueue", {}, "", "raw"},
                    Delivery{"PrinterVariable", {{"PRINTER", "text"}}, "", "text"},
                    Delivery{"LpdestVariable", {{"LPDEST", "text"}}, "", "text"},
                    Delivery{"UsersLpoptions", {}, "Default text\n", "text"}),
    [](const testing::TestParamInfo<Delivery>& param) { return param.param.name; });

// Where no printer can be reached, and what the child is given for it.
struct Unreachable {
  std::string name;
  Environment environment;
  bool schedulerDown = false;  // CUPS_SERVER points at a port that refuses connections
};

void PrintTo(const Unreachable& unreachable, std::ostream* out) {
  *out << unreachable.name;
}

class CupsPrinterUnreachable : public CupsPrinterEndToEnd,
                               public testing::WithParamInterface<Unreachable> {};

TEST_P(CupsPrinterUnreachable, GivesFalseAndDeliversNothing) {
  const Unreachable& unreachable = GetParam();
  Environment environment = ChildEnvironment();
  for (const auto& [name, value] : unreachable.environment)
    environment[name] = value;
  ClosedPort closed;
  if (unreachable.schedulerDown)
    environment["CUPS_SERVER"] = "127.0.0.1:" + std::to_string(closed.port());

  std::vector<int> jobsBefore;
  for (const Queue& queue : kQueues)
    jobsBefore.push_back(scheduler_->JobCount(queue.name));
  const PrintOutcome outcome = PrintInChild(environment, kStream);
  ASSERT_TRUE(outcome.finished) << "Print hung; its terminal:\n" << outcome.terminal;
  EXPECT_EQ(outcome.exitCode, kNotPrinted);
  EXPECT_EQ(outcome.terminal, "") << "asked on the terminal";

  for (std::size_t i = 0; i < kQueues.size(); ++i) {
    const Queue& queue = kQueues[i];
    EXPECT_EQ(scheduler_->JobCount(queue.name), jobsBefore[i]) << queue.name;
    EXPECT_FALSE(fs::exists(scheduler_->Output(queue.name))) << queue.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Printers, CupsPrinterUnreachable,
    testing::Values(Unreachable{"SchedulerDown", {}, true},
                    Unreachable{"QueueNotAcceptingJobs", {{"PRINTER", "closed"}}},
                    Unreachable{"QueueWantingAPassword", {{"PRINTER", "password"}}},
                    Unreachable{"NoSuchQueue", {{"PRINTER", "jahresbote-no-such-queue"}}}),
    [](const testing::TestParamInfo<Unreachable>& param) { return param.param.name; });

// A scheduler without a default destination, and a user who chose none.
class CupsPrinterWithoutDefault : public SchedulerTest {
 protected:
  static void SetUpTestSuite() { StartScheduler({{.name = "text", .raw = false}}, std::nullopt); }
  static void TearDownTestSuite() { StopScheduler(); }
};

TEST_F(CupsPrinterWithoutDefault, NoDestinationGivesFalseAndDeliversNothing) {
  const int jobsBefore = scheduler_->JobCount("text");
  const PrintOutcome outcome = PrintInChild(ChildEnvironment(), kStream);
  ASSERT_TRUE(outcome.finished) << "Print hung; its terminal:\n" << outcome.terminal;
  EXPECT_EQ(outcome.exitCode, kNotPrinted);
  EXPECT_EQ(outcome.terminal, "");
  EXPECT_EQ(scheduler_->JobCount("text"), jobsBefore);
  EXPECT_FALSE(fs::exists(scheduler_->Output("text")));

  // The same scheduler prints once the user names the queue: it was the missing default.
  Environment chosen = ChildEnvironment();
  chosen["PRINTER"] = "text";
  const PrintOutcome named = PrintInChild(chosen, kStream);
  ASSERT_TRUE(named.finished) << "Print hung; its terminal:\n" << named.terminal;
  EXPECT_EQ(named.exitCode, kPrinted);
  EXPECT_TRUE(WaitForFile(scheduler_->Output("text"), kDeliveryLimit));
}

}  // namespace
}  // namespace jb
