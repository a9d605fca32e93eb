// jahresbote-kalender against jahresbote-ansage on the same EREIGNIS.DAT of 100,000 events, both
// run as their main runs them (RunKalender, RunAnsage, and the output written to /dev/null), in
// turn in each iteration so that both see the same machine:
//   BM_KalenderAgainstAnsage: the calendar on standard output; goal ratio <= 3.
//   BM_KalenderOutAgainstAnsage: the calendar into a file replaced whole (--out, flushed to disk),
//     as cron runs it; for reference.
// The events are those of bench/ansage-events.awk: spread over every day of the year, a tenth
// without a year. The time shown is the calendar's; ratio is the calendar's over the
// announcement's. The files lie in TMPDIR (default /tmp).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/FileIo.h"
#include "base/Paths.h"
#include "calendar/LocalClock.h"
#include "cli/Ansage.h"
#include "cli/Kalender.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/TempDir.h"

namespace {

using namespace jb;
using Clock = std::chrono::steady_clock;

constexpr int kEvents = 100000;

// The formula of bench/ansage-events.awk.
std::string EventFileBytes() {
  const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const char* const occasions[] = {"Geburtstag", "Hochzeitstag", "Namenstag", "Jubilaeum", "Taufe"};
  const char* const names[] = {"Oma", "Opa", "Tante", "Onkel", "Anna", "Ben", "Clara", "David"};
  std::string bytes;
  for (int i = 0; i < kEvents; ++i) {
    int n = (i * 7919) % 365;
    int month = 0;
    while (n >= lengths[month]) {
      n -= lengths[month++];
    }
    const std::string year = i % 10 == 0 ? "0000" : std::to_string(1900 + (i * 37) % 120);
    std::string name = std::string(names[(i * 5) % 8]) + " " + std::to_string(i);
    if (i % 25 == 0) {
      name += std::string(" und ") + names[i % 8];
    }
    bytes += test::EventLine(month + 1, n + 1, year, occasions[(i * 3) % 5], name);
  }
  return bytes;
}

// What main does with a result: its output, in full, to a descriptor.
template <typename Result>
void Print(const Result& result, int fd, benchmark::State& bench) {
  if (result.status > 1 || !WriteFully(fd, result.out.data(), result.out.size())) {
    bench.SkipWithError(("the command failed: " + result.err).c_str());
  }
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

void RunAgainstAnsage(benchmark::State& bench, bool toFile) {
  test::TempDir dir;
  {
    std::ofstream out(JoinPath(dir.Path(), kEventFileName), std::ios::binary);
    out << EventFileBytes();
  }
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devNull < 0) {
    throw std::runtime_error("cannot open /dev/null");
  }
  std::vector<std::string> kalenderArgs = {"-d", dir.Path()};
  if (toFile) {
    kalenderArgs.insert(kalenderArgs.end(), {"--out", dir.File("kalender.ics")});
  }
  const std::vector<std::string> ansageArgs = {"-d",     dir.Path(),   "--days", "2",
                                               "--date", "2026-03-07", "--time", "09:30"};
  LocalClock clock;
  double kalender = 0;
  double ansage = 0;
  for (auto _ : bench) {
    const Clock::time_point start = Clock::now();
    Print(RunKalender(kalenderArgs, devNull), devNull, bench);
    const Clock::time_point written = Clock::now();
    Print(RunAnsage(ansageArgs, clock), devNull, bench);
    const Clock::time_point announced = Clock::now();
    bench.SetIterationTime(Seconds(start, written));
    kalender += Seconds(start, written);
    ansage += Seconds(written, announced);
  }
  ::close(devNull);
  const auto n = static_cast<double>(bench.iterations());
  bench.counters["kalender_ms"] = kalender / n * 1e3;
  bench.counters["ansage_ms"] = ansage / n * 1e3;
  bench.counters["ratio"] = kalender / ansage;
  bench.SetItemsProcessed(bench.iterations() * kEvents);
}

void BM_KalenderAgainstAnsage(benchmark::State& bench) {
  RunAgainstAnsage(bench, false);
}

void BM_KalenderOutAgainstAnsage(benchmark::State& bench) {
  RunAgainstAnsage(bench, true);
}

BENCHMARK(BM_KalenderAgainstAnsage)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KalenderOutAgainstAnsage)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
