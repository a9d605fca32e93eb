// One refresh of the announcement (WriteHeader + ScanEvents) over EREIGNIS.DAT of 1,000 and
// 100,000 regular records, about 2 % of them announced, beside two baselines over the same file:
// the line reader alone, and the least any reader can do, read into a 64 KiB buffer and count
// the line ends with memchr. The refresh runs at every repaint, so it should cost little more
// than the reading. Goals: a refresh of 100,000 records takes at most 4 times the memchr
// baseline of the same file, one of 1,000 records at most 2 times. maxrss_kB shows that memory
// does not grow with the file.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "announce/Announcer.h"
#include "base/Paths.h"
#include "base/TextLineReader.h"
#include "bench/BenchFakes.h"
#include "calendar/EventRecord.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/TempDir.h"

namespace {

using namespace jb;

constexpr TDateStamp kNow{30, 12, 15, 4, 6, 1995};  // Thursday 15 June 1995, 12:30
constexpr std::int16_t kAlarmDays = 2;              // 13 to 17 June are announced

class FixedClock : public Clock {
 public:
  TDateStamp Read() override { return kNow; }
};

// A WorkDir holding EREIGNIS.DAT of the given number of records, made once per size and removed
// when the benchmarks end.
const std::string& WorkDirWith(int records) {
  static std::map<int, test::TempDir> dirs;
  const auto [found, made] = dirs.try_emplace(records);
  const std::string& workDir = found->second.Path();
  if (!made) {
    return workDir;
  }
  std::ofstream out(JoinPath(workDir, kEventFileName), std::ios::binary);
  for (int i = 0; i < records; ++i) {
    int month;
    int day;
    if (i % 50 == 0) {  // 2 % near today
      month = 6;
      day = 13 + (i / 50) % 5;
    } else {  // anywhere but June
      month = 1 + (i % 11);
      month += month >= 6 ? 1 : 0;
      day = 1 + (i % 28);
    }
    out << test::EventLine(month, day, std::to_string(1900 + (i % 100)),
                           i % 3 == 0 ? "Geburtstag" : "Hochzeitstag", "Name " + std::to_string(i));
  }
  return workDir;
}

long MaxRssKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_Refresh(benchmark::State& bench) {
  AnnounceState state;
  FillNameTables(state);
  state.WorkDir = WorkDirWith(static_cast<int>(bench.range(0)));
  state.Now = kNow;
  state.AlarmDays = kAlarmDays;
  FixedClock clock;
  bench::SilentMelodies melodies;
  bench::SilentBoxes boxes;
  Announcer announcer(state, clock, melodies, boxes);
  for (auto _ : bench) {
    announcer.WriteHeader();
    announcer.ScanEvents();
  }
  bench.SetItemsProcessed(bench.iterations() * bench.range(0));
  bench.counters["maxrss_kB"] = static_cast<double>(MaxRssKb());
}

void BM_ReadLinesBaseline(benchmark::State& bench) {
  const std::string path = JoinPath(WorkDirWith(static_cast<int>(bench.range(0))), kEventFileName);
  char line[kEventLineWidth];
  for (auto _ : bench) {
    TextLineReader reader(io_place::kEventRead, io_place::kEventClose);
    if (!reader.Open(path)) {
      bench.SkipWithError("cannot open EREIGNIS.DAT");
      return;
    }
    std::size_t total = 0;
    while (!reader.AtEnd()) {
      total += reader.ReadLine(line, sizeof line);
    }
    reader.Close();
    benchmark::DoNotOptimize(total);
  }
  bench.SetItemsProcessed(bench.iterations() * bench.range(0));
}

void BM_ReadMemchrBaseline(benchmark::State& bench) {
  const std::string path = JoinPath(WorkDirWith(static_cast<int>(bench.range(0))), kEventFileName);
  static char buffer[64 * 1024];
  for (auto _ : bench) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      bench.SkipWithError("cannot open EREIGNIS.DAT");
      return;
    }
    std::size_t lines = 0;
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
      const char* at = buffer;
      const char* const end = buffer + got;
      while ((at = static_cast<const char*>(std::memchr(at, '\n', end - at))) != nullptr) {
        ++lines;
        ++at;
      }
    }
    ::close(fd);
    benchmark::DoNotOptimize(lines);
  }
  bench.SetItemsProcessed(bench.iterations() * bench.range(0));
}

BENCHMARK(BM_ReadMemchrBaseline)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadLinesBaseline)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Refresh)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
