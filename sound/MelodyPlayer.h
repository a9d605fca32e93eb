#pragma once
// The program's melodies, queued by number on a sound device that is opened on first use.

#include <cstdint>
#include <functional>

#include "sound/SoundDevice.h"

namespace jb {

class MelodyPlayer {
 public:
  // noDriver is called once per run when the device cannot be opened, with the device's result;
  // the shell shows "Kein Sound-Treiber" from it.
  using NoDriverNotice = std::function<void(std::int16_t voices)>;

  MelodyPlayer(SoundDevice& device, NoDriverNotice noDriver);

  // Queues melody n behind whatever is still playing and starts playing; never waits for it.
  void PlayMelody(std::uint8_t n);
  // Silences at once and empties the queue; the device stays open.
  void Stop();
  // Stops and closes the device (at the end of the program).
  void Close();

  bool SoundOpened() const { return soundOpened_; }
  // Whether a melody still sounds or waits to be played.
  bool Playing() const { return soundOpened_ && device_.Playing(); }
  std::int16_t SoundVoices() const { return soundVoices_; }

 private:
  void QueueNote(std::int16_t value, std::int16_t d);
  void QueueRest(std::int16_t d);

  SoundDevice& device_;
  NoDriverNotice noDriver_;
  bool soundOpened_ = false;
  std::int16_t soundVoices_ = 0;
};

}  // namespace jb
