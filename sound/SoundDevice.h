#pragma once
// A voice-queue sound device: notes, rests and accents are queued per voice and played on their
// own while the caller goes on. Only voice 1 is used.

#include <cstdint>

namespace jb {

enum class SoundMode : std::int16_t { Normal = 0, Legato = 1, Staccato = 2 };

class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  // Number of voices, or a negative error when no audio device can be opened.
  virtual std::int16_t OpenSound() = 0;
  virtual void CloseSound() = 0;
  // Each returns 0 on success and a negative error otherwise; callers ignore it.
  virtual int SetVoiceQueueSize(int voice, int bytes) = 0;
  virtual int SetVoiceEnvelope(int voice, int shape, int repeatCount) = 0;
  virtual int SetVoiceAccent(int voice, int tempo, int volume, SoundMode mode, int pitch) = 0;
  // value 0 is a rest; length is the reciprocal note length (4 = quarter).
  virtual int SetVoiceNote(int voice, int value, int length, int dots) = 0;
  virtual int StartSound() = 0;
  // Empties every queue and silences at once.
  virtual int StopSound() = 0;
};

}  // namespace jb
