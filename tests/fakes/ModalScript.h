#pragma once
// Answers the modal windows that the code under test runs with exec(), from inside their own event
// loops: the test makes a script, then calls the code. The script answers for as long as it lives.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace jb::test {

// Every 5 ms the script looks at the active modal window. Each window of type W that it takes (one
// its filter accepts, on screen, and not taken before by any script) goes to the next step, once;
// a window beyond the steps is cancelled, so that a fault cannot hang the test. A step that waits
// ten seconds for its window fails the test, and the steps left are dropped.
template <typename W>
class [[nodiscard]] ModalScript {
 public:
  using Step = std::function<void(W*)>;

  struct Hooks {
    // Which windows of type W are the script's; every one when empty.
    std::function<bool(const W&)> accepts = {};
    // Runs with each window the script takes, before its step or its cancel.
    std::function<void(W*)> taken = {};
    // Runs with any other active modal window, each time the script looks.
    std::function<void(QWidget*)> other = {};
  };

  [[nodiscard]] explicit ModalScript(std::vector<Step> steps, Hooks hooks = {})
      : steps_(std::move(steps)), hooks_(std::move(hooks)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    waiting_.start();
    timer_.start(5);
  }
  ModalScript(const ModalScript&) = delete;
  ModalScript& operator=(const ModalScript&) = delete;

  int unscripted = 0;  // windows cancelled as beyond the steps

 private:
  static constexpr char kTaken[] = "jbModalTaken";
  static constexpr qint64 kPatienceMs = 10000;

  // As the window's close button does.
  static void Cancel(QWidget* window) {
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
      dialog->reject();
    } else {
      window->close();
    }
  }

  void Look() {
    QWidget* modal = QApplication::activeModalWidget();
    W* window = qobject_cast<W*>(modal);
    if (window != nullptr && hooks_.accepts && !hooks_.accepts(*window))
      window = nullptr;
    if (window == nullptr || !window->isVisible() || window->property(kTaken).toBool()) {
      if (window == nullptr && modal != nullptr && hooks_.other)
        hooks_.other(modal);
      if (next_ < steps_.size() && waiting_.elapsed() > kPatienceMs) {
        ADD_FAILURE() << "no modal window for step " << next_ + 1 << " within ten seconds";
        steps_.resize(next_);
      }
      return;
    }
    window->setProperty(kTaken, true);
    if (hooks_.taken)
      hooks_.taken(window);
    if (next_ >= steps_.size()) {
      ++unscripted;
      Cancel(window);
      return;
    }
    steps_[next_++](window);
    waiting_.restart();
  }

  std::vector<Step> steps_;
  Hooks hooks_;
  std::size_t next_ = 0;
  QElapsedTimer waiting_;
  QTimer timer_;
};

}  // namespace jb::test
