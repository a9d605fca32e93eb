#pragma once
// A voice-queue sound device: notes, rests and accents are queued per voice and played on their
// own while the caller goes on. Only voice 1 exists.

#include <cstdint>

namespace jb {

enum class SoundMode : std::int16_t { Normal = 0, Legato = 1, Staccato = 2 };

// Results of the device's calls: 0 is success, anything below it an error.
namespace sound_result {
inline constexpr int Ok = 0;
inline constexpr int NotAvailable = -1;  // no audio device could be opened
inline constexpr int QueueFull = -2;
inline constexpr int BadArgument = -3;
inline constexpr int NotOpen = -4;
inline constexpr int QueueInUse = -5;  // the queue cannot be resized while it holds entries
}  // namespace sound_result

class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  // Number of voices, or a negative error when no audio device can be opened.
  virtual std::int16_t OpenSound() = 0;
  // Silences and releases the device; harmless when it is not open.
  virtual void CloseSound() = 0;
  // Each returns 0 on success and a negative error otherwise; callers ignore it.
  // Room for bytes / 8 entries: each note, rest or accent takes 8 bytes.
  virtual int SetVoiceQueueSize(int voice, int bytes) = 0;
  virtual int SetVoiceEnvelope(int voice, int shape, int repeatCount) = 0;
  // Queues a change of tempo (quarter notes per minute), volume (0 to 255), articulation and
  // pitch (semitones added to every later note value).
  virtual int SetVoiceAccent(int voice, int tempo, int volume, SoundMode mode, int pitch) = 0;
  // Queues a note; value 0 is a rest, length the reciprocal note length (4 = quarter).
  virtual int SetVoiceNote(int voice, int value, int length, int dots) = 0;
  // Plays the queue, and whatever is queued later, until StopSound.
  virtual int StartSound() = 0;
  // Empties every queue and silences at once.
  virtual int StopSound() = 0;
  // Whether a note still sounds or waits in a queue, so that speech can wait for the melodies; a
  // device that cannot tell says no.
  virtual bool Playing() const { return false; }
};

}  // namespace jb
