// Renders the longest melody, "Song of Joy", into a buffer as the audio thread would.
// realtime_factor is seconds of sound per second of CPU time; the audio callback needs far more
// than 1 to never starve, the goal is at least 100.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sound/MelodyPlayer.h"
#include "sound/Synthesiser.h"

namespace {

constexpr int kRate = 48000;
constexpr std::size_t kBuffer = 512;

// Hands the player's calls straight to a synthesiser, with no audio output behind it.
class OfflineDevice : public jb::SoundDevice {
 public:
  explicit OfflineDevice(jb::Synthesiser& synth) : synth_(synth) {}
  std::int16_t OpenSound() override { return 1; }
  void CloseSound() override {}
  int SetVoiceQueueSize(int, int bytes) override { return synth_.SetQueueSize(bytes); }
  int SetVoiceEnvelope(int, int, int) override { return 0; }
  int SetVoiceAccent(int, int tempo, int volume, jb::SoundMode mode, int pitch) override {
    return synth_.QueueAccent(tempo, volume, mode, pitch);
  }
  int SetVoiceNote(int, int value, int length, int) override {
    return synth_.QueueNote(value, length);
  }
  int StartSound() override {
    synth_.Start();
    return 0;
  }
  int StopSound() override {
    synth_.Stop();
    return 0;
  }

 private:
  jb::Synthesiser& synth_;
};

void BM_RenderSongOfJoy(benchmark::State& state) {
  std::vector<std::int16_t> pcm;
  for (auto _ : state) {
    jb::Synthesiser synth(kRate);
    OfflineDevice device(synth);
    jb::MelodyPlayer player(device, {});
    player.PlayMelody(0);
    pcm.clear();
    std::int16_t buffer[kBuffer];
    while (synth.Busy()) {
      synth.Render(buffer);
      pcm.insert(pcm.end(), std::begin(buffer), std::end(buffer));
    }
    benchmark::DoNotOptimize(pcm.data());
    benchmark::ClobberMemory();
  }
  const double seconds = static_cast<double>(pcm.size()) / kRate;
  state.counters["audio_seconds"] = seconds;
  state.counters["realtime_factor"] =
      benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderSongOfJoy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
