#include "sound/Synthesiser.h"

#include <algorithm>
#include <cmath>

namespace jb {
namespace {

constexpr int kMaxValue = 84;
constexpr int kMaxPitch = 83;
constexpr int kMaxVolume = 255;
// Note value plus pitch 49 is the A above middle C, so that 40 is middle C (261.63 Hz).
constexpr int kSemitoneOfA4 = 49;
constexpr double kFrequencyOfA4 = 440.0;
// Peak at full volume. A square wave is loud for its amplitude; this leaves headroom.
constexpr double kFullLevel = 0.4 * 32767.0;
// Long enough to take the click out of a note's edges, short enough not to blur staccato.
constexpr double kRampSeconds = 0.005;
// Tempo counts quarter notes per minute; a note of reciprocal length L lasts 4/L of them.
constexpr std::int64_t kSecondsTimesQuarters = 240;

// Band-limiting step correction around a jump of the wave (polyBLEP); t and dt in periods.
double StepCorrection(double t, double dt) {
  if (t < dt) {
    const double x = t / dt;
    return x + x - x * x - 1.0;
  }
  if (t > 1.0 - dt) {
    const double x = (t - 1.0) / dt;
    return x * x + x + x + 1.0;
  }
  return 0.0;
}

// High for the first half of the period, low for the second, with softened jumps so that the
// harmonics above the sample rate do not fold back as audible whistles.
double Square(double phase, double dt) {
  double v = phase < 0.5 ? 1.0 : -1.0;
  v += StepCorrection(phase, dt);
  double half = phase + 0.5;
  if (half >= 1.0)
    half -= 1.0;
  v -= StepCorrection(half, dt);
  return v;
}

}  // namespace

Synthesiser::Synthesiser(int sampleRate)
    : sampleRate_(sampleRate), slots_(kDefaultQueueBytes / kEntryBytes) {}

int Synthesiser::SetQueueSize(int bytes) {
  if (bytes < kEntryBytes)
    return sound_result::BadArgument;
  std::lock_guard lock(mutex_);
  if (count_ > 0)
    return sound_result::QueueInUse;
  slots_.assign(static_cast<std::size_t>(bytes / kEntryBytes), Entry{});
  head_ = 0;
  return sound_result::Ok;
}

int Synthesiser::QueueAccent(int tempo, int volume, SoundMode mode, int pitch) {
  const bool modeKnown =
      mode == SoundMode::Normal || mode == SoundMode::Legato || mode == SoundMode::Staccato;
  if (tempo < 1 || tempo > INT16_MAX || volume < 0 || volume > kMaxVolume || !modeKnown ||
      pitch < 0 || pitch > kMaxPitch) {
    return sound_result::BadArgument;
  }
  return Push({EntryKind::Accent, mode, static_cast<std::int16_t>(tempo),
               static_cast<std::int16_t>(volume), static_cast<std::int16_t>(pitch)});
}

int Synthesiser::QueueNote(int value, int length) {
  if (value < 0 || value > kMaxValue || length < 1 || length > INT16_MAX) {
    return sound_result::BadArgument;
  }
  return Push({EntryKind::Note, SoundMode::Normal, static_cast<std::int16_t>(value),
               static_cast<std::int16_t>(length), 0});
}

int Synthesiser::Push(const Entry& entry) {
  std::lock_guard lock(mutex_);
  if (count_ == slots_.size())
    return sound_result::QueueFull;
  slots_[(head_ + count_) % slots_.size()] = entry;
  ++count_;
  return sound_result::Ok;
}

void Synthesiser::Start() {
  std::lock_guard lock(mutex_);
  started_ = true;
}

void Synthesiser::Stop() {
  std::lock_guard lock(mutex_);
  started_ = false;
  head_ = 0;
  count_ = 0;
  note_ = Note{};
}

bool Synthesiser::Busy() const {
  std::lock_guard lock(mutex_);
  return note_.position < note_.total || count_ > 0;
}

void Synthesiser::Render(std::span<std::int16_t> out) {
  std::lock_guard lock(mutex_);
  std::size_t done = 0;
  while (done < out.size()) {
    if (note_.position == note_.total && !(started_ && StartNextNote()))
      break;
    const auto left = static_cast<std::size_t>(note_.total - note_.position);
    const std::size_t n = std::min(out.size() - done, left);
    RenderNote(out.subspan(done, n));
    done += n;
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), std::int16_t{0});
}

// Takes entries off the queue, applying accents, until a note of at least one sample begins.
// An entry frees its place as soon as it starts to play.
bool Synthesiser::StartNextNote() {
  while (count_ > 0) {
    const Entry entry = slots_[head_];
    head_ = (head_ + 1) % slots_.size();
    --count_;
    if (entry.kind == EntryKind::Accent) {
      accent_ = {entry.value, entry.length, entry.mode, entry.pitch};
      continue;
    }
    BeginNote(entry.value, entry.length);
    if (note_.total > 0)
      return true;
  }
  return false;
}

void Synthesiser::BeginNote(int value, int length) {
  Note note;
  const std::int64_t quarters = std::int64_t{length} * accent_.tempo;
  note.total = (kSecondsTimesQuarters * sampleRate_ + quarters / 2) / quarters;
  switch (accent_.mode) {
    case SoundMode::Normal:
      note.sounding = note.total * 7 / 8;
      break;
    case SoundMode::Staccato:
      note.sounding = note.total * 3 / 4;
      break;
    case SoundMode::Legato:
      note.sounding = note.total;
      break;
  }
  const double frequency =
      kFrequencyOfA4 * std::exp2((value + accent_.pitch - kSemitoneOfA4) / 12.0);
  note.step = frequency / sampleRate_;
  // Above a quarter of the sample rate the wave has too few samples per period to stay a tone.
  if (value == 0 || note.step >= 0.25)
    note.sounding = 0;
  note.peak = kFullLevel * accent_.volume / kMaxVolume;
  const auto ramp = static_cast<std::int64_t>(kRampSeconds * sampleRate_);
  note.ramp = std::max<std::int64_t>(1, std::min(ramp, note.sounding / 4));
  // Starting mid-way through the high half keeps the first jump of the wave away from the start.
  note.phase = 0.25;
  note_ = note;
}

void Synthesiser::RenderNote(std::span<std::int16_t> out) {
  Note& n = note_;
  for (std::int16_t& sample : out) {
    if (n.position < n.sounding) {
      const double rise = static_cast<double>(n.position) / static_cast<double>(n.ramp);
      const double fall =
          static_cast<double>(n.sounding - n.position) / static_cast<double>(n.ramp);
      const double envelope = std::min({1.0, rise, fall});
      sample = static_cast<std::int16_t>(std::lround(Square(n.phase, n.step) * envelope * n.peak));
      n.phase += n.step;
      if (n.phase >= 1.0)
        n.phase -= 1.0;
    } else {
      sample = 0;
    }
    ++n.position;
  }
}

}  // namespace jb
