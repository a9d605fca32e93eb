#pragma once
// What speaks the announcement: Qt TextToSpeech over speech-dispatcher in the program, a recording
// fake in tests, as the sound device and the printer are.

#include <QString>
#include <functional>
#include <memory>

namespace jb {

class Speaker {
 public:
  enum class State {
    Starting,     // the engine is being made (on a thread of its own); nothing to say yet
    Unavailable,  // no speech server, or no German voice: Problem() says why
    Ready,
    Speaking,
  };
  virtual ~Speaker() = default;
  // Called from the event loop whenever the state changes.
  virtual void OnStateChanged(std::function<void(State)> changed) = 0;
  virtual State GetState() const = 0;
  // German words (UTF-8 in a QString) to speak once; any speech before is stopped. Nothing where
  // the state is not Ready or Speaking.
  virtual void Say(const QString& text) = 0;
  virtual void Stop() = 0;
  // Why the state is Unavailable, in German, for the menu items' status tip.
  virtual QString Problem() const = 0;
};

// Qt TextToSpeech with its speechd engine and a German voice, made on a thread of its own as soon
// as this is called (never before the first paint: connecting to speech-dispatcher can wait for
// the server to start); the state is Starting until it answers.
std::unique_ptr<Speaker> MakeQtSpeaker();

}  // namespace jb
