#pragma once
// The main window on the offscreen platform with scripted services (the file dialog among them), a
// temporary working directory, and recordings of the sound, the printer and the drawing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/SoundOutput.h"
#include "shell/TReminderWindow.h"
#include "subscription/qt/SyncService.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/FakeMonotonicClock.h"
#include "tests/fakes/FakePasswordStore.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/ModalScript.h"
#include "tests/fakes/RecordingPrinter.h"
#include "tests/fakes/RecordingSpeaker.h"
#include "tests/fakes/RecordingSurface.h"
#include "tests/fakes/ScriptedFileChooser.h"
#include "tests/fakes/TempDir.h"

namespace jb::test {

// Every sound request in order: "play 4", "stop", "close".
class RecordingSound : public SoundOutput {
 public:
  // playing, where given, is what Playing() answers until Stop or Close.
  explicit RecordingSound(std::vector<std::string>& log, bool* playing = nullptr)
      : log_(log), playing_(playing) {}
  void PlayMelody(std::uint8_t n) override { log_.push_back("play " + std::to_string(n)); }
  void Stop() override {
    log_.push_back("stop");
    if (playing_ != nullptr)
      *playing_ = false;
  }
  void Close() override {
    log_.push_back("close");
    if (playing_ != nullptr)
      *playing_ = false;
  }
  bool Playing() const override { return playing_ != nullptr && *playing_; }

 private:
  std::vector<std::string>& log_;
  bool* playing_;
};

// The fixture's password store for each window of a test, so that the passwords a test gives
// before it makes a window are those the window's checks find.
class SharedPasswordStore : public PasswordStore {
 public:
  explicit SharedPasswordStore(PasswordStore& store) : store_(store) {}
  void Read(const QString& key, ReadDone done) override { store_.Read(key, std::move(done)); }
  void Write(const QString& key, const QString& password, WriteDone done) override {
    store_.Write(key, password, std::move(done));
  }
  void Remove(const QString& key, WriteDone done) override { store_.Remove(key, std::move(done)); }
  QString LastError() const override { return store_.LastError(); }

 private:
  PasswordStore& store_;
};

// Answers for the modal dialogs that open while a command runs: the text to put into the
// dialog's edit field (none: leave it), then OK (Enter) or Cancel (Escape).
struct DialogAnswer {
  std::optional<QString> text;
  bool ok = true;
};

// Answers each modal dialog in turn as it opens and records what it showed; a ModalScript, so
// that dialogs beyond the answers are cancelled.
class DialogScript : public ModalScript<QDialog> {
 public:
  explicit DialogScript(const std::vector<DialogAnswer>& answers)
      : ModalScript(Steps(answers), {.taken = [this](QDialog* dialog) { Record(*dialog); }}) {}

  std::vector<QString> titles;
  std::vector<QString> shownTexts;  // the edit field's text as the dialog opened

 private:
  static std::vector<Step> Steps(const std::vector<DialogAnswer>& answers) {
    std::vector<Step> steps;
    for (const DialogAnswer& answer : answers) {
      steps.push_back([answer](QDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>();
        if (answer.text && edit != nullptr)
          edit->setText(*answer.text);
        if (answer.ok) {
          QTest::keyClick(edit != nullptr ? static_cast<QWidget*>(edit) : dialog, Qt::Key_Return);
        } else {
          QTest::keyClick(dialog, Qt::Key_Escape);
        }
      });
    }
    return steps;
  }
  void Record(const QDialog& dialog) {
    titles.push_back(dialog.windowTitle());
    if (const auto* edit = dialog.findChild<QLineEdit*>())
      shownTexts.push_back(edit->text());
  }
};

class WindowTest : public ::testing::Test {
 protected:
  // 15 May 2024, a Wednesday, 10:30.
  WindowTest() : clock(Stamp(2024, 5, 15, 10, 30, 3)) {}

  std::string Dir() const { return dir.Path(); }
  std::string PathOf(const std::string& name) const { return dir.File(name); }

  void WriteFile(const std::string& name, const std::string& bytes) const {
    dir.Write(name, bytes);
  }
  std::string ReadFile(const std::string& name) const { return dir.Read(name); }
  bool Exists(const std::string& name) const {
    return QFile::exists(QString::fromStdString(PathOf(name)));
  }

  WindowServices Services(int parameters = 0) {
    WindowServices services{
        .boxes = boxes,
        .clock = clock,
        .exit = exit,
        .waitCursor = wait,
        .files = realFiles != nullptr ? *realFiles : files,
        .printer = printer,
        .makeSound = [this](MelodyPlayer::NoDriverNotice notice) -> std::unique_ptr<SoundOutput> {
          if (makeSound)
            return makeSound(std::move(notice));
          return std::make_unique<RecordingSound>(sound, &melodiesPlaying);
        },
        .parameterCount = parameters,
        .currentDirectory = [this] { return Dir(); },
    };
    services.monotonicClock = &steadyClock;
    // No window of a test reaches a real speech server or the user's own settings.
    services.makeSpeaker = [this]() -> std::unique_ptr<Speaker> {
      ++speakersMade;
      auto made = std::make_unique<RecordingSpeaker>(sound, speakerState, speakerProblem);
      speaker = made.get();
      return made;
    };
    services.settingsPath = QString::fromStdString(configDir.File("jahresbote.conf"));
    // The address book's checks: the fixture's password store, a time limit a test can wait out,
    // a wall clock that stands still, and no watch of the system bus or the network.
    services.makeContactsService = [this](const std::string& workDir,
                                          std::string&) -> std::unique_ptr<ContactsService> {
      ++syncEnvironments;
      SyncEnvironment environment;
      environment.limits.timeout = std::chrono::milliseconds(1000);
      environment.passwords = std::make_unique<SharedPasswordStore>(passwordStore);
      environment.now = [this] { return wallClock; };
      SchedulerHooks hooks;
      hooks.wallClock = [this] { return wallClock; };
      hooks.watchSleep = false;
      hooks.watchNetwork = false;
      return std::make_unique<SyncService>(workDir, std::move(environment), std::move(hooks));
    };
    if (holdDeferred) {
      services.defer = [this](std::function<void()> action) {
        deferred.push_back(std::move(action));
      };
    }
    return services;
  }

  std::unique_ptr<TReminderWindow> Make(int parameters = 0) {
    return std::make_unique<TReminderWindow>(nullptr, QStringLiteral("Jahresbote 1.9"),
                                             Services(parameters));
  }

  static void ShowAndWait(TReminderWindow& window) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
  }

  TempDir dir;
  ScriptedBoxes boxes;
  FakeClock clock;
  // Stands still: an expose counts as coming right after the last paint unless a test moves it on.
  FakeMonotonicClock steadyClock;
  ThrowingExit exit;
  CountingWaitCursor wait;
  ScriptedFileChooser files;
  FileChooser* realFiles = nullptr;  // the window's file dialog in place of files
  RecordingPrinter printer;
  std::vector<std::string> sound;  // the melodies' calls, and the speaker's
  bool melodiesPlaying = false;
  SoundFactory makeSound;
  TempDir configDir;
  // What the next window's speaker starts in; the test's speaker lives with its window.
  Speaker::State speakerState = Speaker::State::Unavailable;
  QString speakerProblem = QStringLiteral("Kein Sprachserver");
  RecordingSpeaker* speaker = nullptr;
  int speakersMade = 0;
  bool holdDeferred = false;
  std::vector<std::function<void()>> deferred;
  FakePasswordStore passwordStore;
  std::shared_ptr<PasswordScript> passwords = passwordStore.Script();
  int syncEnvironments = 0;  // how often a window made the service of its checks
  // 30 December 2026, 17:40 UTC.
  std::int64_t wallClock = 1'798'652'400;
};

}  // namespace jb::test
