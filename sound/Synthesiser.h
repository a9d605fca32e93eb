#pragma once
// One voice: a bounded queue of notes, rests and accents, rendered as 16-bit mono PCM. Safe to
// feed from one thread while another renders.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "sound/SoundDevice.h"

namespace jb {

class Synthesiser {
 public:
  // Every note, rest and accent takes this many bytes of the queue.
  static constexpr int kEntryBytes = 8;
  // Room before SetQueueSize is called.
  static constexpr int kDefaultQueueBytes = 192;

  explicit Synthesiser(int sampleRate);

  int SampleRate() const { return sampleRate_; }

  // Room for bytes / 8 entries; refused while entries wait.
  int SetQueueSize(int bytes);
  // Queues a change of tempo, volume, articulation and pitch for the notes behind it.
  int QueueAccent(int tempo, int volume, SoundMode mode, int pitch);
  // Queues a note of the given value (0 a rest) and reciprocal length (4 a quarter note).
  int QueueNote(int value, int length);
  // Plays the queue, and whatever is queued later, until Stop.
  void Start();
  // Empties the queue and silences at once: the next rendered sample is silent.
  void Stop();
  // Whether a note is still sounding or an entry waits to be played.
  bool Busy() const;

  // Fills out with the next samples; silence when stopped or when the queue has run dry.
  void Render(std::span<std::int16_t> out);

 private:
  enum class EntryKind : std::uint8_t { Note, Accent };
  struct Entry {
    EntryKind kind;
    SoundMode mode;
    std::int16_t value;   // note value, or tempo
    std::int16_t length;  // reciprocal length, or volume
    std::int16_t pitch;
  };
  struct Accent {
    int tempo = 120;
    int volume = 128;
    SoundMode mode = SoundMode::Normal;
    int pitch = 0;
  };
  struct Note {
    std::int64_t total = 0;     // samples of the whole note
    std::int64_t sounding = 0;  // samples before the articulation gap
    std::int64_t position = 0;
    std::int64_t ramp = 1;  // samples of attack and of release
    double peak = 0;        // 0 for a rest
    double phase = 0;       // in periods
    double step = 0;        // periods per sample
  };

  int Push(const Entry& entry);
  bool StartNextNote();
  void BeginNote(int value, int length);
  void RenderNote(std::span<std::int16_t> out);

  const int sampleRate_;
  // The caller's thread queues and stops while the audio thread renders: every public member
  // holds mutex_ for its whole run, so a stop or a new entry lands between two rendered buffers.
  mutable std::mutex mutex_;
  std::vector<Entry> slots_;  // ring buffer of the queue
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  bool started_ = false;
  Accent accent_;
  Note note_;
};

}  // namespace jb
