#include "sound/MelodyPlayer.h"

#include <array>
#include <span>
#include <utility>

namespace jb {
namespace {

constexpr int kVoice = 1;
constexpr int kQueueBytes = 2048;
constexpr int kEnvelopeShape = 15;
constexpr int kEnvelopeRepeat = 24;
constexpr int kVolume = 200;
constexpr int kPitch = 12;
// d counts 48ths of a whole note; the device takes reciprocal note lengths.
constexpr std::int16_t kWhole = 48;

struct MelodyEntry {
  std::int16_t value;  // 0 is a rest
  std::int16_t d;
};

struct Melody {
  int tempo;
  SoundMode mode;
  std::span<const MelodyEntry> entries;
};

// "Song of Joy", in C major: the values 16 and 28 are C.
constexpr MelodyEntry kMelody0[] = {
    {20, 4}, {20, 4}, {21, 4},  {23, 4}, {23, 4}, {21, 4},  {20, 4},  {18, 4}, {16, 4},
    {16, 4}, {18, 4}, {20, 4},  {20, 6}, {18, 2}, {18, 12}, {20, 4},  {20, 4}, {21, 4},
    {23, 4}, {23, 4}, {21, 4},  {20, 4}, {18, 4}, {16, 4},  {16, 4},  {18, 4}, {20, 4},
    {18, 6}, {16, 2}, {16, 12}, {18, 4}, {18, 4}, {20, 4},  {16, 4},  {18, 4}, {20, 2},
    {21, 2}, {20, 4}, {16, 4},  {18, 4}, {20, 2}, {21, 2},  {20, 4},  {18, 4}, {16, 4},
    {18, 4}, {11, 8}, {20, 8},  {21, 4}, {23, 4}, {23, 4},  {21, 4},  {20, 4}, {18, 4},
    {16, 4}, {16, 4}, {18, 4},  {20, 4}, {18, 6}, {16, 2},  {16, 12}, {0, 8}};

constexpr MelodyEntry kMelody1[] = {{25, 4}, {27, 4}, {28, 6}, {27, 2}, {25, 6},  {24, 6}, {25, 2},
                                    {27, 6}, {20, 6}, {22, 2}, {24, 6}, {25, 6},  {0, 4},  {23, 4},
                                    {21, 4}, {20, 6}, {18, 2}, {16, 6}, {15, 6},  {16, 2}, {18, 6},
                                    {20, 6}, {18, 4}, {16, 4}, {15, 4}, {13, 16}, {0, 4},  {0, 8}};

constexpr MelodyEntry kMelody2[] = {{21, 4}, {18, 4}, {23, 4}, {20, 8}, {16, 4}, {0, 8}};

// "Happy Birthday".
constexpr MelodyEntry kMelody4[] = {{23, 6}, {23, 2}, {25, 8}, {23, 8}, {28, 8},  {27, 16}, {23, 6},
                                    {23, 2}, {25, 8}, {23, 8}, {30, 8}, {28, 16}, {23, 6},  {23, 2},
                                    {35, 8}, {32, 8}, {28, 4}, {28, 4}, {28, 8},  {25, 8},  {33, 6},
                                    {33, 2}, {32, 8}, {28, 8}, {30, 8}, {28, 16}, {0, 8}};

constexpr MelodyEntry kMelody5[] = {
    {20, 4}, {23, 4}, {25, 8}, {25, 4}, {0, 4},  {27, 4}, {30, 4}, {32, 8}, {32, 4}, {0, 4},
    {32, 6}, {30, 2}, {30, 8}, {28, 6}, {0, 2},  {28, 6}, {27, 2}, {27, 8}, {0, 2},  {28, 4},
    {27, 4}, {25, 8}, {25, 6}, {0, 2},  {27, 4}, {25, 4}, {23, 8}, {23, 6}, {0, 2},  {20, 4},
    {20, 4}, {27, 8}, {25, 6}, {0, 2},  {25, 4}, {23, 4}, {23, 8}, {0, 4},  {0, 8}};

// Notice tone for an event some days away.
constexpr MelodyEntry kMelody6[] = {{20, 2}, {20, 2}, {0, 8}};

// Notice tone for an event tomorrow or yesterday.
constexpr MelodyEntry kMelody7[] = {{20, 2}, {20, 2}, {16, 2}, {16, 2}, {0, 8}};

// Indexed by melody number; an empty entry list means the number has no melody.
constexpr std::array<Melody, 8> kMelodies = {{
    {80, SoundMode::Normal, kMelody0},
    {90, SoundMode::Staccato, kMelody1},
    {90, SoundMode::Normal, kMelody2},
    {0, SoundMode::Normal, {}},
    {120, SoundMode::Staccato, kMelody4},
    {60, SoundMode::Normal, kMelody5},
    {60, SoundMode::Staccato, kMelody6},
    {60, SoundMode::Staccato, kMelody7},
}};

const Melody* FindMelody(std::uint8_t n) {
  if (n >= kMelodies.size() || kMelodies[n].entries.empty())
    return nullptr;
  return &kMelodies[n];
}

}  // namespace

MelodyPlayer::MelodyPlayer(SoundDevice& device, NoDriverNotice noDriver)
    : device_(device), noDriver_(std::move(noDriver)) {}

void MelodyPlayer::PlayMelody(std::uint8_t n) {
  if (!soundOpened_) {
    soundVoices_ = device_.OpenSound();
    if (soundVoices_ < 1 && noDriver_)
      noDriver_(soundVoices_);
    device_.SetVoiceQueueSize(kVoice, kQueueBytes);
    device_.SetVoiceEnvelope(kVoice, kEnvelopeShape, kEnvelopeRepeat);
    // Also after a failure, so that the device is tried, and the notice given, once per run.
    soundOpened_ = true;
  }
  // The device's results are ignored: a rejected entry (queue full, no device) is simply lost.
  if (const Melody* melody = FindMelody(n)) {
    device_.SetVoiceAccent(kVoice, melody->tempo, kVolume, melody->mode, kPitch);
    for (const MelodyEntry& entry : melody->entries) {
      if (entry.value == 0) {
        QueueRest(entry.d);
      } else {
        QueueNote(entry.value, entry.d);
      }
    }
  }
  device_.StartSound();
}

void MelodyPlayer::Stop() {
  device_.StopSound();
}

void MelodyPlayer::Close() {
  device_.StopSound();
  device_.CloseSound();
}

void MelodyPlayer::QueueNote(std::int16_t value, std::int16_t d) {
  device_.SetVoiceNote(kVoice, value, kWhole / d, d * kWhole * 3 / 2);
}

void MelodyPlayer::QueueRest(std::int16_t d) {
  QueueNote(0, d);
}

}  // namespace jb
