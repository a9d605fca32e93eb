#include "subscription/qt/PasswordStore.h"

#include <qt6keychain/keychain.h>

#include <QByteArray>
#include <QPointer>
#include <utility>

namespace jb {
namespace {

const QString kService = QStringLiteral("Jahresbote");

void AppendKeyPart(QByteArray& key, std::string_view part) {
  const QByteArray bytes(part.data(), static_cast<qsizetype>(part.size()));
  // Bytes that are not UTF-8 would all become U+FFFD in the key's QString; escaped, they stay
  // apart.
  const bool utf8 = QString::fromUtf8(bytes).toUtf8() == bytes;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == ' ' || c == '%' || (!utf8 && byte >= 0x80)) {
      key += '%';
      key += QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
    } else {
      key += c;
    }
  }
}

// What a D-Bus connection says when it finds nothing to talk to. libsecret (QtKeychain's usual
// path) reports a missing bus or a bus without org.freedesktop.secrets as OtherError with GDBus's
// words, and the KWallet path an unreachable wallet daemon the same way; the password was then
// written nowhere, which is what NoService tells the dialog.
bool SaysNoService(const QString& text) {
  static const char* const kMarks[] = {
      "org.freedesktop.DBus.Error.ServiceUnknown",
      "org.freedesktop.DBus.Error.NameHasNoOwner",
      "org.freedesktop.DBus.Error.NoServer",
      "org.freedesktop.DBus.Error.Disconnected",
      "org.freedesktop.DBus.Error.FileNotFound",
      "org.freedesktop.DBus.Error.Spawn",
      "was not provided by any .service files",
      "Cannot autolaunch D-Bus",
      "Could not connect",
      "D-Bus is not running",
      "Could not open wallet",
  };
  // QtKeychain's own words where neither libsecret nor libgnome-keyring could be loaded.
  if (text == QLatin1String("Unknown error"))
    return true;
  for (const char* mark : kMarks) {
    if (text.contains(QLatin1String(mark), Qt::CaseInsensitive))
      return true;
  }
  return false;
}

PasswordResult ResultOf(const QKeychain::Job& job) {
  switch (job.error()) {
    case QKeychain::NoError:
      return PasswordResult::Done;
    case QKeychain::EntryNotFound:
      return PasswordResult::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
      return PasswordResult::NoService;
    case QKeychain::OtherError:
      return SaysNoService(job.errorString()) ? PasswordResult::NoService : PasswordResult::Failed;
    default:
      return PasswordResult::Failed;
  }
}

class KeychainStore : public PasswordStore {
 public:
  void Read(const QString& key, ReadDone done) override {
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(key);
    Start(job, [done = std::move(done)](PasswordResult result, QKeychain::Job& finished) {
      const QString password = result == PasswordResult::Done
                                   ? static_cast<QKeychain::ReadPasswordJob&>(finished).textData()
                                   : QString();
      done(result, password);
    });
  }

  void Write(const QString& key, const QString& password, WriteDone done) override {
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setKey(key);
    job->setTextData(password);
    Start(job, [done = std::move(done)](PasswordResult result, QKeychain::Job&) { done(result); });
  }

  void Remove(const QString& key, WriteDone done) override {
    auto* job = new QKeychain::DeletePasswordJob(kService);
    job->setKey(key);
    Start(job, [done = std::move(done)](PasswordResult result, QKeychain::Job&) {
      done(result == PasswordResult::NotFound ? PasswordResult::Done : result);
    });
  }

  QString LastError() const override { return lastError_; }

 private:
  template <typename Finish>
  void Start(QKeychain::Job* job, Finish finish) {
    // Never setInsecureFallback(true): where no wallet answers, QtKeychain would then keep the
    // password in a settings file in plain text.
    job->setInsecureFallback(false);
    // The job deletes itself once finished, and only then: one deleted while libsecret still
    // works for it would be called back after its end. The store's end only cuts the answer.
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, &context_,
                     [this, finish = std::move(finish)](QKeychain::Job* finished) mutable {
                       const PasswordResult result = ResultOf(*finished);
                       lastError_ =
                           result == PasswordResult::Done || result == PasswordResult::NotFound
                               ? QString()
                               : finished->errorString();
                       finish(result, *finished);
                     });
    // start() only schedules the work: finished comes from the event loop.
    job->start();
  }

  QObject context_;
  QString lastError_;
};

}  // namespace

QString PasswordKey(std::string_view workDir, std::string_view address, std::string_view user) {
  QByteArray key;
  AppendKeyPart(key, address);
  key += ' ';
  AppendKeyPart(key, user);
  key += ' ';
  AppendKeyPart(key, workDir);
  return QString::fromUtf8(key);
}

std::unique_ptr<PasswordStore> MakeKeychainStore() {
  return std::make_unique<KeychainStore>();
}

SessionPasswords::SessionPasswords(std::unique_ptr<PasswordStore> store)
    : store_(std::move(store)), context_(std::make_unique<QObject>()) {}

SessionPasswords::~SessionPasswords() = default;

void SessionPasswords::Read(const QString& key, PasswordStore::ReadDone done) {
  if (Remembers(key)) {
    QMetaObject::invokeMethod(
        context_.get(),
        [done = std::move(done), password = memoryPassword_] {
          done(PasswordResult::Done, password);
        },
        Qt::QueuedConnection);
    return;
  }
  store_->Read(key, [this, done = std::move(done)](PasswordResult result, const QString& password) {
    if (result == PasswordResult::NoService) {
      noService_ = true;
    } else if (result != PasswordResult::Failed) {
      noService_ = false;
    }
    done(result, password);
  });
}

void SessionPasswords::Write(const QString& key, const QString& password,
                             PasswordStore::WriteDone done) {
  // Held until the store has it, so that a check started at once reads the new password, not the
  // store's old one or none.
  memoryKey_ = key;
  memoryPassword_ = password;
  memoryHeld_ = true;
  const std::uint64_t write = ++writes_;
  memoryWrite_ = write;
  store_->Write(key, password, [this, write, done = std::move(done)](PasswordResult result) {
    const bool newest = memoryHeld_ && memoryWrite_ == write;
    switch (result) {
      case PasswordResult::Done:
        noService_ = false;
        if (newest) {
          memoryHeld_ = false;
          memoryKey_.clear();
          memoryPassword_.clear();
        }
        break;
      case PasswordResult::NoService:
        noService_ = true;
        break;
      case PasswordResult::NotFound:
      case PasswordResult::Failed:
        break;
    }
    done(result);
  });
}

void SessionPasswords::Remove(const QString& key, PasswordStore::WriteDone done) {
  if (memoryKey_ == key) {
    memoryHeld_ = false;
    memoryKey_.clear();
    memoryPassword_.clear();
  }
  store_->Remove(key, [this, done = std::move(done)](PasswordResult result) {
    if (result == PasswordResult::NoService) {
      noService_ = true;
    } else if (result == PasswordResult::Done) {
      noService_ = false;
    }
    done(result);
  });
}

}  // namespace jb
