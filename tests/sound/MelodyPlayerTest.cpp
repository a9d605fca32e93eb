/*
 * Plays melodies by number on a device that records its calls, and compares those calls, as text
 * and in order, with what a melody must produce. The first PlayMelody of a player opens and
 * prepares the device; later ones only queue notes and start playing, so each check depends on
 * what the player did before. The recording grows until a test clears it, which is how the later
 * calls are looked at apart from the opening. The long melodies are checked by sums over the
 * recorded notes instead of being written out.
 */
#include "sound/MelodyPlayer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/RecordingSoundDevice.h"

namespace jb {
namespace {

using Calls = std::vector<std::string>;

using test::RecordingSoundDevice;

// What the first PlayMelody of a player sends before anything of the melody itself, whichever
// number is asked for. The table test also uses its size as the index of the first call after it.
const Calls kOpening = {"OpenSound", "SetVoiceQueueSize(1, 2048)", "SetVoiceEnvelope(1, 15, 24)"};

// Works on a copy of a, so the shared kOpening stays as it is for the next case.
Calls Join(const Calls& a, const Calls& b) {
  Calls all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

struct PlayCase {
  // An int, so that SCOPED_TRACE prints a number; a std::uint8_t would be streamed as a character.
  // It is narrowed only at the call.
  int melody;
  Calls calls;  // after the opening
};

TEST(MelodyPlayer, FirstCallOpensPreparesQueuesAndStarts) {
  const std::vector<PlayCase> cases = {
      {6,
       {"SetVoiceAccent(1, 60, 200, 2, 12)", "SetVoiceNote(1, 20, 24, 144)",
        "SetVoiceNote(1, 20, 24, 144)", "SetVoiceNote(1, 0, 6, 576)", "StartSound"}},
      {7,
       {"SetVoiceAccent(1, 60, 200, 2, 12)", "SetVoiceNote(1, 20, 24, 144)",
        "SetVoiceNote(1, 20, 24, 144)", "SetVoiceNote(1, 16, 24, 144)",
        "SetVoiceNote(1, 16, 24, 144)", "SetVoiceNote(1, 0, 6, 576)", "StartSound"}},
      {4,
       {"SetVoiceAccent(1, 120, 200, 2, 12)",
        "SetVoiceNote(1, 23, 8, 432)",
        "SetVoiceNote(1, 23, 24, 144)",
        "SetVoiceNote(1, 25, 6, 576)",
        "SetVoiceNote(1, 23, 6, 576)",
        "SetVoiceNote(1, 28, 6, 576)",
        "SetVoiceNote(1, 27, 3, 1152)",
        "SetVoiceNote(1, 23, 8, 432)",
        "SetVoiceNote(1, 23, 24, 144)",
        "SetVoiceNote(1, 25, 6, 576)",
        "SetVoiceNote(1, 23, 6, 576)",
        "SetVoiceNote(1, 30, 6, 576)",
        "SetVoiceNote(1, 28, 3, 1152)",
        "SetVoiceNote(1, 23, 8, 432)",
        "SetVoiceNote(1, 23, 24, 144)",
        "SetVoiceNote(1, 35, 6, 576)",
        "SetVoiceNote(1, 32, 6, 576)",
        "SetVoiceNote(1, 28, 12, 288)",
        "SetVoiceNote(1, 28, 12, 288)",
        "SetVoiceNote(1, 28, 6, 576)",
        "SetVoiceNote(1, 25, 6, 576)",
        "SetVoiceNote(1, 33, 8, 432)",
        "SetVoiceNote(1, 33, 24, 144)",
        "SetVoiceNote(1, 32, 6, 576)",
        "SetVoiceNote(1, 28, 6, 576)",
        "SetVoiceNote(1, 30, 6, 576)",
        "SetVoiceNote(1, 28, 3, 1152)",
        "SetVoiceNote(1, 0, 6, 576)",
        "StartSound"}},
      // No melody: nothing queued, but playing is still started.
      {9, {"StartSound"}},
      {3, {"StartSound"}},
      {255, {"StartSound"}},
  };
  for (const PlayCase& c : cases) {
    SCOPED_TRACE(c.melody);
    // A new device and player for each case: on a player already used the opening would be missing
    // from the calls.
    RecordingSoundDevice device;
    int notices = 0;
    MelodyPlayer player(device, [&](std::int16_t) { ++notices; });
    // Constructing the player must not open the device; that waits for the first melody.
    EXPECT_FALSE(player.SoundOpened());
    player.PlayMelody(static_cast<std::uint8_t>(c.melody));
    EXPECT_THAT(device.calls, testing::ElementsAreArray(Join(kOpening, c.calls)));
    EXPECT_TRUE(player.SoundOpened());
    EXPECT_EQ(player.SoundVoices(), 1);
    EXPECT_EQ(notices, 0);
  }
}

// Melody 9 has no notes, so all it adds is the second StartSound at the end of the list.
TEST(MelodyPlayer, LaterCallsQueueBehindWithoutReopening) {
  RecordingSoundDevice device;
  int notices = 0;
  MelodyPlayer player(device, [&](std::int16_t) { ++notices; });
  player.PlayMelody(6);
  device.calls.clear();
  player.PlayMelody(7);
  player.PlayMelody(9);
  EXPECT_THAT(device.calls,
              testing::ElementsAre("SetVoiceAccent(1, 60, 200, 2, 12)",
                                   "SetVoiceNote(1, 20, 24, 144)", "SetVoiceNote(1, 20, 24, 144)",
                                   "SetVoiceNote(1, 16, 24, 144)", "SetVoiceNote(1, 16, 24, 144)",
                                   "SetVoiceNote(1, 0, 6, 576)", "StartSound", "StartSound"));
  EXPECT_EQ(notices, 0);
}

TEST(MelodyPlayer, StopSilencesAndCloseAlsoReleasesTheDevice) {
  RecordingSoundDevice device;
  MelodyPlayer player(device, {});
  player.PlayMelody(7);
  device.calls.clear();
  player.Stop();
  EXPECT_THAT(device.calls, testing::ElementsAre("StopSound"));
  // Stopping leaves the device open: the next melody is queued without reopening.
  player.PlayMelody(6);
  // StopSound is still entry 0, as the calls were not cleared after Stop. Entry 1 is therefore the
  // first call of the new melody, and would be "OpenSound" if Stop had released the device.
  EXPECT_EQ(device.calls[1], "SetVoiceAccent(1, 60, 200, 2, 12)");
  device.calls.clear();
  player.Close();
  EXPECT_THAT(device.calls, testing::ElementsAre("StopSound", "CloseSound"));
}

TEST(MelodyPlayer, DeviceWithoutVoicesGivesOneNoticeAndCarriesOn) {
  for (int result : {-1, -2, 0}) {
    SCOPED_TRACE(result);
    const auto voices = static_cast<std::int16_t>(result);
    // The fake gives this number as the result of opening; the same value must come back both in
    // the notice and from SoundVoices().
    RecordingSoundDevice device(voices);
    std::vector<std::int16_t> notices;
    MelodyPlayer player(device, [&](std::int16_t v) { notices.push_back(v); });
    player.PlayMelody(6);
    // The voice is still prepared and the melody still queued; the device refuses them quietly.
    EXPECT_THAT(device.calls,
                testing::ElementsAreArray(Join(
                    kOpening,
                    {"SetVoiceAccent(1, 60, 200, 2, 12)", "SetVoiceNote(1, 20, 24, 144)",
                     "SetVoiceNote(1, 20, 24, 144)", "SetVoiceNote(1, 0, 6, 576)", "StartSound"})));
    EXPECT_THAT(notices, testing::ElementsAre(voices));
    EXPECT_TRUE(player.SoundOpened());
    EXPECT_EQ(player.SoundVoices(), voices);

    // Only the calls are cleared, not the notices, so the list below still covers all three
    // melodies: one entry means that the later two gave none. SoundOpened() is already true, hence
    // no new attempt to open either.
    device.calls.clear();
    player.PlayMelody(4);
    player.PlayMelody(7);
    EXPECT_THAT(notices, testing::ElementsAre(voices));
    EXPECT_THAT(device.calls, testing::Not(testing::Contains("OpenSound")));
  }
}

struct TableCase {
  int melody;
  int tempo;
  int mode;
  std::size_t entries;
  int totalD;          // sum of d: the melody's length in 48ths of a whole note
  // Weighting by position makes a swap visible that a plain sum would miss: with entries 2 and 3
  // of melody 7 exchanged, 20 and 16, the sum is 176 instead of 172.
  int valueChecksum;   // sum of position × value, positions from 1
  int lengthChecksum;  // sum of position × d
};

// Checksums of the melody tables as written down, so that a mistyped, lost or swapped entry shows.
TEST(MelodyPlayer, MelodyTablesAreComplete) {
  // Melody 6 by hand: values 20, 20, 0 give 1×20 + 2×20 + 3×0 = 60; lengths 24, 24, 6 give d = 2,
  // 2, 8, so the total is 12 and the weighted sum 2 + 4 + 24 = 30. Melody 3 has no row because it
  // queues nothing.
  const std::vector<TableCase> cases = {
      {0, 80, 0, 62, 276, 35118, 8970}, {1, 90, 2, 28, 142, 6380, 2232},
      {2, 90, 0, 6, 32, 286, 124},      {4, 120, 2, 27, 200, 9979, 2876},
      {5, 60, 0, 39, 190, 14349, 3866}, {6, 60, 2, 3, 12, 60, 30},
      {7, 60, 2, 5, 16, 172, 60},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.melody);
    RecordingSoundDevice device;
    MelodyPlayer player(device, {});
    player.PlayMelody(static_cast<std::uint8_t>(c.melody));
    // At least the accent and StartSound must follow the opening. A number without a melody yields
    // only StartSound and stops here, before the accent is looked up by index.
    ASSERT_GE(device.calls.size(), kOpening.size() + 2);
    EXPECT_EQ(device.calls[kOpening.size()], "SetVoiceAccent(1, " + std::to_string(c.tempo) +
                                                 ", 200, " + std::to_string(c.mode) + ", 12)");
    // Must hold before the loop and the look at the last note: as no row has 0 entries, back()
    // below has a note to return.
    ASSERT_EQ(device.notes.size(), c.entries);
    int totalD = 0, valueChecksum = 0, lengthChecksum = 0;
    for (std::size_t i = 0; i < device.notes.size(); ++i) {
      const auto& note = device.notes[i];
      // Recovers d from the recorded length, which is 48 / d; a remainder would make the division
      // below round and falsify the sums.
      ASSERT_EQ(48 % note.length, 0) << "entry " << i;
      const int d = 48 / note.length;
      // Dots grow in step with d: length 24 is d = 2 and 144 dots, length 6 is d = 8 and 576.
      EXPECT_EQ(note.dots, 72 * d) << "entry " << i;
      const int position = static_cast<int>(i) + 1;
      totalD += d;
      valueChecksum += position * note.value;
      lengthChecksum += position * d;
    }
    EXPECT_EQ(totalD, c.totalD);
    EXPECT_EQ(valueChecksum, c.valueChecksum);
    EXPECT_EQ(lengthChecksum, c.lengthChecksum);
    // Every melody ends with the rest 0/8.
    EXPECT_EQ(device.notes.back().value, 0);
    // Length 6 is the 8 of the rest, since 48 / 8 = 6.
    EXPECT_EQ(device.notes.back().length, 6);
  }
}

}  // namespace
}  // namespace jb
