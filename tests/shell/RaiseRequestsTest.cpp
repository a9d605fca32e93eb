// A second start in the data directory while the window runs: the window comes back from its icon
// and gets the activation, or the modal dialog open over it does.

#include <sys/stat.h>

#include <QDialog>
#include <QElapsedTimer>
#include <atomic>
#include <optional>
#include <thread>

#include "desktop/SingleInstance.h"
#include "desktop/qt/RaiseRequests.h"
#include "shell/MenuCommands.h"
#include "tests/fakes/ModalScript.h"
#include "tests/shell/WindowTestSupport.h"

namespace jb::test {
namespace {

class RaiseTest : public WindowTest {
 protected:
  RaiseTest() { ::chmod(lock.Path().c_str(), 0700); }

  LockDirectory Place() const { return {lock.Path(), {}, {}}; }

  // What a second start in the directory does, from another thread of this process, while this
  // one runs the event loop that answers it.
  void SecondStart() const {
    std::optional<SingleInstance> second;
    std::atomic<bool> done{false};
    std::thread start([&] {
      second.emplace(SingleInstance::Claim(Dir(), Place()));
      done = true;
    });
    while (!done)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    start.join();
    EXPECT_EQ(second->GetRole(), SingleInstance::Role::Second);
    EXPECT_TRUE(second->Answered());
  }

  // Another program's window takes the activation, as the window system would give it.
  void ActivateOther() {
    other.show();
    other.activateWindow();
    QElapsedTimer waited;
    waited.start();
    while (QApplication::activeWindow() != &other && waited.elapsed() < 10000)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(QApplication::activeWindow(), &other);
  }

  // The window Qt holds active once the request has been answered (ten seconds at most).
  static QWidget* ActiveAfterRequest(QWidget* expected) {
    QElapsedTimer waited;
    waited.start();
    while (QApplication::activeWindow() != expected && waited.elapsed() < 10000)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    return QApplication::activeWindow();
  }

  TempDir lock;
  QWidget other;
};

// Back from its icon as it was before: restored, or maximised.
TEST_F(RaiseTest, TheWindowComesBackFromItsIconAsItWasAndIsActivated) {
  for (const bool maximised : {false, true}) {
    SCOPED_TRACE(maximised ? "maximised" : "restored");
    const SingleInstance first = SingleInstance::Claim(Dir(), Place());
    ASSERT_EQ(first.GetRole(), SingleInstance::Role::First);
    auto window = Make();
    ShowAndWait(*window);
    RaiseRequests raises(first.ListenFd(), [&window] { return window.get(); });

    if (maximised) {
      window->showMaximized();
      ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMaximized(); }));
    }
    window->showMinimized();
    ActivateOther();
    ASSERT_TRUE(window->isMinimized());
    SecondStart();
    EXPECT_EQ(ActiveAfterRequest(window.get()), window.get());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(window->isMaximized(), maximised);
  }
}

TEST_F(RaiseTest, WhileADialogIsOpenTheDialogIsActivated) {
  const SingleInstance first = SingleInstance::Claim(Dir(), Place());
  ASSERT_EQ(first.GetRole(), SingleInstance::Role::First);
  auto window = Make();
  ShowAndWait(*window);
  RaiseRequests raises(first.ListenFd(), [&window] { return window.get(); });

  QWidget* activated = nullptr;
  QDialog* shown = nullptr;
  bool restored = false;
  const ModalScript<QDialog> answer({[&](QDialog* dialog) {
    shown = dialog;
    window->showMinimized();
    ActivateOther();
    SecondStart();
    activated = ActiveAfterRequest(dialog);
    restored = !window->isMinimized();
    dialog->reject();
  }});
  window->Command(cmd::kAlarm);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(activated, shown);
  EXPECT_TRUE(restored);
}

TEST_F(RaiseTest, BeforeTheWindowExistsABoxOnScreenIsActivated) {
  // The start's own boxes ("Kein Sound-Treiber") can be open before the main window is made.
  const SingleInstance first = SingleInstance::Claim(Dir(), Place());
  RaiseRequests raises(first.ListenFd(), [] { return nullptr; });
  QDialog box;
  QWidget* activated = nullptr;
  const ModalScript<QDialog> answer({[&](QDialog* dialog) {
    ActivateOther();
    SecondStart();
    activated = ActiveAfterRequest(dialog);
    dialog->reject();
  }});
  box.exec();
  EXPECT_EQ(activated, &box);
}

}  // namespace
}  // namespace jb::test
