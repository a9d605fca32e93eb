/*
 * Runs a real Radicale as a child process on a loopback port and talks to it over a blocking
 * socket. The constructor prepares an empty storage folder and users file, and Start writes the
 * configuration, spawns the server and returns once the port accepts. Stop ends and reaps the
 * child; a later Start serves the same collections on the same port. Collections and single cards
 * go through Request, while WriteCards puts files straight into the storage folder and then makes
 * the server read them. Each start has a numbered log, from which Requests rebuilds what the
 * server was asked.
 */
#include "tests/subscription/qt/RadicaleServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/fakes/ChildProcess.h"
#include "tests/subscription/qt/LoopbackServer.h"

namespace jb::test {

namespace {

// A port on 127.0.0.1 that nothing listened on a moment ago. Another process may take it before
// Radicale binds it: Start then tries another.
// python3 -m radicale, without the fsync of every file it writes: a test's scratch folder needs no
// durability, and Radicale's syncing takes tens of milliseconds for each card it reads in or
// stores, seconds for a few hundred.
constexpr char kLauncher[] =
    "import os, runpy, sys\n"
    "os.fsync = lambda fd: None\n"
    "sys.argv[0] = 'radicale'\n"
    "runpy.run_module('radicale', run_name='__main__', alter_sys=True)\n";

// The port is read from a temporary that is gone when the function returns, so nothing here keeps
// it reserved.
int FreePort() {
  return ClosedLoopbackPort().Port();
}

// A connected socket to 127.0.0.1:port, or -1.
int Connect(int port, std::chrono::seconds timeout) {
  // Close-on-exec keeps the socket out of child processes; one that inherited it would hold the
  // connection open after close.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  // The limit holds for each single send or recv and not for the whole exchange, so a slow but
  // steady reply may take longer in all. On Linux the send limit also bounds connect.
  timeval limit{};
  limit.tv_sec = timeout.count();
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check, because the last bytes may be written only now and a full disk would
  // show here.
  out.close();
  if (!out)
    throw std::runtime_error("cannot write " + path.string());
}

// A file that is missing or cannot be opened reads as empty, so a log not yet written is no error.
std::string ReadFileOrEmpty(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// text with the characters that XML gives a meaning escaped.
std::string XmlText(const std::string& text) {
  // Built in one pass over the input, so the ampersand of an escape is not escaped again: a<b&c
  // becomes a&lt;b&amp;c. Quotes stay as they are, which is enough for text between tags but not
  // for an attribute.
  std::string escaped;
  for (const char c : text) {
    if (c == '&')
      escaped += "&amp;";
    else if (c == '<')
      escaped += "&lt;";
    else if (c == '>')
      escaped += "&gt;";
    else
      escaped += c;
  }
  return escaped;
}

// type goes in as it is and must carry a prefix declared in the root element, CR: or C:, while
// displayName is escaped and may hold any of the characters XmlText knows.
std::string MkcolBody(const std::string& type, const std::string& displayName) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<D:mkcol xmlns:D=\"DAV:\" xmlns:CR=\"urn:ietf:params:xml:ns:carddav\" "
         "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:set><D:prop><D:resourcetype>"
         "<D:collection/><" +
         type + "/></D:resourcetype><D:displayname>" + XmlText(displayName) +
         "</D:displayname></D:prop></D:set></D:mkcol>";
}

}  // namespace

RadicaleServer::RadicaleServer() {
  std::filesystem::create_directory(dir_.File("collections"));
  // The configuration names this file, so it is there from the start; while it is empty nobody can
  // log in.
  dir_.Write("users", "");
  port_ = FreePort();
  Start();
}

RadicaleServer::~RadicaleServer() {
  Stop();
}

// Runs count from 1, as Start raises runs_ before it asks for the name.
std::string RadicaleServer::LogFile(int run) const {
  return dir_.File("radicale-" + std::to_string(run) + ".log");
}

void RadicaleServer::Start() {
  // A second Start while the server runs does nothing; spawning again would lose the pid of the
  // first child.
  if (Running())
    return;
  // A port another process took in the meantime makes Radicale end at once: then another, as
  // long as nothing of this server has been handed out on the first one (the first start).
  const int attempts = runs_ == 0 ? 5 : 1;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0)
      port_ = FreePort();
    // Written anew for each attempt, as the port may have changed. The plain encryption fits the
    // lines AddUser writes, and owner_only lets a user reach only what lies below the folder of
    // that name.
    dir_.Write("config",
               "[server]\nhosts = 127.0.0.1:" + std::to_string(port_) +
                   "\n[auth]\ntype = htpasswd\nhtpasswd_filename = " + dir_.File("users") +
                   "\nhtpasswd_encryption = plain\n[storage]\nfilesystem_folder = " +
                   dir_.File("collections") +
                   "\n[rights]\ntype = owner_only\n[web]\ntype = none\n"
                   "[logging]\nlevel = info\nmask_passwords = True\n");
    // Counts attempts and not successes: if the first two ports fail, the server that stays is run
    // 3, and logs 1 and 2 remain beside it.
    ++runs_;
    // The pyenv's or a virtual environment's settings would point Debian's Python elsewhere.
    const std::string python = SystemPython3();
    // Python takes the text after -c as the program and leaves the rest in sys.argv, so --config
    // reaches Radicale as if it had been started with -m.
    ExecStrings argv =
        ExecStrings::Arguments(python, {"-c", kLauncher, "--config", dir_.File("config")});
    ExecStrings envp = ExecStrings::Environ(
        ChildEnvironment({}, {"PYTHONPATH", "PYTHONHOME", "PYTHONSTARTUP", "VIRTUAL_ENV"}));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, LogFile(runs_).c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int error =
        posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv.Pointers(), envp.Pointers());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number and leaves the pid undefined on failure, so pid_ is
    // reset lest Stop signal some other process.
    if (error != 0) {
      pid_ = -1;
      throw std::runtime_error("cannot start " + python + " -m radicale");
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // With WNOHANG waitpid gives 0 while the child lives and its pid once it has ended. That
      // also reaps it, after which the number may belong to another process, so pid_ is cleared at
      // once.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      if (LoopbackPortAccepts(port_))
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The pid is still set only if the 20 s ran out; a child that ended has cleared it, and the
    // next attempt follows.
    if (pid_ > 0) {
      // Stopped before throwing: when the constructor throws, the destructor does not run, and the
      // child would be left behind.
      Stop();
      throw std::runtime_error("Radicale did not answer within 20 s:\n" + Log());
    }
  }
  throw std::runtime_error("Radicale ended at its start:\n" + Log());
}

void RadicaleServer::Stop() {
  // Makes Stop harmless when nothing runs, so the destructor may call it after a test has stopped
  // the server itself.
  if (pid_ <= 0)
    return;
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) != pid_) {
    if (std::chrono::steady_clock::now() > deadline) {
      // Five seconds after the SIGTERM the child is killed. The wait that follows may block, as
      // SIGKILL cannot be caught or ignored.
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

std::string RadicaleServer::Base() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

QUrl RadicaleServer::Url(std::string_view path) const {
  std::string relative(path);
  // Base ends in a slash, so one leading slash is dropped: "/alice/" and "alice/" give the same
  // URL.
  if (!relative.empty() && relative.front() == '/')
    relative.erase(0, 1);
  return QUrl(QString::fromStdString(Base() + relative));
}

void RadicaleServer::AddUser(const std::string& user, const std::string& password) {
  // Appends, so users added earlier stay. The name must not contain a colon, as the first one in
  // the line ends it.
  std::ofstream out(dir_.File("users"), std::ios::binary | std::ios::app);
  out << user << ':' << password << '\n';
  out.close();
  if (!out)
    throw std::runtime_error("cannot add a Radicale user");
}

void RadicaleServer::CreateAddressBook(const std::string& user, const std::string& password,
                                       const std::string& path, const std::string& displayName) {
  const HttpReply reply =
      Request("MKCOL", path, user, password, {"Content-Type: application/xml; charset=utf-8"},
              MkcolBody("CR:addressbook", displayName));
  // 201 is the only success for MKCOL. A request that got no answer ends here too, as its reply
  // carries no 201.
  if (reply.status != 201)
    throw std::runtime_error("MKCOL " + path + ": " + std::to_string(reply.status) + " " +
                             reply.body);
}

void RadicaleServer::CreateCalendar(const std::string& user, const std::string& password,
                                    const std::string& path, const std::string& displayName) {
  // The same request as for an address book; only the resource type differs, with the prefix of
  // the CalDAV namespace.
  const HttpReply reply =
      Request("MKCOL", path, user, password, {"Content-Type: application/xml; charset=utf-8"},
              MkcolBody("C:calendar", displayName));
  if (reply.status != 201)
    throw std::runtime_error("MKCOL " + path + ": " + std::to_string(reply.status) + " " +
                             reply.body);
}

// Returns the status without judging it, so a test can also look at a refusal, unlike the Create
// methods, which throw.
int RadicaleServer::PutCard(const std::string& user, const std::string& password,
                            const std::string& href, const std::string& vcard) {
  return Request("PUT", href, user, password, {"Content-Type: text/vcard; charset=utf-8"}, vcard)
      .status;
}

int RadicaleServer::DeleteCard(const std::string& user, const std::string& password,
                               const std::string& href) {
  return Request("DELETE", href, user, password).status;
}

void RadicaleServer::WriteCards(const std::string& user, const std::string& password,
                                const std::string& collection,
                                const std::vector<std::pair<std::string, std::string>>& cards) {
  // relative_path drops the leading slash. Joined with an absolute path, operator/ would discard
  // everything on its left, and "/alice/book/" would then point at the root of the file system.
  const std::filesystem::path folder = std::filesystem::path(dir_.File("collections")) /
                                       "collection-root" /
                                       std::filesystem::path(collection).relative_path();
  // The collection must have been created through the server before; no folder is made up for it
  // here.
  if (!std::filesystem::is_directory(folder))
    throw std::runtime_error("no collection " + collection);
  for (const auto& [name, vcard] : cards) {
    // Radicale passes over names that begin with a dot: the half-written file is never a card.
    const std::filesystem::path scratch = folder / (".jb-" + name);
    WriteFile(scratch, vcard);
    // A rename within one folder happens in one step, so the server sees either no card or the
    // whole one. A card of the same name is replaced.
    std::filesystem::rename(scratch, folder / name);
  }
  // Radicale reads new files into its cache at the next request that lists the collection, which
  // for thousands of cards takes seconds: this one, so that the caller's first request does not.
  const HttpReply reply = Request("PROPFIND", collection, user, password, {"Depth: 0"});
  // 207 is the status of a successful PROPFIND, so this also fails if the server is not running or
  // the user may not read the collection.
  if (reply.status != 207)
    throw std::runtime_error("PROPFIND " + collection + ": " + std::to_string(reply.status));
}

HttpReply RadicaleServer::Request(const std::string& method, const std::string& path,
                                  const std::string& user, const std::string& password,
                                  const std::vector<std::string>& headers,
                                  const std::string& body) const {
  // Returned as it is whenever connecting, sending or parsing fails; callers see that in the
  // status, not through an exception.
  HttpReply reply;
  // Radicale takes a minute to read 5,000 new cards in on a loaded machine (WriteCards).
  const int fd = Connect(port_, std::chrono::seconds(180));
  if (fd < 0)
    return reply;
  // Connection: close makes the server end the connection after its reply, which is how the loop
  // below knows that the reply is complete.
  std::string request =
      method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
      "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  // An empty user sends the request without credentials, whatever the password says.
  if (!user.empty())
    request += "Authorization: Basic " +
               QByteArray::fromStdString(user + ":" + password).toBase64().toStdString() + "\r\n";
  for (const std::string& header : headers)
    request += header + "\r\n";
  request += "\r\n" + body;

  std::size_t sent = 0;
  while (sent < request.size()) {
    // send may take only a part, hence the loop. MSG_NOSIGNAL turns a connection closed by the
    // server into an error here; otherwise SIGPIPE would end the test process.
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      close(fd);
      return reply;
    }
    sent += static_cast<std::size_t>(n);
  }
  std::string response;
  char buffer[65536];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // 0 is the regular end, a negative value an error or the time limit. Either way, what has
    // arrived so far goes on to be parsed.
    if (n <= 0)
      break;
    response.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);

  // "HTTP/1.x 207 Multi-Status\r\n...headers...\r\n\r\nbody"; Radicale ends the body by closing.
  const std::size_t space = response.find(' ');
  const std::size_t end = response.find("\r\n\r\n");
  if (response.rfind("HTTP/", 0) != 0 || space == std::string::npos || end == std::string::npos)
    return reply;
  // atoi stops at the blank after the number, so "HTTP/1.1 207 Multi-Status" gives 207. The body
  // starts 4 bytes after end, past the two line ends.
  reply.status = std::atoi(response.c_str() + space + 1);
  reply.body = response.substr(end + 4);
  return reply;
}

std::vector<std::string> RadicaleServer::Requests() const {
  // Radicale logs "[INFO] PROPFIND request for '/alice/' with depth '0' received from ..." as it
  // takes each request, before it answers.
  static constexpr std::string_view kMarker = " request for '";
  std::vector<std::string> requests;
  // Goes through the logs of all runs in order, so requests from before a restart come first.
  for (int run = 1; run <= runs_; ++run) {
    std::istringstream log(ReadFileOrEmpty(LogFile(run)));
    std::string line;
    while (std::getline(log, line)) {
      const std::size_t marker = line.find(kMarker);
      const std::size_t info = line.find("] [INFO] ");
      // The level must stand before the marker; lines of another form or another level are passed
      // over.
      if (marker == std::string::npos || info == std::string::npos || info > marker)
        continue;
      // Searches backwards from just before the marker for the blank in front of the method. In
      // the line quoted above that yields "PROPFIND", and the result is "PROPFIND /alice/".
      const std::size_t methodStart = line.rfind(' ', marker - 1) + 1;
      const std::size_t pathStart = marker + kMarker.size();
      const std::size_t pathEnd = line.find('\'', pathStart);
      // Without a closing quote the line is incomplete, for instance read while it was being
      // written, and is left out.
      if (pathEnd == std::string::npos)
        continue;
      requests.push_back(line.substr(methodStart, marker - methodStart) + " " +
                         line.substr(pathStart, pathEnd - pathStart));
    }
  }
  return requests;
}

// Only the newest run's log, which is the one that explains a failed start; empty before the first
// run.
std::string RadicaleServer::Log() const {
  return runs_ > 0 ? ReadFileOrEmpty(LogFile(runs_)) : std::string();
}

}  // namespace jb::test
