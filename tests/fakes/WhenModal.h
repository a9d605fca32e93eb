#pragma once
// Answers a modal window from inside its own event loop: the test schedules the answer, then
// calls the code that runs the window with exec().

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace jb::test {

// Runs act with the first modal window of type W that becomes active; fails the test when none
// appears within ten seconds.
template <typename W>
void WhenModal(std::function<void(W*)> act) {
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, clock, act] {
    auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
    const bool late = clock->elapsed() > 10000;
    if (window == nullptr && !late)
      return;
    timer->stop();
    timer->deleteLater();
    delete clock;
    if (window == nullptr) {
      ADD_FAILURE() << "no modal window appeared";
      return;
    }
    act(window);
  });
  timer->start();
}

}  // namespace jb::test
