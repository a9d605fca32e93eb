#pragma once
// The spoken announcement: the speaker, made after the first paint; "Ansage vorlesen" (111) and
// "Beim Start vorlesen" (405) with its setting in the user's jahresbote.conf; and the order with
// the melodies: speech waits until they have ended or were silenced.

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "speech/qt/Speaker.h"

namespace jb {

class SoundOutput;

class SpeechCommands {
 public:
  using SpeakerFactory = std::function<std::unique_ptr<Speaker>()>;

  // workDir holds ANSAGE.TXT; settingsPath is the jahresbote.conf the setting 405 lives in;
  // stateChanged is called when the speaker's state changes, for the menu items; notSaved with a
  // German message when the setting could not be written.
  SpeechCommands(SoundOutput& sound, std::string workDir, QString settingsPath,
                 SpeakerFactory makeSpeaker, std::function<void()> stateChanged,
                 std::function<void(const QString&)> notSaved = {});
  ~SpeechCommands();

  // After the window's first paint: makes the speaker, and speaks where 405 is on.
  void FirstPaint();
  // After the first refresh of a new day: speaks where 405 is on.
  void NewDay();
  // 111: silences the melodies, then speaks the announcement as ANSAGE.TXT holds it now.
  void SpeakNow();
  // 405: turns speaking at start on or off, and writes the setting; where it cannot be written, the
  // setting stays as it was and notSaved says so.
  void ToggleSpeakAtStart();
  bool SpeaksAtStart() const { return speakAtStart_; }
  // Whether 111 and 405 can be used; WhyNot says why not, in German.
  bool Available() const;
  QString WhyNot() const;
  // A key or a click: the speech stops, and so does a speech still waiting for the melodies.
  void Stop();
  // The end of the program: stops the speech and lets the engine go.
  void Close();
  Speaker* GetSpeaker() const { return speaker_.get(); }

 private:
  void SpeakAfterMelodies();
  void SayAnnouncement();

  SoundOutput& sound_;
  std::string workDir_;
  QString settingsPath_;
  SpeakerFactory makeSpeaker_;
  std::function<void()> stateChanged_;
  std::function<void(const QString&)> notSaved_;
  std::unique_ptr<Speaker> speaker_;
  bool speakAtStart_ = false;
  bool waiting_ = false;  // a speech waits for the melodies, or for the engine to be ready
  QTimer poll_;
};

// $XDG_CONFIG_HOME/jahresbote/jahresbote.conf; without XDG_CONFIG_HOME, under ~/.config.
QString UserSettingsPath();

}  // namespace jb
