#pragma once
// What the main window asks of the sound: melodies by number, stopping them, and closing the
// device at the end.

#include <memory>

#include "base/Platform.h"
#include "sound/MelodyPlayer.h"

namespace jb {

class SoundOutput : public MelodyRequest {
 public:
  // Silences at once and empties the queue; the device stays open.
  virtual void Stop() = 0;
  // Stops and closes the device.
  virtual void Close() = 0;
  // Whether a melody still sounds or waits to be played; speech begins only when none does.
  virtual bool Playing() const { return false; }
};

// The melody player on a sound device.
class PlayerSoundOutput : public SoundOutput {
 public:
  PlayerSoundOutput(SoundDevice& device, MelodyPlayer::NoDriverNotice noDriver);
  void PlayMelody(std::uint8_t n) override;
  void Stop() override;
  void Close() override;
  bool Playing() const override { return player_.Playing(); }

 private:
  MelodyPlayer player_;
};

}  // namespace jb
