#include <QLocale>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTextToSpeech>
#include <QThread>
#include <QVoice>
#include <memory>
#include <mutex>
#include <utility>

#include "speech/qt/Speaker.h"

namespace jb {

namespace {

// At the end, the engine's thread gets this long to let go of speech-dispatcher; a server that
// does not answer must not hold the program's exit.
constexpr unsigned long kQuitWaitMs = 500;

QString NoServer(const QString& detail) {
  QString why = QStringLiteral(
      "Vorlesen nicht möglich: Der Sprachserver (speech-dispatcher) "
      "antwortet nicht.");
  if (!detail.isEmpty())
    why += QStringLiteral(" (") + detail + QStringLiteral(")");
  return why;
}

const QString kNoGermanVoice = QStringLiteral(
    "Vorlesen nicht möglich: Der Sprachserver (speech-dispatcher) hat keine "
    "deutsche Stimme.");

// How the engine's thread reaches the speaker: cut when the speaker goes, so that a thread that
// was stuck in the server's connect and comes back late finds nobody to tell.
struct Link {
  std::mutex mutex;
  QObject* home = nullptr;
};

class QtSpeaker : public Speaker {
 public:
  QtSpeaker() {
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("speech"));
    anchor_ = new QObject;
    anchor_->moveToThread(thread_);
    thread_->start();
    // Everything the engine does happens on its thread: the speechd backend connects in its
    // constructor, and that may wait for the server to come up.
    link_->home = &home_;
    QMetaObject::invokeMethod(anchor_, [this, anchor = anchor_, link = link_] {
      auto* engine = new QTextToSpeech(QStringLiteral("speechd"), anchor);
      State state = State::Unavailable;
      QString why;
      if (engine->engine() != QLatin1String("speechd") || engine->state() == QTextToSpeech::Error) {
        why = NoServer(engine->errorString());
      } else if (!ChooseGerman(*engine)) {
        why = kNoGermanVoice;
      } else {
        state = State::Ready;
        QObject::connect(
            engine, &QTextToSpeech::stateChanged, anchor, [this, link](QTextToSpeech::State s) {
              if (s == QTextToSpeech::Error) {
                Report(*link, State::Unavailable, NoServer(QString()));
              } else {
                Report(*link, s == QTextToSpeech::Ready ? State::Ready : State::Speaking,
                       QString());
              }
            });
      }
      Report(*link, state, why);
    });
  }

  ~QtSpeaker() override {
    {
      const std::lock_guard lock(link_->mutex);
      link_->home = nullptr;
    }
    QMetaObject::invokeMethod(anchor_, [anchor = anchor_] {
      // The engine is a child of the anchor: both go on this thread, where they live.
      if (auto* engine = anchor->findChild<QTextToSpeech*>())
        engine->stop();
      delete anchor;
      QThread::currentThread()->quit();
    });
    if (thread_->wait(kQuitWaitMs)) {
      delete thread_;
    } else {
      // Stuck in the server's connect: left to end with the process, deleted should it finish.
      QObject::connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    }
  }

  void OnStateChanged(std::function<void(State)> changed) override {
    changed_ = std::move(changed);
  }
  State GetState() const override { return state_; }

  void Say(const QString& text) override {
    if (state_ != State::Ready && state_ != State::Speaking)
      return;
    QMetaObject::invokeMethod(anchor_, [anchor = anchor_, text] {
      if (auto* engine = anchor->findChild<QTextToSpeech*>()) {
        engine->stop();
        engine->say(text);
      }
    });
  }

  void Stop() override {
    // Ready too: a text just handed over is not yet reported as Speaking.
    if (state_ != State::Ready && state_ != State::Speaking)
      return;
    QMetaObject::invokeMethod(anchor_, [anchor = anchor_] {
      if (auto* engine = anchor->findChild<QTextToSpeech*>())
        engine->stop();
    });
  }

  QString Problem() const override { return problem_; }

 private:
  static bool ChooseGerman(QTextToSpeech& engine) {
    const QLocale wanted(QLocale::German, QLocale::Germany);
    const QList<QLocale> locales = engine.availableLocales();
    QLocale chosen;
    bool found = false;
    for (const QLocale& locale : locales) {
      if (locale.language() != QLocale::German)
        continue;
      if (!found || locale == wanted)
        chosen = locale;
      found = true;
    }
    if (!found)
      return false;
    engine.setLocale(chosen);
    return engine.locale().language() == QLocale::German && !engine.availableVoices().isEmpty();
  }

  // From the engine's thread: the change reaches the speaker on the GUI thread's event loop, and
  // not at all once the speaker is gone (the home object's posted calls go with it).
  void Report(Link& link, State state, const QString& why) {
    const std::lock_guard lock(link.mutex);
    if (link.home == nullptr)
      return;
    QMetaObject::invokeMethod(link.home, [this, state, why] {
      if (state == State::Unavailable)
        problem_ = why;
      if (state == state_)
        return;
      state_ = state;
      if (changed_)
        changed_(state);
    });
  }

  QObject home_;  // lives on the GUI thread
  std::shared_ptr<Link> link_ = std::make_shared<Link>();
  QThread* thread_ = nullptr;
  QObject* anchor_ = nullptr;  // lives on thread_, and so does the engine, its child
  State state_ = State::Starting;
  QString problem_;
  std::function<void(State)> changed_;
};

}  // namespace

std::unique_ptr<Speaker> MakeQtSpeaker() {
  return std::make_unique<QtSpeaker>();
}

}  // namespace jb
