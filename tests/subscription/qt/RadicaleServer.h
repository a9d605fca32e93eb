#pragma once
// A real CardDAV server for tests and benchmarks: Debian's Radicale 3.1, run by the system's
// Python (/usr/bin/python3 -m radicale, SystemPython3 of LoopbackServer.h) on 127.0.0.1 on a free
// port of its own, with its users, its collections and its log in a scratch folder that goes with
// it. Each request Radicale handles is logged, so a test counts the requests that reached the
// server, not those a client meant to send. The helpers talk plain blocking HTTP/1.1 over a socket
// of their own: they never run an event loop, so that code under test with requests in flight is
// not re-entered.

#include <sys/types.h>
#include <QString>
#include <QUrl>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/fakes/TempDir.h"

namespace jb::test {

struct HttpReply {
  int status = 0;  // 0: no answer at all
  std::string body;
};

class RadicaleServer {
 public:
  // Starts the server and waits until it answers; throws std::runtime_error where it cannot.
  RadicaleServer();
  // Stops it (SIGTERM, then SIGKILL) and removes its folder.
  ~RadicaleServer();
  RadicaleServer(const RadicaleServer&) = delete;
  RadicaleServer& operator=(const RadicaleServer&) = delete;

  // Stop and Start again on the same folder and port: the users, cards and tokens stay.
  void Stop();
  void Start();
  bool Running() const { return pid_ > 0; }

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>/", and path (absolute, "/alice/books/") on it.
  std::string Base() const;
  QUrl Url(std::string_view path = "/") const;

  // A user that may sign in with password (plain in the htpasswd file: it is a test's).
  void AddUser(const std::string& user, const std::string& password);

  // MKCOL of an address book at path ("/alice/books/") with displayName (UTF-8), signed in as
  // user; throws where the server does not create it. Radicale's owner_only rights give a user
  // the collections under "/<user>/".
  void CreateAddressBook(const std::string& user, const std::string& password,
                         const std::string& path, const std::string& displayName);
  // The same for a calendar: a collection that is not an address book.
  void CreateCalendar(const std::string& user, const std::string& password, const std::string& path,
                      const std::string& displayName);

  // PUT of vcard (UTF-8) at href ("/alice/books/anna.vcf"); the status (201 new, 204 replaced).
  int PutCard(const std::string& user, const std::string& password, const std::string& href,
              const std::string& vcard);
  // DELETE of href; the status (200 or 204 where it was there).
  int DeleteCard(const std::string& user, const std::string& password, const std::string& href);

  // Many cards at once, written straight into the address book's folder of the storage, each
  // (file name, vCard text) replacing a file of that name; Radicale takes them as though they had
  // been PUT (new ETags, a new sync token). For the benchmark's 5,000 cards, which PUT one by one
  // would take far longer. collection as "/alice/books/"; it must exist. Ends with one PROPFIND
  // (Depth 0, signed in as user) that has Radicale read the files in, which takes it seconds for
  // thousands of cards, so that the caller's next request does not; it counts as a request.
  void WriteCards(const std::string& user, const std::string& password,
                  const std::string& collection,
                  const std::vector<std::pair<std::string, std::string>>& cards);

  // Any request, signed in as user where user is not empty; headers as "Name: value" lines.
  HttpReply Request(const std::string& method, const std::string& path, const std::string& user,
                    const std::string& password, const std::vector<std::string>& headers = {},
                    const std::string& body = "") const;

  // The requests that reached the server since it was first started (across restarts): their
  // number, and each as "METHOD /path" in the order Radicale took them.
  std::size_t RequestCount() const { return Requests().size(); }
  std::vector<std::string> Requests() const;

  // What Radicale wrote to its log since it was last started, for a failing test's message.
  std::string Log() const;

 private:
  std::string LogFile(int run) const;

  TempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
  int runs_ = 0;  // each start logs to a file of its own, so a restart loses no line
};

}  // namespace jb::test
