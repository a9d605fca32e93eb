#pragma once
// The sound device on SDL2's audio output: the synthesiser's voice, pulled by SDL's audio thread.
// SDL picks its own driver (PipeWire, PulseAudio, ALSA ...) and honours SDL_AUDIODRIVER.
// SDL itself is loaded at run time, not linked: the library and the thirty-odd it depends on (X11,
// Wayland, PulseAudio, codecs ...) are mapped and relocated only by the first open, or ahead of it
// by Preload on a thread of the program's choice.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "sound/SoundDevice.h"
#include "sound/Synthesiser.h"

namespace jb {

// How the samples of a buffer are stored.
enum class SampleFormat : std::uint8_t {
  None,      // no device open
  Signed16,  // 16-bit signed, in the machine's byte order
  Other,     // any other of SDL's formats
};

// The format of the open device, as SDL granted it.
struct AudioFormat {
  int frequency = 0;  // samples per second
  SampleFormat sampleFormat = SampleFormat::None;
  int channels = 0;
  int samples = 0;  // per buffer that the callback fills
};

class SdlSoundDevice : public SoundDevice {
 public:
  // Samples per buffer that SDL's callback fills: small, so that a stop is heard within about
  // ten milliseconds.
  static constexpr std::uint16_t kBufferSamples = 512;

  // The SDL2 library loaded at the first open, by the name the dynamic loader looks up.
  static constexpr char kLibrary[] = "libSDL2-2.0.so.0";

  SdlSoundDevice() : SdlSoundDevice(kLibrary) {}
  // Loads SDL from library instead; a library that cannot be loaded, or that lacks one of SDL's
  // functions, makes OpenSound fail as a missing driver does.
  explicit SdlSoundDevice(std::string library);
  ~SdlSoundDevice() override;
  SdlSoundDevice(const SdlSoundDevice&) = delete;
  SdlSoundDevice& operator=(const SdlSoundDevice&) = delete;

  // Loads SDL and looks up its functions now, on the calling thread, so that the first open need
  // not; an open from another thread meanwhile waits for the load to finish. Loads once, however
  // often and from however many threads it is called.
  void Preload();

  std::int16_t OpenSound() override;
  void CloseSound() override;
  int SetVoiceQueueSize(int voice, int bytes) override;
  int SetVoiceEnvelope(int voice, int shape, int repeatCount) override;
  int SetVoiceAccent(int voice, int tempo, int volume, SoundMode mode, int pitch) override;
  int SetVoiceNote(int voice, int value, int length, int dots) override;
  int StartSound() override;
  int StopSound() override;
  bool Playing() const override;

  // The format SDL granted while the device is open (16-bit mono at the reported rate); empty
  // while it is not.
  const AudioFormat& Format() const { return format_; }

 private:
  struct Sdl;

  // SDL's audio callback (SDL_AudioCallback).
  static void Pull(void* userdata, std::uint8_t* stream, int len);
  // The voice, or null when the device is not open or voice is not ours.
  Synthesiser* Voice(int voice) const;

  std::string library_;
  // Loaded once, by Preload or the first open, and released with the device object; SDL stays in
  // memory. Set only under loaded_, read only after it.
  std::once_flag loaded_;
  std::unique_ptr<const Sdl> sdl_;
  std::uint32_t device_ = 0;  // SDL's device id; 0 while closed
  AudioFormat format_;
  std::unique_ptr<Synthesiser> synth_;
};

}  // namespace jb
