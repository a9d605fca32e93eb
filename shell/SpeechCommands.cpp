#include "shell/SpeechCommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <utility>

#include "base/Paths.h"
#include "shell/SoundOutput.h"
#include "speech/SpokenText.h"

namespace jb {

namespace {

const QString kSpeakAtStartKey = QStringLiteral("Vorlesen/BeimStart");
// The melodies' device tells only whether it still plays; it is asked this often while a speech
// waits for them.
constexpr int kPollMs = 100;

const QString kStarting = QStringLiteral("Die Sprachausgabe wird gestartet …");

}  // namespace

QString UserSettingsPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME would name a different folder from each working directory, so it
  // counts as unset, as the freedesktop base directories say.
  if (base.isEmpty() || !QDir::isAbsolutePath(base))
    base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/jahresbote/jahresbote.conf");
}

SpeechCommands::SpeechCommands(SoundOutput& sound, std::string workDir, QString settingsPath,
                               SpeakerFactory makeSpeaker, std::function<void()> stateChanged,
                               std::function<void(const QString&)> notSaved)
    : sound_(sound),
      workDir_(std::move(workDir)),
      settingsPath_(std::move(settingsPath)),
      makeSpeaker_(std::move(makeSpeaker)),
      stateChanged_(std::move(stateChanged)),
      notSaved_(std::move(notSaved)) {
  const QSettings settings(settingsPath_, QSettings::IniFormat);
  speakAtStart_ = settings.value(kSpeakAtStartKey, false).toBool();
  poll_.setInterval(kPollMs);
  QObject::connect(&poll_, &QTimer::timeout, [this] { SpeakAfterMelodies(); });
}

SpeechCommands::~SpeechCommands() = default;

void SpeechCommands::FirstPaint() {
  if (speaker_ || !makeSpeaker_)
    return;
  speaker_ = makeSpeaker_();
  if (!speaker_)
    return;
  speaker_->OnStateChanged([this](Speaker::State) {
    // A speech asked for while the engine started is said once it is ready.
    if (waiting_)
      SpeakAfterMelodies();
    if (stateChanged_)
      stateChanged_();
  });
  if (stateChanged_)
    stateChanged_();
  if (speakAtStart_) {
    waiting_ = true;
    SpeakAfterMelodies();
  }
}

void SpeechCommands::NewDay() {
  if (speakAtStart_ && speaker_) {
    waiting_ = true;
    SpeakAfterMelodies();
  }
}

void SpeechCommands::SpeakNow() {
  sound_.Stop();
  if (!Available())
    return;
  waiting_ = false;
  poll_.stop();
  SayAnnouncement();
}

void SpeechCommands::ToggleSpeakAtStart() {
  const bool wanted = !speakAtStart_;
  QDir().mkpath(QFileInfo(settingsPath_).absolutePath());
  QSettings settings(settingsPath_, QSettings::IniFormat);
  settings.setValue(kSpeakAtStartKey, wanted);
  settings.sync();
  if (settings.status() != QSettings::NoError) {
    // A check mark the next start would not find would be a promise broken.
    if (notSaved_) {
      notSaved_(QStringLiteral("Die Einstellung konnte nicht in %1 gespeichert werden.")
                    .arg(QDir::toNativeSeparators(settingsPath_)));
    }
    return;
  }
  speakAtStart_ = wanted;
}

bool SpeechCommands::Available() const {
  if (!speaker_)
    return false;
  const Speaker::State state = speaker_->GetState();
  return state == Speaker::State::Ready || state == Speaker::State::Speaking;
}

QString SpeechCommands::WhyNot() const {
  if (speaker_ && speaker_->GetState() == Speaker::State::Unavailable)
    return speaker_->Problem();
  return Available() ? QString() : kStarting;
}

void SpeechCommands::Stop() {
  waiting_ = false;
  poll_.stop();
  // Ready too: the engine reports Speaking only a little after it was given the text.
  if (Available())
    speaker_->Stop();
}

void SpeechCommands::Close() {
  Stop();
  speaker_.reset();
}

void SpeechCommands::SpeakAfterMelodies() {
  if (!waiting_ || !speaker_)
    return;
  if (speaker_->GetState() == Speaker::State::Unavailable) {
    waiting_ = false;
    poll_.stop();
    return;
  }
  if (!Available())
    return;  // the state change calls again
  if (sound_.Playing()) {
    if (!poll_.isActive())
      poll_.start();
    return;
  }
  waiting_ = false;
  poll_.stop();
  SayAnnouncement();
}

void SpeechCommands::SayAnnouncement() {
  QFile file(QString::fromStdString(JoinPath(workDir_, kAnnounceFileName)));
  if (!file.open(QIODevice::ReadOnly))
    return;
  const QByteArray bytes = file.readAll();
  const std::string spoken = SpokenAnnouncement(std::string_view(bytes.constData(), bytes.size()));
  if (!spoken.empty())
    speaker_->Say(QString::fromStdString(spoken));
}

}  // namespace jb
