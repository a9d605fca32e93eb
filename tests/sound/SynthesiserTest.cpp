#include "sound/Synthesiser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "tests/sound/PcmAnalysis.h"

namespace jb {
namespace {

using test::Frequency;
using test::Peak;
using test::Segment;
using test::SoundingSegments;

constexpr int kRate = 48000;
constexpr double kMiddleC = 261.63;

std::vector<std::int16_t> Render(Synthesiser& synth, double seconds) {
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(seconds * kRate));
  // In buffers of the size the audio callback uses, so notes cross buffer edges.
  for (std::size_t at = 0; at < pcm.size(); at += 512) {
    synth.Render(std::span(pcm).subspan(at, std::min<std::size_t>(512, pcm.size() - at)));
  }
  return pcm;
}

std::span<const std::int16_t> Samples(const std::vector<std::int16_t>& pcm, Segment s) {
  return std::span(pcm).subspan(s.begin, s.size());
}

double Samples(double seconds) {
  return seconds * kRate;
}

struct TimingCase {
  const char* name;
  int tempo;
  SoundMode mode;
  int length;
  double soundingSeconds;
  double silentSeconds;
};

// Two equal notes of value 28 at pitch 12 (middle C): the first shows how long the note sounds,
// the start of the second how long the whole note lasts.
TEST(Synthesiser, NoteSoundsForItsArticulatedShareOfItsLength) {
  const std::vector<TimingCase> cases = {
      // 1/6 s: 7/8 sounding, 1/8 silent
      {"24th at tempo 60, normal", 60, SoundMode::Normal, 24, 7.0 / 48, 1.0 / 48},
      // 1/6 s: 3/4 sounding, 1/4 silent
      {"24th at tempo 60, staccato", 60, SoundMode::Staccato, 24, 1.0 / 8, 1.0 / 24},
      // 1/2 s
      {"quarter at tempo 120, normal", 120, SoundMode::Normal, 4, 0.4375, 0.0625},
      // 1/3 s
      {"sixth at tempo 120, staccato", 120, SoundMode::Staccato, 6, 0.25, 1.0 / 12},
      // 1/4 s
      {"12th at tempo 80, normal", 80, SoundMode::Normal, 12, 0.21875, 0.03125},
      // 2/3 s: legato sounds to the end
      {"sixth at tempo 60, legato", 60, SoundMode::Legato, 6, 2.0 / 3, 0},
  };
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Synthesiser synth(kRate);
    ASSERT_EQ(synth.QueueAccent(c.tempo, 200, c.mode, 12), sound_result::Ok);
    ASSERT_EQ(synth.QueueNote(28, c.length), sound_result::Ok);
    ASSERT_EQ(synth.QueueNote(40, c.length), sound_result::Ok);  // an octave up, to tell apart
    synth.Start();
    const auto pcm = Render(synth, 2 * (c.soundingSeconds + c.silentSeconds) + 0.1);
    const auto segments = SoundingSegments(pcm);
    if (c.silentSeconds == 0) {
      // Without a gap the two notes join; the change of pitch marks the boundary.
      ASSERT_EQ(segments.size(), 1u);
      EXPECT_NEAR(static_cast<double>(segments[0].size()), 2 * Samples(c.soundingSeconds), 3);
      continue;
    }
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_LE(segments[0].begin, 2u);
    EXPECT_NEAR(static_cast<double>(segments[0].size()), Samples(c.soundingSeconds), 2);
    EXPECT_NEAR(static_cast<double>(segments[1].begin - segments[0].end), Samples(c.silentSeconds),
                2);
    EXPECT_NEAR(static_cast<double>(segments[1].size()), Samples(c.soundingSeconds), 2);
    EXPECT_NEAR(Frequency(Samples(pcm, segments[0]), kRate), kMiddleC, kMiddleC * 0.003);
    EXPECT_NEAR(Frequency(Samples(pcm, segments[1]), kRate), 2 * kMiddleC, kMiddleC * 0.006);
  }
}

struct PitchCase {
  int value;
  int pitch;
  double hz;
};

TEST(Synthesiser, ValuePlusPitchIsASemitoneScaleWith40AtMiddleC) {
  const std::vector<PitchCase> cases = {
      {28, 12, 261.63},  // C, as the melodies play it
      {40, 0, 261.63},   // the same note without the offset
      {16, 12, 130.81},  // the lower C of the melodies
      {28, 0, 130.81},   // ... reached by value alone
      {20, 12, 164.81},  // E
      {35, 12, 392.00},  // G
      {33, 5, 233.08},   // B flat, an odd offset
      {1, 12, 55.00},    // the lowest value
      {49, 0, 440.00},   // A
      {61, 0, 880.00},
  };
  for (const PitchCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value << " pitch " << c.pitch);
    Synthesiser synth(kRate);
    synth.QueueAccent(60, 200, SoundMode::Normal, c.pitch);
    synth.QueueNote(c.value, 4);
    synth.Start();
    const auto pcm = Render(synth, 1.0);
    const auto segments = SoundingSegments(pcm);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_NEAR(Frequency(Samples(pcm, segments[0]), kRate), c.hz, c.hz * 0.003);
  }
}

TEST(Synthesiser, RestIsSilentForItsWholeLength) {
  Synthesiser synth(kRate);
  synth.QueueAccent(60, 200, SoundMode::Staccato, 12);
  synth.QueueNote(20, 24);
  synth.QueueNote(0, 6);  // 2/3 s
  synth.QueueNote(20, 24);
  synth.Start();
  const auto pcm = Render(synth, 1.5);
  const auto segments = SoundingSegments(pcm);
  ASSERT_EQ(segments.size(), 2u);
  // The first note's staccato gap (1/24 s), then the rest.
  EXPECT_NEAR(static_cast<double>(segments[1].begin - segments[0].end), Samples(1.0 / 24 + 2.0 / 3),
              2);
}

TEST(Synthesiser, LoudnessFollowsTheAccentVolume) {
  const auto peakAt = [](int volume) {
    Synthesiser synth(kRate);
    synth.QueueAccent(60, volume, SoundMode::Normal, 12);
    synth.QueueNote(28, 4);
    synth.Start();
    return Peak(Render(synth, 1.0));
  };
  const int full = peakAt(255);
  ASSERT_GT(full, 1000);
  EXPECT_LT(full, 32767);  // no clipping
  for (int volume : {200, 100, 10, 1, 0}) {
    SCOPED_TRACE(volume);
    EXPECT_NEAR(peakAt(volume), full * volume / 255.0, 2);
  }
}

TEST(Synthesiser, NotesFadeInAndOutInsteadOfClicking) {
  Synthesiser synth(kRate);
  synth.QueueAccent(60, 255, SoundMode::Normal, 12);
  synth.QueueNote(28, 4);
  synth.QueueNote(35, 4);
  synth.Start();
  const auto pcm = Render(synth, 2.0);
  const auto segments = SoundingSegments(pcm);
  ASSERT_EQ(segments.size(), 2u);
  const std::size_t ms = kRate / 1000;
  for (const Segment& s : segments) {
    const auto note = Samples(pcm, s);
    const int peak = Peak(note);
    EXPECT_LT(std::abs(note.front()), peak / 20);
    EXPECT_LT(std::abs(note.back()), peak / 20);
    EXPECT_LT(Peak(note.first(ms)), peak / 4);
    EXPECT_LT(Peak(note.last(ms)), peak / 4);
    EXPECT_EQ(Peak(note.subspan(20 * ms, 10 * ms)), peak);
  }
}

TEST(Synthesiser, NothingSoundsBeforeStart) {
  Synthesiser synth(kRate);
  synth.QueueAccent(60, 200, SoundMode::Normal, 12);
  synth.QueueNote(28, 4);
  EXPECT_EQ(Peak(Render(synth, 0.5)), 0);
  synth.Start();
  const auto segments = SoundingSegments(Render(synth, 1.0));
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_NEAR(static_cast<double>(segments[0].size()), Samples(0.875), 2);
}

TEST(Synthesiser, EntriesBeyondTheQueueSizeAreDropped) {
  Synthesiser synth(kRate);
  ASSERT_EQ(synth.SetQueueSize(2048), sound_result::Ok);  // 256 entries
  ASSERT_EQ(synth.QueueAccent(600, 200, SoundMode::Normal, 12), sound_result::Ok);
  std::vector<int> results;
  for (int i = 0; i < 300; ++i)
    results.push_back(synth.QueueNote(28, 64));  // 300 samples each
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i], i < 255 ? sound_result::Ok : sound_result::QueueFull);
  }
  synth.Start();
  const auto pcm = Render(synth, 300.0 * 300 / kRate + 0.1);
  EXPECT_EQ(SoundingSegments(pcm).size(), 255u);
  EXPECT_FALSE(synth.Busy());
}

TEST(Synthesiser, AnEntryFreesItsPlaceWhenItStartsToPlay) {
  Synthesiser synth(kRate);
  ASSERT_EQ(synth.SetQueueSize(16), sound_result::Ok);  // 2 entries
  EXPECT_EQ(synth.QueueAccent(60, 200, SoundMode::Staccato, 12), sound_result::Ok);
  EXPECT_EQ(synth.QueueNote(20, 24), sound_result::Ok);
  EXPECT_EQ(synth.QueueNote(21, 24), sound_result::QueueFull);
  // Resizing would lose what waits.
  EXPECT_EQ(synth.SetQueueSize(2048), sound_result::QueueInUse);
  synth.Start();
  std::int16_t first[1];
  synth.Render(first);  // takes the accent and the first note off the queue
  EXPECT_EQ(synth.QueueNote(22, 24), sound_result::Ok);
  EXPECT_EQ(synth.QueueNote(23, 24), sound_result::Ok);
  EXPECT_EQ(synth.QueueNote(24, 24), sound_result::QueueFull);
  const auto pcm = Render(synth, 0.6);
  const auto segments = SoundingSegments(pcm);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_NEAR(Frequency(Samples(pcm, segments[2]), kRate), 196.00, 196.00 * 0.003);  // value 23
}

TEST(Synthesiser, StopEmptiesTheQueueAndSilencesTheNextBuffer) {
  Synthesiser synth(kRate);
  synth.QueueAccent(60, 200, SoundMode::Normal, 12);
  for (int i = 0; i < 4; ++i)
    synth.QueueNote(28, 4);
  synth.Start();
  ASSERT_GT(Peak(Render(synth, 0.1)), 0);
  synth.Stop();
  EXPECT_FALSE(synth.Busy());
  std::vector<std::int16_t> next(512, 1);
  synth.Render(next);
  EXPECT_EQ(Peak(next), 0);
  // Started again, nothing of the stopped melody is left.
  synth.Start();
  EXPECT_EQ(Peak(Render(synth, 2.0)), 0);
  // A new note plays from its beginning.
  synth.QueueNote(35, 4);
  const auto pcm = Render(synth, 1.0);
  const auto segments = SoundingSegments(pcm);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_LE(segments[0].begin, 2u);
  EXPECT_NEAR(Frequency(Samples(pcm, segments[0]), kRate), 392.00, 392.00 * 0.003);
}

TEST(Synthesiser, RefusesValuesItCannotPlay) {
  struct Case {
    const char* name;
    int tempo, volume, mode, pitch, value, length;
  };
  const std::vector<Case> cases = {
      {"tempo 0", 0, 200, 0, 12, 20, 4},   {"volume 256", 60, 256, 0, 12, 20, 4},
      {"volume -1", 60, -1, 0, 12, 20, 4}, {"mode 3", 60, 200, 3, 12, 20, 4},
      {"pitch 84", 60, 200, 0, 84, 20, 4}, {"pitch -1", 60, 200, 0, -1, 20, 4},
      {"value 85", 60, 200, 0, 12, 85, 4}, {"value -1", 60, 200, 0, 12, -1, 4},
      {"length 0", 60, 200, 0, 12, 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Synthesiser synth(kRate);
    const int accent =
        synth.QueueAccent(c.tempo, c.volume, static_cast<SoundMode>(c.mode), c.pitch);
    const int note = synth.QueueNote(c.value, c.length);
    EXPECT_TRUE(accent == sound_result::BadArgument || note == sound_result::BadArgument);
    // What was refused was not queued, and what was queued plays without fault.
    synth.Start();
    Render(synth, 1.0);
    EXPECT_FALSE(synth.Busy());
  }
}

// The audio thread renders while the caller's thread queues and stops, as on the real device.
TEST(Synthesiser, QueueingAndStoppingWhileAnotherThreadRenders) {
  constexpr std::size_t kBuffer = 512;
  Synthesiser synth(kRate);
  std::atomic<bool> done{false};
  std::atomic<std::size_t> rendered{0};  // buffers appended to heard
  std::vector<std::int16_t> heard;
  std::thread audio([&] {
    std::int16_t buffer[kBuffer];
    while (!done.load()) {
      synth.Render(buffer);
      heard.insert(heard.end(), std::begin(buffer), std::end(buffer));
      rendered.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  const auto waitFor = [&](std::size_t buffers) {
    while (rendered.load() < buffers)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  };
  synth.QueueAccent(60, 200, SoundMode::Staccato, 12);
  synth.QueueNote(20, 24);
  synth.QueueNote(16, 24);
  synth.Start();
  while (synth.Busy())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Queued after the voice ran dry: four seconds of notes, stopped a few buffers in.
  for (int i = 0; i < 4; ++i)
    synth.QueueNote(28, 4);
  waitFor(rendered.load() + 8);
  synth.Stop();
  // Buffers begun after this count was read were all rendered after the stop.
  const std::size_t afterStop = rendered.load() + 1;
  waitFor(afterStop + 4);
  done = true;
  audio.join();

  const auto segments = SoundingSegments(heard);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_NEAR(static_cast<double>(segments[0].size()), Samples(1.0 / 8), 2);
  EXPECT_NEAR(static_cast<double>(segments[1].begin - segments[0].end), Samples(1.0 / 24), 2);
  EXPECT_NEAR(static_cast<double>(segments[1].size()), Samples(1.0 / 8), 2);
  EXPECT_LE(segments[2].end, afterStop * kBuffer);
  EXPECT_EQ(Peak(std::span(heard).subspan(afterStop * kBuffer)), 0);
}

}  // namespace
}  // namespace jb
