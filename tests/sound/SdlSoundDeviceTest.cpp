#include "sound/sdl/SdlSoundDevice.h"

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sound/MelodyPlayer.h"
#include "tests/fakes/TempDir.h"
#include "tests/sound/PcmAnalysis.h"

namespace jb {
namespace {

using test::Frequency;
using test::SoundingSegments;
using test::TempDir;

std::vector<std::int16_t> ReadSamples(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  const auto bytes = static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg()));
  std::vector<std::int16_t> samples(bytes / sizeof(std::int16_t));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(samples.data()),
          static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
  samples.resize(static_cast<std::size_t>(in.gcount()) / sizeof(std::int16_t));
  return samples;
}

// Melody 7 twice, recorded by SDL's disk driver: the whole way from the melody table through the
// audio thread to the samples a sound card would get.
TEST(SdlSoundDevice, DiskDriverRecordsTheNoticeToneTwiceInARow) {
  TempDir dir;
  const std::filesystem::path file = dir.File("out.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);  // about ten times faster than real time

  SdlSoundDevice device;
  std::vector<std::int16_t> notices;
  MelodyPlayer player(device, [&](std::int16_t v) { notices.push_back(v); });
  player.PlayMelody(7);
  player.PlayMelody(7);  // follows the first
  ASSERT_EQ(player.SoundVoices(), 1);
  EXPECT_TRUE(notices.empty());
  // The disk driver writes the device's format as SDL reports it: headerless 16-bit mono.
  const AudioFormat format = device.Format();
  ASSERT_EQ(format.sampleFormat, SampleFormat::Signed16);
  ASSERT_EQ(format.channels, 1);
  EXPECT_LE(format.samples, 1024);
  const int rate = format.frequency;

  // Wait until both melodies and a little silence after them are on disk.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    const auto pcm = ReadSamples(file);
    const auto segments = SoundingSegments(pcm);
    if (segments.size() >= 8 && pcm.size() - segments[7].end > static_cast<std::size_t>(rate / 5)) {
      break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "only " << segments.size() << " notes";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  player.Close();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);

  const auto pcm = ReadSamples(file);
  const auto segments = SoundingSegments(pcm);
  ASSERT_EQ(segments.size(), 8u);
  // Values 20 and 16 at pitch 12: E and C below middle C.
  const double expectedHz[] = {164.81, 164.81, 130.81, 130.81, 164.81, 164.81, 130.81, 130.81};
  const double note = rate / 8.0;  // d 2 at tempo 60 lasts 1/6 s, staccato sounds 3/4 of it
  const double gap = rate / 24.0;
  const double rest = rate * 2.0 / 3;  // 0/8
  for (std::size_t i = 0; i < segments.size(); ++i) {
    SCOPED_TRACE(i);
    const auto samples = std::span(pcm).subspan(segments[i].begin, segments[i].size());
    EXPECT_NEAR(Frequency(samples, rate), expectedHz[i], expectedHz[i] * 0.003);
    EXPECT_NEAR(static_cast<double>(segments[i].size()), note, 2);
    if (i > 0) {
      const double silence = static_cast<double>(segments[i].begin - segments[i - 1].end);
      EXPECT_NEAR(silence, i == 4 ? gap + rest : gap, 2);
    }
  }
}

// SDL fails either when it starts its audio (no such driver) or when it opens the device (the
// disk driver cannot create its file, also for root, as its folder is a regular file). Either way
// SDL's audio is left as it was found.
TEST(SdlSoundDevice, DeviceThatCannotOpenGivesOneNoticeAndLaterCallsFailQuietly) {
  TempDir dir;
  const std::filesystem::path notAFolder = dir.File("plain");
  dir.Write("plain", "x");
  struct Case {
    const char* name;
    const char* driver;
    std::filesystem::path diskFile;
  };
  const Case cases[] = {
      {"no such driver", "jb-no-such-driver", dir.File("unused.raw")},
      {"device refused", "disk", notAFolder / "out.raw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    setenv("SDL_DISKAUDIOFILE", c.diskFile.c_str(), 1);
    SdlSoundDevice device;
    std::vector<std::int16_t> notices;
    MelodyPlayer player(device, [&](std::int16_t v) { notices.push_back(v); });
    player.PlayMelody(7);
    EXPECT_THAT(notices, testing::ElementsAre(sound_result::NotAvailable));
    EXPECT_TRUE(player.SoundOpened());
    EXPECT_EQ(player.SoundVoices(), sound_result::NotAvailable);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);

    player.PlayMelody(4);
    player.Stop();
    EXPECT_THAT(notices, testing::ElementsAre(sound_result::NotAvailable));
    EXPECT_EQ(device.SetVoiceNote(1, 20, 24, 144), sound_result::NotOpen);
    EXPECT_EQ(device.StartSound(), sound_result::NotOpen);
    player.Close();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  }
}

// A program whose SIGINT and SIGTERM SDL has taken over ignores them, and the desktop can no
// longer end it. SDL takes only signals still at their default, so the default is what is checked.
TEST(SdlSoundDevice, OpeningLeavesTheSignalsToTheProgram) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (int signal : {SIGINT, SIGTERM}) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ASSERT_EQ(sigaction(signal, &fallback, nullptr), 0);
  }
  SdlSoundDevice device;
  ASSERT_EQ(device.OpenSound(), 1);
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    struct sigaction now {};
    ASSERT_EQ(sigaction(signal, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
  }
  // Audio alone, with the events SDL starts for it; no video, input or timers.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING) & ~(SDL_INIT_AUDIO | SDL_INIT_EVENTS), 0u);
  device.CloseSound();
}

// SDL is loaded when the device first opens; a library that is not there, or is not SDL, is a
// missing driver like any other.
TEST(SdlSoundDevice, LibraryThatCannotServeGivesTheMissingDriverNotice) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  struct Case {
    const char* name;
    const char* library;
  };
  const Case cases[] = {
      {"not installed", "libjb-no-such-sdl.so.0"},
      {"without SDL's functions", "libm.so.6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SdlSoundDevice device(c.library);
    std::vector<std::int16_t> notices;
    MelodyPlayer player(device, [&](std::int16_t v) { notices.push_back(v); });
    player.PlayMelody(7);
    player.PlayMelody(4);
    EXPECT_THAT(notices, testing::ElementsAre(sound_result::NotAvailable));
    EXPECT_EQ(device.OpenSound(), sound_result::NotAvailable);  // and stays so
    EXPECT_EQ(device.StartSound(), sound_result::NotOpen);
    player.Close();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  }
}

// The program loads SDL on a thread of its own while it starts; the first open, on the main
// thread, waits for that load and then goes on as it would have.
TEST(SdlSoundDevice, AnOpenWaitsForTheLoadBegunOnAnotherThread) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  struct Case {
    const char* name;
    const char* library;
    std::int16_t opened;
  };
  const Case cases[] = {
      {"SDL", SdlSoundDevice::kLibrary, 1},
      {"not installed", "libjb-no-such-sdl.so.0", sound_result::NotAvailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SdlSoundDevice device(c.library);
    std::thread loader([&device] { device.Preload(); });
    EXPECT_EQ(device.OpenSound(), c.opened);
    loader.join();
    device.Preload();  // loaded once: nothing changes
    EXPECT_EQ(device.OpenSound(), c.opened);
    EXPECT_EQ(device.StartSound(), c.opened == 1 ? sound_result::Ok : sound_result::NotOpen);
    device.CloseSound();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  }
}

TEST(SdlSoundDevice, OpensOneVoiceAndReleasesSdlOnClose) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlSoundDevice device;
  for (int round = 0; round < 2; ++round) {  // a closed device opens again
    SCOPED_TRACE(round);
    ASSERT_EQ(device.OpenSound(), 1);
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
    EXPECT_LE(device.Format().samples, 1024);
    EXPECT_EQ(device.Format().sampleFormat, SampleFormat::Signed16);
    EXPECT_EQ(device.Format().channels, 1);
    EXPECT_EQ(device.OpenSound(), 1);  // already open: the same voice
    EXPECT_EQ(device.SetVoiceQueueSize(1, 2048), sound_result::Ok);
    EXPECT_EQ(device.SetVoiceNote(2, 20, 24, 144), sound_result::BadArgument);
    EXPECT_EQ(device.SetVoiceAccent(0, 60, 200, SoundMode::Normal, 12), sound_result::BadArgument);
    EXPECT_EQ(device.SetVoiceNote(1, 20, 24, 144), sound_result::Ok);
    EXPECT_EQ(device.StartSound(), sound_result::Ok);
    EXPECT_EQ(device.StopSound(), sound_result::Ok);
    device.CloseSound();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_EQ(device.StartSound(), sound_result::NotOpen);
    EXPECT_EQ(device.Format().sampleFormat, SampleFormat::None);
    EXPECT_EQ(device.Format().frequency, 0);
  }
}

}  // namespace
}  // namespace jb
