#include "sound/sdl/SdlSoundDevice.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "base/SharedLibrary.h"

namespace jb {
namespace {

constexpr int kVoices = 1;
constexpr int kPreferredRate = 48000;

// The header keeps SDL's types out; the device id is held as the same type.
static_assert(std::is_same_v<SDL_AudioDeviceID, std::uint32_t>);

SampleFormat SampleFormatOf(SDL_AudioFormat format) {
  if (format == 0)
    return SampleFormat::None;
  return format == AUDIO_S16SYS ? SampleFormat::Signed16 : SampleFormat::Other;
}

}  // namespace

// The few SDL functions the device calls, looked up in the library loaded at run time.
struct SdlSoundDevice::Sdl {
  decltype(&SDL_SetHint) SetHint = nullptr;
  decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
  SharedLibrary library;

  // Null when the library cannot be loaded or lacks one of the functions.
  static std::unique_ptr<const Sdl> Load(const std::string& name) {
    auto sdl = std::make_unique<Sdl>();
    // Never unloaded, not even when the last device object goes: the libraries SDL brings in
    // (PulseAudio, D-Bus ...) may leave threads and handlers behind, and another open would pay
    // for the whole load again. Bound lazily, as only a handful of SDL's functions are called.
    sdl->library = SharedLibrary(name, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE,
                                 {
                                     {"SDL_SetHint", &sdl->SetHint},
                                     {"SDL_InitSubSystem", &sdl->InitSubSystem},
                                     {"SDL_QuitSubSystem", &sdl->QuitSubSystem},
                                     {"SDL_OpenAudioDevice", &sdl->OpenAudioDevice},
                                     {"SDL_PauseAudioDevice", &sdl->PauseAudioDevice},
                                     {"SDL_CloseAudioDevice", &sdl->CloseAudioDevice},
                                 });
    return sdl->library.IsOpen() ? std::move(sdl) : nullptr;
  }
};

SdlSoundDevice::SdlSoundDevice(std::string library) : library_(std::move(library)) {}

SdlSoundDevice::~SdlSoundDevice() {
  CloseSound();
}

void SdlSoundDevice::Preload() {
  std::call_once(loaded_, [this] { sdl_ = Sdl::Load(library_); });
}

std::int16_t SdlSoundDevice::OpenSound() {
  if (device_ != 0)
    return kVoices;
  Preload();  // or wait for the one under way
  if (!sdl_)
    return sound_result::NotAvailable;
  // Without this SDL installs its own SIGINT and SIGTERM handlers, and the desktop could no
  // longer end the program.
  sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl_->InitSubSystem(SDL_INIT_AUDIO) != 0)
    return sound_result::NotAvailable;

  SDL_AudioSpec wanted{};
  wanted.freq = kPreferredRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = kBufferSamples;
  wanted.callback = &SdlSoundDevice::Pull;
  wanted.userdata = this;
  // Only the rate may differ: the synthesiser renders at any rate, and SDL converts the rest.
  SDL_AudioSpec granted{};
  device_ = sdl_->OpenAudioDevice(nullptr, 0, &wanted, &granted, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    sdl_->QuitSubSystem(SDL_INIT_AUDIO);
    return sound_result::NotAvailable;
  }
  format_ = AudioFormat{.frequency = granted.freq,
                        .sampleFormat = SampleFormatOf(granted.format),
                        .channels = granted.channels,
                        .samples = granted.samples};
  // SDL opens the device paused, so the callback cannot see synth_ before it exists.
  synth_ = std::make_unique<Synthesiser>(granted.freq);
  sdl_->PauseAudioDevice(device_, 0);
  return kVoices;
}

void SdlSoundDevice::CloseSound() {
  if (device_ == 0)
    return;
  // Returns after the audio thread has ended, so synth_ is no longer rendered from.
  sdl_->CloseAudioDevice(device_);
  device_ = 0;
  synth_.reset();
  format_ = AudioFormat{};
  sdl_->QuitSubSystem(SDL_INIT_AUDIO);
}

Synthesiser* SdlSoundDevice::Voice(int voice) const {
  return voice == 1 ? synth_.get() : nullptr;
}

int SdlSoundDevice::SetVoiceQueueSize(int voice, int bytes) {
  if (device_ == 0)
    return sound_result::NotOpen;
  Synthesiser* synth = Voice(voice);
  return synth ? synth->SetQueueSize(bytes) : sound_result::BadArgument;
}

int SdlSoundDevice::SetVoiceEnvelope(int voice, int shape, int repeatCount) {
  if (device_ == 0)
    return sound_result::NotOpen;
  if (Voice(voice) == nullptr || shape < 0 || repeatCount < 0)
    return sound_result::BadArgument;
  // The voice keeps its own short attack and release, which is what keeps notes from clicking;
  // the shapes of other drivers have no counterpart here.
  return sound_result::Ok;
}

int SdlSoundDevice::SetVoiceAccent(int voice, int tempo, int volume, SoundMode mode, int pitch) {
  if (device_ == 0)
    return sound_result::NotOpen;
  Synthesiser* synth = Voice(voice);
  return synth ? synth->QueueAccent(tempo, volume, mode, pitch) : sound_result::BadArgument;
}

int SdlSoundDevice::SetVoiceNote(int voice, int value, int length, int dots) {
  if (device_ == 0)
    return sound_result::NotOpen;
  Synthesiser* synth = Voice(voice);
  if (synth == nullptr || dots < 0)
    return sound_result::BadArgument;
  // The dot count is not honoured: the program hands 72 per 48th of its note, which taken as
  // dots would stretch each note far beyond its length; durations follow the length alone.
  return synth->QueueNote(value, length);
}

int SdlSoundDevice::StartSound() {
  if (device_ == 0)
    return sound_result::NotOpen;
  synth_->Start();
  return sound_result::Ok;
}

int SdlSoundDevice::StopSound() {
  if (device_ == 0)
    return sound_result::NotOpen;
  synth_->Stop();
  return sound_result::Ok;
}

bool SdlSoundDevice::Playing() const {
  return device_ != 0 && synth_->Busy();
}

void SdlSoundDevice::Pull(void* userdata, std::uint8_t* stream, int len) {
  Synthesiser& synth = *static_cast<SdlSoundDevice*>(userdata)->synth_;
  // Rendered in pieces and copied, as SDL hands raw bytes without a promise of alignment.
  std::array<std::int16_t, kBufferSamples> piece;
  auto bytes = static_cast<std::size_t>(len);
  while (bytes > 0) {
    const std::size_t samples = std::min(piece.size(), bytes / sizeof(std::int16_t));
    if (samples == 0) {
      std::memset(stream, 0, bytes);
      break;
    }
    synth.Render(std::span(piece.data(), samples));
    std::memcpy(stream, piece.data(), samples * sizeof(std::int16_t));
    stream += samples * sizeof(std::int16_t);
    bytes -= samples * sizeof(std::int16_t);
  }
}

}  // namespace jb
