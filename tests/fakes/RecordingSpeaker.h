#pragma once
// A speaker that records what it is told, in order ("say <text>", "stop"), and whose state the test
// sets, as the engine's answers would.

#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "speech/qt/Speaker.h"

namespace jb::test {

class RecordingSpeaker : public Speaker {
 public:
  explicit RecordingSpeaker(std::vector<std::string>& log, State state = State::Ready,
                            QString problem = {})
      : log_(log), state_(state), problem_(std::move(problem)) {}

  void OnStateChanged(std::function<void(State)> changed) override {
    changed_ = std::move(changed);
  }
  State GetState() const override { return state_; }
  void Say(const QString& text) override {
    if (state_ == State::Ready || state_ == State::Speaking)
      log_.push_back("say " + text.toStdString());
  }
  void Stop() override { log_.push_back("speech stop"); }
  QString Problem() const override { return problem_; }

  // As the engine reports a change: on the caller's stack, as the event loop would deliver it.
  void Become(State state, QString problem = {}) {
    state_ = state;
    problem_ = std::move(problem);
    if (changed_)
      changed_(state);
  }

 private:
  std::vector<std::string>& log_;
  State state_;
  QString problem_;
  std::function<void(State)> changed_;
};

}  // namespace jb::test
