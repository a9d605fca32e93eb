// Following an address book of 5,000 cards on a real Radicale on loopback, in one run:
//   BM_FirstCheckAgainstCurl: the first check of a data directory (ContactsSync::Check, from
//     KONTAKTE.INI to KONTAKTE.DAT and KONTAKTE.INI written and flushed) against curl fetching the
//     same addressbook-query REPORT and writing it to a file, in turn in each iteration so that
//     both see the same machine; goal ratio <= 2. The time shown is the check's.
//   BM_UnchangedCheck: a later check where nothing changed; requests counts those that reached
//     the server (Radicale's log), goal at most 2. BM_UnchangedCheckAtStart: the same as the
//     first check of a new start of the program.
// The cards are written straight into Radicale's storage, as 5,000 PUTs would take minutes; a
// fifth of them have an anniversary as well. The files lie in TMPDIR (default /tmp).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/Paths.h"
#include "subscription/ContactsSettings.h"
#include "subscription/qt/CardDavXml.h"
#include "subscription/qt/ContactsSync.h"
#include "tests/fakes/TempDir.h"
#include "tests/subscription/qt/RadicaleServer.h"

namespace {

using namespace jb;
using Clock = std::chrono::steady_clock;

constexpr int kCards = 5000;
const std::string kUser = "anna";
const std::string kPassword = "bench-password";
const std::string kBook = "/anna/kontakte/";

// A password store that knows the one password, answering from the event loop as a real one does.
class OnePassword : public PasswordStore {
 public:
  void Read(const QString&, ReadDone done) override {
    QTimer::singleShot(0, [done = std::move(done)] {
      done(PasswordResult::Done, QString::fromStdString(kPassword));
    });
  }
  void Write(const QString&, const QString&, WriteDone done) override {
    QTimer::singleShot(0, [done = std::move(done)] { done(PasswordResult::Done); });
  }
  void Remove(const QString&, WriteDone done) override {
    QTimer::singleShot(0, [done = std::move(done)] { done(PasswordResult::Done); });
  }
};

std::string Card(int i) {
  std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
  card += "UID:bench-" + std::to_string(i) + "\r\n";
  card += "FN:Kontakt " + std::to_string(i) + " M\xC3\xBCller\r\n";
  card += "N:M\xC3\xBCller;Kontakt " + std::to_string(i) + ";;;\r\n";
  const int month = i % 12 + 1;
  const int day = i % 28 + 1;
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", 1930 + i % 80, month, day);
  card += std::string("BDAY:") + date + "\r\n";
  if (i % 5 == 0) {
    std::snprintf(date, sizeof date, "%04d%02d%02d", 1960 + i % 50, (i + 5) % 12 + 1, day);
    card += std::string("X-ANNIVERSARY:") + date + "\r\n";
  }
  card += "TEL;TYPE=CELL:+49 170 " + std::to_string(1000000 + i) + "\r\n";
  card += "EMAIL:kontakt" + std::to_string(i) + "@example.org\r\n";
  card += "END:VCARD\r\n";
  return card;
}

// One server with the address book for the whole run.
test::RadicaleServer& Server() {
  static std::unique_ptr<test::RadicaleServer> server = [] {
    auto made = std::make_unique<test::RadicaleServer>();
    made->AddUser(kUser, kPassword);
    made->CreateAddressBook(kUser, kPassword, kBook, "Kontakte");
    std::vector<std::pair<std::string, std::string>> cards;
    cards.reserve(kCards);
    for (int i = 0; i < kCards; ++i) {
      cards.emplace_back("kontakt-" + std::to_string(i) + ".vcf", Card(i));
    }
    made->WriteCards(kUser, kPassword, kBook, cards);
    return made;
  }();
  return *server;
}

void Subscribe(const std::string& workDir) {
  ContactsSettings settings;
  settings.address = Server().Base() + kBook.substr(1);
  settings.user = kUser;
  settings.addressBook = settings.address;
  WriteContactsSettings(workDir, settings);
}

SyncEnvironment Environment() {
  SyncEnvironment environment;
  environment.passwords = std::make_unique<OnePassword>();
  return environment;
}

// Runs one check of sync to its end; false where it failed. The benchmark may wait in a loop of its
// own, as the program never does.
bool RunCheck(ContactsSync& sync, std::string& error) {
  std::optional<CheckOutcome> outcome;
  QEventLoop loop;
  QObject::connect(&sync, &ContactsSync::Finished, &loop,
                   [&outcome, &loop](CheckOrigin, const CheckOutcome& finished) {
                     outcome = finished;
                     loop.quit();
                   });
  sync.Check(CheckOrigin::Background);
  if (!outcome) {
    loop.exec();
  }
  if (!outcome->ok()) {
    error = SyncFailureText(outcome->failure);
    return false;
  }
  return true;
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// curl with the REPORT the check sends, its body written to out.
int Curl(const std::string& bodyFile, const std::string& out, const std::string& method = "REPORT",
         const std::string& depth = "1") {
  const std::string command = "curl -sS -o '" + out + "' -X " + method + " -H 'Depth: " + depth +
                              "' " + "-H 'Content-Type: application/xml; charset=utf-8' " +
                              "--basic -u '" + kUser + ":" + kPassword + "' --data-binary @'" +
                              bodyFile + "' '" + Server().Base() + kBook.substr(1) + "'";
  return std::system(command.c_str());
}

void BM_FirstCheckAgainstCurl(benchmark::State& bench) {
  Server();
  test::TempDir scratch;
  const std::string bodyFile = scratch.File("report.xml");
  {
    std::ofstream body(bodyFile, std::ios::binary);
    const QByteArray report = AddressbookQueryBody();
    body.write(report.constData(), report.size());
  }
  double check = 0;
  double curl = 0;
  std::size_t records = 0;
  for (auto _ : bench) {
    test::TempDir dir;
    Subscribe(dir.Path());
    ContactsSync sync(dir.Path(), Environment());
    std::string error;
    const Clock::time_point start = Clock::now();
    if (!RunCheck(sync, error)) {
      bench.SkipWithError(("the check failed: " + error).c_str());
      break;
    }
    const Clock::time_point checked = Clock::now();
    if (Curl(bodyFile, scratch.File("curl.xml")) != 0) {
      bench.SkipWithError("curl failed");
      break;
    }
    const Clock::time_point fetched = Clock::now();
    bench.SetIterationTime(Seconds(start, checked));
    check += Seconds(start, checked);
    curl += Seconds(checked, fetched);
    std::ifstream written(JoinPath(dir.Path(), kContactsFileName),
                          std::ios::binary | std::ios::ate);
    records = static_cast<std::size_t>(written.tellg()) / 82;
  }
  const auto n = static_cast<double>(bench.iterations());
  bench.counters["check_ms"] = check / n * 1e3;
  bench.counters["curl_ms"] = curl / n * 1e3;
  bench.counters["ratio"] = check / curl;
  bench.counters["records"] = static_cast<double>(records);
  bench.SetItemsProcessed(bench.iterations() * kCards);
}

void BM_UnchangedCheck(benchmark::State& bench) {
  test::TempDir dir;
  Subscribe(dir.Path());
  ContactsSync sync(dir.Path(), Environment());
  std::string error;
  if (!RunCheck(sync, error)) {
    bench.SkipWithError(("the first check failed: " + error).c_str());
    return;
  }
  std::size_t requests = 0;
  for (auto _ : bench) {
    const std::size_t before = Server().RequestCount();
    const Clock::time_point start = Clock::now();
    if (!RunCheck(sync, error)) {
      bench.SkipWithError(("the check failed: " + error).c_str());
      break;
    }
    bench.SetIterationTime(Seconds(start, Clock::now()));
    requests = Server().RequestCount() - before;
  }
  bench.counters["requests"] = static_cast<double>(requests);
}

// The same with a ContactsSync of its own each time, as at each start of the program: the server
// has not asked for the password yet in this run, so its 401 counts.
void BM_UnchangedCheckAtStart(benchmark::State& bench) {
  test::TempDir dir;
  Subscribe(dir.Path());
  std::string error;
  {
    ContactsSync first(dir.Path(), Environment());
    if (!RunCheck(first, error)) {
      bench.SkipWithError(("the first check failed: " + error).c_str());
      return;
    }
  }
  std::size_t requests = 0;
  for (auto _ : bench) {
    ContactsSync sync(dir.Path(), Environment());
    const std::size_t before = Server().RequestCount();
    const Clock::time_point start = Clock::now();
    if (!RunCheck(sync, error)) {
      bench.SkipWithError(("the check failed: " + error).c_str());
      break;
    }
    bench.SetIterationTime(Seconds(start, Clock::now()));
    requests = Server().RequestCount() - before;
  }
  bench.counters["requests"] = static_cast<double>(requests);
}

// Where a first check's time goes on the server: curl with each request a check may send, the
// body written to a file. Arguments: 0 the addressbook-query of every card, 1 the PROPFIND of the
// sync token alone, which a first check sends before it. Radicale reads every card for the token
// as well, so the two together are about twice the query: that is the check's floor.
void BM_ServerRequest(benchmark::State& bench) {
  Server();
  test::TempDir scratch;
  const std::string bodyFile = scratch.File("request.xml");
  const QByteArray bodies[] = {AddressbookQueryBody(), SyncTokenPropfindBody()};
  const auto which = static_cast<std::size_t>(bench.range(0));
  {
    std::ofstream body(bodyFile, std::ios::binary);
    body.write(bodies[which].constData(), bodies[which].size());
  }
  const char* const methods[] = {"REPORT", "PROPFIND"};
  const char* const depths[] = {"1", "0"};
  for (auto _ : bench) {
    if (Curl(bodyFile, scratch.File("answer.xml"), methods[which], depths[which]) != 0) {
      bench.SkipWithError("curl failed");
      break;
    }
  }
}

BENCHMARK(BM_FirstCheckAgainstCurl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UnchangedCheck)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_UnchangedCheckAtStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ServerRequest)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
