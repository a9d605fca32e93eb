#pragma once
// A password store for tests of what asks it: it keeps passwords in a map, answers each call from
// the event loop as the real store does (never from within the call, never after its end), and
// records every call. The test keeps the shared Script after handing the store on:
//
//   auto store = std::make_unique<jb::test::FakePasswordStore>();
//   std::shared_ptr<jb::test::PasswordScript> script = store->Script();
//   script->passwords[key] = "geheim";            // Read answers Done with it
//   script->noService = true;                     // every call answers NoService, keeps nothing
//   script->next.push_back(PasswordResult::Failed);  // the next call answers Failed, whatever it
//   is script->hold = true;                          // answers wait for script->Release()
//   ... script->calls: what was asked, in order

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "subscription/qt/PasswordStore.h"

namespace jb::test {

struct PasswordCall {
  enum class Kind { Read, Write, Remove };
  Kind kind;
  QString key;
  QString password;  // Write's; empty for the others

  friend bool operator==(const PasswordCall&, const PasswordCall&) = default;
};

struct PasswordScript {
  // What the store holds: Read answers Done with it, or NotFound where the key is missing.
  std::map<QString, QString> passwords;
  // No Secret Service: every call answers NoService and changes nothing.
  bool noService = false;
  // Answers for the next calls, taken in turn before the rules above; a Write or Remove so
  // answered changes nothing, a Read so answered Done gives the key's password or an empty one.
  std::deque<PasswordResult> next;
  // What LastError gives after a NoService or Failed.
  QString error = QStringLiteral("scripted failure");
  // The answers wait until Release, so that a test can act while a call is in flight.
  bool hold = false;
  std::vector<PasswordCall> calls;

  // Posts the answers held so far on the event loop, in the order of their calls.
  void Release() {
    std::vector<std::function<void()>> answers;
    answers.swap(held);
    for (std::function<void()>& answer : answers)
      answer();
  }
  std::size_t Held() const { return held.size(); }

  std::vector<std::function<void()>> held;
};

class FakePasswordStore : public PasswordStore {
 public:
  FakePasswordStore() : script_(std::make_shared<PasswordScript>()) {}

  std::shared_ptr<PasswordScript> Script() const { return script_; }

  void Read(const QString& key, ReadDone done) override {
    script_->calls.push_back({PasswordCall::Kind::Read, key, {}});
    const PasswordResult result = Answer([&] {
      return script_->passwords.count(key) != 0 ? PasswordResult::Done : PasswordResult::NotFound;
    });
    const auto found = script_->passwords.find(key);
    const QString password = result == PasswordResult::Done && found != script_->passwords.end()
                                 ? found->second
                                 : QString();
    Post([done = std::move(done), result, password] { done(result, password); });
  }

  void Write(const QString& key, const QString& password, WriteDone done) override {
    script_->calls.push_back({PasswordCall::Kind::Write, key, password});
    bool scripted = !script_->next.empty();
    const PasswordResult result = Answer([] { return PasswordResult::Done; });
    if (result == PasswordResult::Done && !scripted)
      script_->passwords[key] = password;
    Post([done = std::move(done), result] { done(result); });
  }

  void Remove(const QString& key, WriteDone done) override {
    script_->calls.push_back({PasswordCall::Kind::Remove, key, {}});
    bool scripted = !script_->next.empty();
    const PasswordResult result = Answer([] { return PasswordResult::Done; });
    if (result == PasswordResult::Done && !scripted)
      script_->passwords.erase(key);
    Post([done = std::move(done), result] { done(result); });
  }

  QString LastError() const override { return lastError_; }

 private:
  template <typename Otherwise>
  PasswordResult Answer(Otherwise otherwise) {
    PasswordResult result;
    if (!script_->next.empty()) {
      result = script_->next.front();
      script_->next.pop_front();
    } else if (script_->noService) {
      result = PasswordResult::NoService;
    } else {
      result = otherwise();
    }
    lastError_ = result == PasswordResult::NoService || result == PasswordResult::Failed
                     ? script_->error
                     : QString();
    return result;
  }

  void Post(std::function<void()> answer) {
    QPointer<QObject> context = &context_;
    auto post = [context, answer = std::move(answer)] {
      if (context)
        QMetaObject::invokeMethod(context.data(), answer, Qt::QueuedConnection);
    };
    if (script_->hold) {
      script_->held.push_back(std::move(post));
    } else {
      post();
    }
  }

  std::shared_ptr<PasswordScript> script_;
  QObject context_;
  QString lastError_;
};

}  // namespace jb::test
