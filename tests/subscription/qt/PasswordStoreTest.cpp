// The password of a subscription in a real Secret Service (gnome-keyring-daemon on a bus of the
// test's own), what happens where there is none, and this run's memory over the store.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "subscription/qt/PasswordStore.h"
#include "tests/fakes/FakePasswordStore.h"
#include "tests/fakes/TempDir.h"
#include "tests/subscription/qt/ScratchBus.h"

namespace jb {

// So that a failure names the result rather than its bytes.
void PrintTo(PasswordResult result, std::ostream* out) {
  // The cast value is the index, so the names must stand in the order of PasswordResult's
  // enumerators, with one for each: a new enumerator needs its name here too.
  static const char* const kNames[] = {"Done", "NotFound", "NoService", "Failed"};
  *out << kNames[static_cast<int>(result)];
}

namespace {

// The folders main() gives the process: the store must write into none of them but the keyring's.
struct Scratch {
  // main fills these by position, home first and bus last, so the order here and the list there
  // must change together. As they share one type, a swap would compile without a word.
  std::string home, runtime, data, config, cache, bus;
};
// Points at a local of main and is set before RUN_ALL_TESTS. The fixtures read it as they are
// built or set up, so it must not be used in a static initializer, where it is still null.
Scratch* scratch = nullptr;

// Everything below dir, for a test to see what was left behind.
std::vector<std::string> FilesBelow(const std::string& dir) {
  // Folders are listed as well as files, so even an empty folder left behind counts as something
  // written.
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    found.push_back(entry.path().string());
  // The order is whatever the file system gives; the tests only compare the list with an empty
  // one.
  return found;
}

struct ReadAnswer {
  PasswordResult result;
  QString password;
};

// The calls' answers, waited for on the event loop; a call's done must not come from within it.
template <typename Store>
std::optional<ReadAnswer> Read(Store& store, const QString& key) {
  // Stays empty until the callback runs, which lets the checks below tell an answer too early, a
  // second answer and no answer apart.
  std::optional<ReadAnswer> answer;
  store.Read(key, [&](PasswordResult result, const QString& password) {
    EXPECT_FALSE(answer) << "answered twice";
    answer = ReadAnswer{result, password};
  });
  // The event loop has not been run here since the call, so an answer present by now was given
  // before Read returned.
  EXPECT_FALSE(answer) << "answered from within the call";
  // qWaitFor runs the event loop until the answer is there, for 20 s at most. EXPECT and not
  // ASSERT, as gtest allows ASSERT only in functions that return void; after a timeout the caller
  // gets an empty optional.
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000)) << "no answer";
  return answer;
}

// A template, as the tests pass both a PasswordStore and a SessionPasswords, and both must keep
// the same rules for answering.
template <typename Store>
std::optional<PasswordResult> Write(Store& store, const QString& key, const QString& password) {
  std::optional<PasswordResult> answer;
  store.Write(key, password, [&](PasswordResult result) {
    EXPECT_FALSE(answer) << "answered twice";
    answer = result;
  });
  EXPECT_FALSE(answer) << "answered from within the call";
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000)) << "no answer";
  // Empty after a timeout. An empty optional equals no PasswordResult, so the caller's EXPECT_EQ
  // fails as well instead of reading a value that is not there.
  return answer;
}

// Waits in the same way as Write. The result is the store's own, so a Remove may report NoService
// even though SessionPasswords has forgotten the password.
template <typename Store>
std::optional<PasswordResult> Remove(Store& store, const QString& key) {
  std::optional<PasswordResult> answer;
  store.Remove(key, [&](PasswordResult result) {
    EXPECT_FALSE(answer) << "answered twice";
    answer = result;
  });
  EXPECT_FALSE(answer) << "answered from within the call";
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000)) << "no answer";
  return answer;
}

// The password defaults to empty, so a check for NotFound or NoService also demands that no
// password came along with it.
void ExpectRead(const std::optional<ReadAnswer>& answer, PasswordResult result,
                const QString& password = {}) {
  // ASSERT leaves the function here, before the lines below would dereference an empty optional.
  ASSERT_TRUE(answer) << "no answer";
  EXPECT_EQ(answer->result, result);
  EXPECT_EQ(answer->password, password);
}

// First the exact form of three keys, then a comparison of each pair in a list chosen so that a
// plain joining with blanks would give some of them the same key.
TEST(PasswordKey, ReadableAndNoTwoTriplesShareOne) {
  EXPECT_EQ(PasswordKey("/home/anna/Jahresbote", "https://cloud.example.org", "anna"),
            QStringLiteral("https://cloud.example.org anna /home/anna/Jahresbote"));
  // The parts are address, user and data directory, with a blank between them. An empty user keeps
  // its place, hence the two blanks in a row.
  EXPECT_EQ(PasswordKey("/home/anna/Daten", "/home/anna/Kontakte", ""),
            QStringLiteral("/home/anna/Kontakte  /home/anna/Daten"));
  // Letters outside ASCII stay as they are, in the user as in the path; only what would make a key
  // ambiguous may be escaped.
  EXPECT_EQ(PasswordKey("/home/jürgen", "https://dav.example.org", "jürgen"),
            QStringLiteral("https://dav.example.org jürgen /home/jürgen"));

  struct Triple {
    const char* name;
    std::string workDir, address, user;
  };
  // Joined without escaping, ("x", "y z") and ("x y", "z") would both give "x y z /data", and the
  // user "y /my" with the directory "data" would give the same "x y /my data" as "y" with "/my
  // data". If a blank became %20 but a percent sign stayed, "x y" and "x%20y" would meet. The
  // bytes E4 and F6 are not UTF-8 by themselves, and a lossy conversion could turn both into the
  // same replacement character.
  const std::vector<Triple> triples = {
      {"a server", "/data", "https://a.example.org", "anna"},
      {"another user", "/data", "https://a.example.org", "bert"},
      {"another data directory", "/other", "https://a.example.org", "anna"},
      {"a blank moved from the user into the address", "/data", "https://a.example.org anna", ""},
      {"a blank moved from the address into the user", "/data", "https://a.example.org", "anna "},
      {"a user with a blank", "/data", "x", "y z"},
      {"an address with a blank", "/data", "x y", "z"},
      {"an escape typed as it is", "/data", "x%20y", "z"},
      {"a data directory with a blank", "/my data", "x", "y"},
      {"the blank in the user instead", "data", "x", "y /my"},
      {"a byte that is not UTF-8", "/data/\xE4", "x", "y"},
      {"another such byte", "/data/\xF6", "x", "y"},
      {"its escape typed as it is", "/data/%E4", "x", "y"},
  };
  for (std::size_t i = 0; i < triples.size(); ++i) {
    // Starting after i compares each pair once and no triple with itself: 13 triples make 78
    // pairs.
    for (std::size_t j = i + 1; j < triples.size(); ++j) {
      const Triple& a = triples[i];
      const Triple& b = triples[j];
      EXPECT_NE(PasswordKey(a.workDir, a.address, a.user),
                PasswordKey(b.workDir, b.address, b.user))
          << a.name << " / " << b.name;
    }
  }
}

// A private session bus with gnome-keyring-daemon's Secret Service on it.
class SecretService : public ::testing::Test {
 protected:
  // Declaration order matters: the keyring needs the address of a bus that is already there, and
  // destruction runs backwards, store first and bus last. The socket path is the one main put into
  // DBUS_SESSION_BUS_ADDRESS, which is how the store finds this bus.
  test::ScratchBus bus_{scratch->bus, scratch->runtime + "/bus"};
  test::ScratchKeyring keyring_{bus_.Address()};
  std::unique_ptr<PasswordStore> store_ = MakeKeychainStore();
};

// One key through its whole life. Each step relies on the one before, so the order of the calls is
// part of the test.
TEST_F(SecretService, WritesReadsBackOverwritesAndRemoves) {
  ASSERT_TRUE(keyring_.Running());
  const QString key = PasswordKey("/home/anna/Jahresbote", "https://cloud.example.org", "anna");
  ExpectRead(Read(*store_, key), PasswordResult::NotFound);

  // Umlauts, the euro sign and blanks must come back unchanged, which a detour through Latin-1
  // would not manage, as it has no euro sign.
  EXPECT_EQ(Write(*store_, key, QStringLiteral("Grüße € 1")), PasswordResult::Done);
  ExpectRead(Read(*store_, key), PasswordResult::Done, QStringLiteral("Grüße € 1"));

  // The second Write to a key replaces the first password; the Read must not find the old one.
  EXPECT_EQ(Write(*store_, key, QStringLiteral("neu")), PasswordResult::Done);
  ExpectRead(Read(*store_, key), PasswordResult::Done, QStringLiteral("neu"));

  EXPECT_EQ(Remove(*store_, key), PasswordResult::Done);
  ExpectRead(Read(*store_, key), PasswordResult::NotFound);
  // Nothing left to remove is no failure.
  EXPECT_EQ(Remove(*store_, key), PasswordResult::Done);
  // A missing key is an ordinary answer: neither the Read that found nothing nor the Remove of
  // nothing may leave an error text.
  EXPECT_TRUE(store_->LastError().isEmpty()) << store_->LastError().toStdString();
}

// The three keys differ in one part each, the user or the data directory, while the address is the
// same for all.
TEST_F(SecretService, TwoKeysDoNotMix) {
  ASSERT_TRUE(keyring_.Running());
  const QString anna = PasswordKey("/data", "https://cloud.example.org", "anna");
  const QString bert = PasswordKey("/data", "https://cloud.example.org", "bert");
  const QString elsewhere = PasswordKey("/other", "https://cloud.example.org", "anna");
  EXPECT_EQ(Write(*store_, anna, QStringLiteral("a")), PasswordResult::Done);
  EXPECT_EQ(Write(*store_, bert, QStringLiteral("b")), PasswordResult::Done);
  ExpectRead(Read(*store_, anna), PasswordResult::Done, QStringLiteral("a"));
  ExpectRead(Read(*store_, bert), PasswordResult::Done, QStringLiteral("b"));
  // Same address and user as anna's, but another data directory: a password belongs to one
  // directory and is not found from another.
  ExpectRead(Read(*store_, elsewhere), PasswordResult::NotFound);

  // Removing one key must leave its neighbour in place, so bert's password is read again
  // afterwards.
  EXPECT_EQ(Remove(*store_, anna), PasswordResult::Done);
  ExpectRead(Read(*store_, anna), PasswordResult::NotFound);
  ExpectRead(Read(*store_, bert), PasswordResult::Done, QStringLiteral("b"));
}

TEST_F(SecretService, AStoreEndedWithACallInFlightAnswersNeverAndBreaksNothing) {
  ASSERT_TRUE(keyring_.Running());
  const QString key = PasswordKey("/data", "https://cloud.example.org", "anna");
  bool answered = false;
  store_->Write(key, QStringLiteral("geheim"), [&](PasswordResult) { answered = true; });
  // The event loop has not run since the Write, so its answer is still outstanding when the store
  // goes.
  store_.reset();
  // The job goes on without its store; a fresh store sees it arrive.
  std::unique_ptr<PasswordStore> fresh = MakeKeychainStore();
  // The write may land at any time, so the key is read over and over until it is found. Each Read
  // waits for its own answer in a nested qWaitFor.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const std::optional<ReadAnswer> answer = Read(*fresh, key);
        return answer && answer->result == PasswordResult::Done;
      },
      20000));
  // Checked last: the password has arrived and the event loop has run for the Reads, so a stray
  // answer had its chance to show. The flag is declared before both stores and outlives them.
  EXPECT_FALSE(answered);
}

// No Secret Service: a bus without one, or no bus at all (the session bus's socket missing, as the
// program points the bus address at the runtime directory's bus whether it is there or not).
class NoSecretService : public ::testing::TestWithParam<bool> {
 protected:
  // With the parameter false bus_ stays null, and the address set by main names a socket that does
  // not exist.
  void SetUp() override {
    if (GetParam())
      bus_ = std::make_unique<test::ScratchBus>(scratch->bus, scratch->runtime + "/bus");
  }

  // Nothing in the home, data, configuration or cache folders: no file kept the password.
  static void ExpectNothingWritten() {
    // The runtime and bus folders are left out, as the scratch bus itself uses them. The folders
    // serve the whole process, so a file left by an earlier test would be found here too.
    for (const std::string* dir :
         {&scratch->home, &scratch->data, &scratch->config, &scratch->cache})
      EXPECT_EQ(FilesBelow(*dir), std::vector<std::string>{}) << *dir;
  }

  std::unique_ptr<test::ScratchBus> bus_;
};

// Both worlds must give the same result for each of the three calls, so a caller need not tell a
// missing bus from a missing service.
TEST_P(NoSecretService, EveryCallSaysSoAndNothingIsWritten) {
  std::unique_ptr<PasswordStore> store = MakeKeychainStore();
  const QString key = PasswordKey("/data", "https://cloud.example.org", "anna");
  EXPECT_EQ(Write(*store, key, QStringLiteral("geheim")), PasswordResult::NoService)
      << store->LastError().toStdString();
  EXPECT_FALSE(store->LastError().isEmpty());
  ExpectRead(Read(*store, key), PasswordResult::NoService);
  EXPECT_EQ(Remove(*store, key), PasswordResult::NoService);
  ExpectNothingWritten();
}

// SessionPasswords still reports NoService for the Write, so the caller learns that nothing was
// stored for good, while the password stays readable through the same object.
TEST_P(NoSecretService, ThisRunsMemoryKeepsThePassword) {
  SessionPasswords passwords(MakeKeychainStore());
  const QString key = PasswordKey("/data", "https://cloud.example.org", "anna");
  EXPECT_EQ(Write(passwords, key, QStringLiteral("geheim")), PasswordResult::NoService);
  EXPECT_TRUE(passwords.NoService());
  ExpectRead(Read(passwords, key), PasswordResult::Done, QStringLiteral("geheim"));
  // Another key is not this one.
  ExpectRead(Read(passwords, PasswordKey("/data", "https://cloud.example.org", "bert")),
             PasswordResult::NoService);
  // Remove passes on the store's NoService but drops the password from memory all the same, so the
  // Read after it gets the store's answer again.
  EXPECT_EQ(Remove(passwords, key), PasswordResult::NoService);
  ExpectRead(Read(passwords, key), PasswordResult::NoService);
  ExpectNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(Worlds, NoSecretService, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "BusWithoutSecretService" : "NoBus";
                         });

// SessionPasswords over the fake store: what this run's memory answers, and when.
class Memory : public ::testing::Test {
 protected:
  Memory() {
    auto store = std::make_unique<test::FakePasswordStore>();
    // The script is fetched before the store moves into SessionPasswords, after which the local
    // pointer is null. It is shared, so a test can steer the store and look at its calls from
    // outside.
    script_ = store->Script();
    passwords_ = std::make_unique<SessionPasswords>(std::move(store));
  }

  // The calls that reached the store, in order. A Read answered from memory is missing here, which
  // is how the tests tell who answered.
  std::vector<test::PasswordCall::Kind> Kinds() const {
    std::vector<test::PasswordCall::Kind> kinds;
    for (const test::PasswordCall& call : script_->calls)
      kinds.push_back(call.kind);
    return kinds;
  }

  const QString key_ = QStringLiteral("k");
  std::shared_ptr<test::PasswordScript> script_;
  std::unique_ptr<SessionPasswords> passwords_;
};

using Kind = test::PasswordCall::Kind;

TEST_F(Memory, WithAServiceTheStoreAnswersAndMemoryKeepsNothing) {
  EXPECT_EQ(Write(*passwords_, key_, QStringLiteral("geheim")), PasswordResult::Done);
  EXPECT_FALSE(passwords_->NoService());
  EXPECT_EQ(script_->passwords[key_], QStringLiteral("geheim"));
  // Changed in the store behind its back: the store's word counts, as memory let go.
  script_->passwords[key_] = QStringLiteral("anders");
  ExpectRead(Read(*passwords_, key_), PasswordResult::Done, QStringLiteral("anders"));
  // The Read in the list shows that the store was asked; with the password still in memory there
  // would be a Write alone.
  EXPECT_EQ(Kinds(), (std::vector<Kind>{Kind::Write, Kind::Read}));
}

TEST_F(Memory, AReadWhileTheWriteIsInFlightGetsTheNewPassword) {
  script_->passwords[key_] = QStringLiteral("alt");
  // From here the store's answers wait for Release, so a Read that is answered while this holds
  // got its answer from memory. The store itself starts with the old password.
  script_->hold = true;
  std::optional<PasswordResult> written;
  passwords_->Write(key_, QStringLiteral("neu"), [&](PasswordResult result) { written = result; });
  ExpectRead(Read(*passwords_, key_), PasswordResult::Done, QStringLiteral("neu"));
  script_->hold = false;
  script_->Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, 5000));
  EXPECT_EQ(*written, PasswordResult::Done);
}

TEST_F(Memory, AnOlderWritesAnswerLeavesTheNewerPasswordInMemory) {
  script_->hold = true;
  // The scripted answers go to the calls in order: "eins" is stored, "zwei" meets NoService. The
  // Done for "eins" must not clear the memory, which by then holds "zwei"; as the write of "zwei"
  // did not succeed, memory must go on serving it.
  script_->next = {PasswordResult::Done, PasswordResult::NoService};
  int answers = 0;
  passwords_->Write(key_, QStringLiteral("eins"), [&](PasswordResult) { ++answers; });
  passwords_->Write(key_, QStringLiteral("zwei"), [&](PasswordResult) { ++answers; });
  script_->hold = false;
  script_->Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 2; }, 5000));
  ExpectRead(Read(*passwords_, key_), PasswordResult::Done, QStringLiteral("zwei"));
  // The later of the two answers was NoService, and the flag follows the later one.
  EXPECT_TRUE(passwords_->NoService());
}

TEST_F(Memory, AFailedWriteStillServesThisRun) {
  // Failed, unlike NoService, comes from a service that is there. Memory must keep the password in
  // both cases and let go only after Done.
  script_->next = {PasswordResult::Failed};
  EXPECT_EQ(Write(*passwords_, key_, QStringLiteral("geheim")), PasswordResult::Failed);
  EXPECT_EQ(passwords_->LastError(), script_->error);
  ExpectRead(Read(*passwords_, key_), PasswordResult::Done, QStringLiteral("geheim"));
}

TEST_F(Memory, RemoveForgetsAtOnce) {
  // Without a service the Write leaves the password in memory, so there is something for Remove to
  // forget.
  script_->noService = true;
  EXPECT_EQ(Write(*passwords_, key_, QStringLiteral("geheim")), PasswordResult::NoService);
  script_->hold = true;
  passwords_->Remove(key_, [](PasswordResult) {});
  // Asked before the store has answered the Remove, the memory no longer answers: the store does.
  std::optional<ReadAnswer> answer;
  // Called directly and not through the Read helper, which would wait for an answer that is being
  // held back.
  passwords_->Read(key_, [&](PasswordResult result, const QString& password) {
    answer = ReadAnswer{result, password};
  });
  // The Read has reached the store although the Remove is unanswered: memory was cleared within
  // the Remove call, not on its answer.
  EXPECT_EQ(Kinds(), (std::vector<Kind>{Kind::Write, Kind::Remove, Kind::Read}));
  script_->Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
  ExpectRead(answer, PasswordResult::NoService);
}

// A Read moves the flag as a Write does. NotFound clears it, since only a service that is there
// can say so.
TEST_F(Memory, TheNoServiceFlagFollowsTheStoresLastAnswer) {
  script_->noService = true;
  ExpectRead(Read(*passwords_, key_), PasswordResult::NoService);
  EXPECT_TRUE(passwords_->NoService());
  script_->noService = false;
  ExpectRead(Read(*passwords_, key_), PasswordResult::NotFound);
  EXPECT_FALSE(passwords_->NoService());
}

TEST_F(Memory, EndedWithAnswersOutstandingItCallsNone) {
  script_->noService = true;
  EXPECT_EQ(Write(*passwords_, key_, QStringLiteral("geheim")), PasswordResult::NoService);
  int answers = 0;
  // One answered from memory, one by the store.
  passwords_->Read(key_, [&](PasswordResult, const QString&) { ++answers; });
  passwords_->Read(QStringLiteral("other"), [&](PasswordResult, const QString&) { ++answers; });
  // Ended before the event loop runs again, so both answers are still due.
  passwords_.reset();
  // Gives a stray answer time to arrive; the counter it would raise is still alive.
  QTest::qWait(50);
  EXPECT_EQ(answers, 0);
}

}  // namespace
}  // namespace jb

// Scratch folders for home, runtime, data, configuration and cache, and the session bus's address
// in the runtime folder, before Qt or GLib read any of them; no desktop named, so that QtKeychain
// takes the Secret Service (libsecret) as on any desktop but KDE's.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const jb::test::TempDir root;
  // The order is that of Scratch's members. dirs and root are locals of main and so outlive the
  // test run that uses them through scratch.
  jb::Scratch dirs{root.File("home"),   root.File("runtime"), root.File("data"),
                   root.File("config"), root.File("cache"),   root.File("bus")};
  for (const std::string* dir :
       {&dirs.home, &dirs.runtime, &dirs.data, &dirs.config, &dirs.cache, &dirs.bus})
    std::filesystem::create_directory(*dir);
  ::chmod(dirs.runtime.c_str(), 0700);
  ::setenv("HOME", dirs.home.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", dirs.runtime.c_str(), 1);
  ::setenv("XDG_DATA_HOME", dirs.data.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", dirs.config.c_str(), 1);
  ::setenv("XDG_CACHE_HOME", dirs.cache.c_str(), 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dirs.runtime + "/bus").c_str(), 1);
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                           "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID"})
    ::unsetenv(name);
  jb::scratch = &dirs;
  // Built after the environment is set, and needed before the tests, as qWaitFor and the store's
  // answers depend on the event loop.
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
