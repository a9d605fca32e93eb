#pragma once
// Where the password of a subscription is kept: the desktop's Secret Service through QtKeychain,
// never a file. Where no Secret Service runs, the password given this run is kept in memory only
// and asked again at the next start.

#include <QString>
#include <functional>
#include <memory>
#include <string_view>

namespace jb {

enum class PasswordResult {
  Done,       // read (password set), written or removed
  NotFound,   // the store has none under this key
  NoService,  // no Secret Service (or it refused): nothing was written anywhere
  Failed,     // the service failed otherwise; detail says how
};

class PasswordStore {
 public:
  virtual ~PasswordStore() = default;
  using ReadDone = std::function<void(PasswordResult result, const QString& password)>;
  using WriteDone = std::function<void(PasswordResult result)>;
  // Each done is called once, from the event loop, never from within the call.
  virtual void Read(const QString& key, ReadDone done) = 0;
  virtual void Write(const QString& key, const QString& password, WriteDone done) = 0;
  virtual void Remove(const QString& key, WriteDone done) = 0;
};

// The key of the password of user at address for the data directory workDir, so that two data
// directories, or two users of one server, never share one.
QString PasswordKey(std::string_view workDir, std::string_view address, std::string_view user);

// QtKeychain's store under the service name "Jahresbote" (libsecret, loaded at run time).
// setInsecureFallback is never set: on the KWallet path it writes the password in plain text.
std::unique_ptr<PasswordStore> MakeKeychainStore();

// The store and the memory of this run over it: a password written where the store has no
// service is kept here and read back from here, and nowhere else.
class SessionPasswords {
 public:
  explicit SessionPasswords(std::unique_ptr<PasswordStore> store);
  // done(result, password): Done with the password from the store or from this run's memory.
  void Read(const QString& key, PasswordStore::ReadDone done);
  // done(Done) where the store kept it; done(NoService) where only this run's memory does.
  void Write(const QString& key, const QString& password, PasswordStore::WriteDone done);
  void Remove(const QString& key, PasswordStore::WriteDone done);
  // Whether the last answer of the store said that it has no service: the dialog says so.
  bool NoService() const { return noService_; }

 private:
  std::unique_ptr<PasswordStore> store_;
  QString memoryKey_;
  QString memoryPassword_;
  bool noService_ = false;
};

}  // namespace jb
