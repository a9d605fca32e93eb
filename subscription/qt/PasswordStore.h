#pragma once
// Where the password of a subscription is kept: the desktop's Secret Service through QtKeychain,
// never a file. Where no Secret Service runs, the password given this run is kept in memory only
// and asked again at the next start.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace jb {

enum class PasswordResult {
  Done,       // read (password set), written or removed
  NotFound,   // the store has none under this key
  NoService,  // no Secret Service (or it refused): nothing was written anywhere
  Failed,     // the service failed otherwise; LastError says how
};

class PasswordStore {
 public:
  virtual ~PasswordStore() = default;
  using ReadDone = std::function<void(PasswordResult result, const QString& password)>;
  using WriteDone = std::function<void(PasswordResult result)>;
  // Each done is called once, from the event loop, never from within the call.
  virtual void Read(const QString& key, ReadDone done) = 0;
  virtual void Write(const QString& key, const QString& password, WriteDone done) = 0;
  // Removing what is not there is Done: nothing is left under the key either way.
  virtual void Remove(const QString& key, WriteDone done) = 0;
  // The store's own words for its last NoService or Failed, for the line on stderr; empty where it
  // has none.
  virtual QString LastError() const { return {}; }
};

// The key of the password of user at address for the data directory workDir, so that two data
// directories, or two users of one server, never share one: "<address> <user> <workDir>", each part
// with its blanks and percent signs escaped (%20, %25), and any bytes that are not UTF-8 as well,
// so that no two triples give one key.
QString PasswordKey(std::string_view workDir, std::string_view address, std::string_view user);

// QtKeychain's store under the service name "Jahresbote" (libsecret, loaded at run time).
// setInsecureFallback is never set: on the KWallet path it writes the password in plain text.
std::unique_ptr<PasswordStore> MakeKeychainStore();

// The store and the memory of this run over it: a password written where the store has no
// service is kept here and read back from here, and nowhere else.
// Its answers, too, come once each from the event loop, and none after it is destroyed.
class SessionPasswords {
 public:
  explicit SessionPasswords(std::unique_ptr<PasswordStore> store);
  ~SessionPasswords();
  SessionPasswords(const SessionPasswords&) = delete;
  SessionPasswords& operator=(const SessionPasswords&) = delete;

  // done(result, password): Done with the password from this run's memory where it holds one for
  // key (the newest the user gave), else the store's answer.
  void Read(const QString& key, PasswordStore::ReadDone done);
  // done(Done) where the store kept it; done(NoService) where only this run's memory does;
  // done(Failed) where the store failed otherwise, and this run's memory keeps it too. A Read
  // meanwhile already answers with it.
  void Write(const QString& key, const QString& password, PasswordStore::WriteDone done);
  // Forgets key in this run's memory at once, and removes it from the store.
  void Remove(const QString& key, PasswordStore::WriteDone done);
  // Whether the last answer of the store said that it has no service: the dialog says so.
  bool NoService() const { return noService_; }
  QString LastError() const { return store_->LastError(); }

 private:
  bool Remembers(const QString& key) const { return memoryHeld_ && memoryKey_ == key; }

  std::unique_ptr<PasswordStore> store_;
  // Answers of this run's memory are posted on it; gone with it, they are never called.
  std::unique_ptr<QObject> context_;
  QString memoryKey_;
  QString memoryPassword_;
  bool memoryHeld_ = false;
  // Which Write put the memory there, so that an older Write's answer does not clear a newer one.
  std::uint64_t memoryWrite_ = 0;
  std::uint64_t writes_ = 0;
  bool noService_ = false;
};

}  // namespace jb
