/*
 * Passes the sound requests on to the melody player it owns, which plays on the device given at
 * construction.
 */
#include "shell/SoundOutput.h"

#include <utility>

namespace jb {

PlayerSoundOutput::PlayerSoundOutput(SoundDevice& device, MelodyPlayer::NoDriverNotice noDriver)
    : player_(device, std::move(noDriver)) {}

void PlayerSoundOutput::PlayMelody(std::uint8_t n) {
  player_.PlayMelody(n);
}
void PlayerSoundOutput::Stop() {
  player_.Stop();
}
void PlayerSoundOutput::Close() {
  player_.Close();
}

}  // namespace jb
