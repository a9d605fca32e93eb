#pragma once
// The sound device on SDL2's audio output: the synthesiser's voice, pulled by SDL's audio thread.
// SDL picks its own driver (PipeWire, PulseAudio, ALSA ...) and honours SDL_AUDIODRIVER.

#include <SDL_audio.h>

#include <cstdint>
#include <memory>

#include "sound/SoundDevice.h"
#include "sound/Synthesiser.h"

namespace jb {

class SdlSoundDevice : public SoundDevice {
 public:
  // Samples per buffer that SDL's callback fills: small, so that a stop is heard within about
  // ten milliseconds.
  static constexpr Uint16 kBufferSamples = 512;

  SdlSoundDevice() = default;
  ~SdlSoundDevice() override;
  SdlSoundDevice(const SdlSoundDevice&) = delete;
  SdlSoundDevice& operator=(const SdlSoundDevice&) = delete;

  std::int16_t OpenSound() override;
  void CloseSound() override;
  int SetVoiceQueueSize(int voice, int bytes) override;
  int SetVoiceEnvelope(int voice, int shape, int repeatCount) override;
  int SetVoiceAccent(int voice, int tempo, int volume, SoundMode mode, int pitch) override;
  int SetVoiceNote(int voice, int value, int length, int dots) override;
  int StartSound() override;
  int StopSound() override;

  // The format SDL granted while the device is open (16-bit mono at the reported rate).
  const SDL_AudioSpec& Format() const { return format_; }

 private:
  static void SDLCALL Pull(void* userdata, Uint8* stream, int len);
  // The voice, or null when the device is not open or voice is not ours.
  Synthesiser* Voice(int voice) const;

  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec format_{};
  std::unique_ptr<Synthesiser> synth_;
};

}  // namespace jb
