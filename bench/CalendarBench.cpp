// The calendar export of 100,000 events (the events of bench/ansage-events.awk, the file
// bench/ansage.sh gives jahresbote-ansage); jahresbote-kalender against jahresbote-ansage is
// kalender_bench's. Against what it is measured by in the same iteration:
//   BM_CalendarExportAgainstTextExport: ExportCalendar against ExportEvents, both to a file
//     replaced whole and flushed.
// The time shown is the calendar's; ratio is its time over the other's. The files lie in TMPDIR
// (default /tmp): point it at a disk, not a tmpfs, for the flushes to count.
//
// Where CalendarText's time goes, each part on its own over the same records in memory:
//   BM_CalendarPlan: the plan of every record (CalendarPlanner), nothing written.
//   BM_CalendarWriter: the text of a plan made beforehand (ICalendarText), into a new text.
//   BM_PagesOfTheText: a new string reserved and filled to the text's size in pieces of an
//     event's size, nothing planned or written: what the pages of the text alone take.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "exchange/CalendarPlan.h"
#include "exchange/ExchangeCommands.h"
#include "exchange/ical/CalendarCommands.h"
#include "exchange/ical/ICalendarWriter.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/TempDir.h"

namespace {

using namespace jb;
using Clock = std::chrono::steady_clock;

constexpr int kEvents = 100000;

// The events of bench/ansage-events.awk: spread evenly over the days of the year, one in ten
// without a year, a few names of two people.
std::string EventFileBytes() {
  static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const char* const occasions[] = {"Geburtstag", "Hochzeitstag", "Namenstag", "Jubilaeum", "Taufe"};
  const char* const names[] = {"Oma", "Opa", "Tante", "Onkel", "Anna", "Ben", "Clara", "David"};
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(kEvents) * 82);
  for (int i = 0; i < kEvents; ++i) {
    int n = (i * 7919) % 365;
    int month = 1;
    for (; n >= kLengths[month - 1]; ++month) {
      n -= kLengths[month - 1];
    }
    const std::string year = i % 10 == 0 ? "0000" : std::to_string(1900 + (i * 37) % 120);
    std::string name = std::string(names[(i * 5) % 8]) + " " + std::to_string(i);
    if (i % 25 == 0) {
      name += std::string(" und ") + names[i % 8];
    }
    bytes += test::EventLine(month, n + 1, year, occasions[(i * 3) % 5], name);
  }
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0 || ::close(fd) != 0) {
    throw std::runtime_error("cannot write " + path);
  }
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

void Report(benchmark::State& bench, const char* other, double calendar, double measure) {
  const auto n = static_cast<double>(bench.iterations());
  bench.counters["calendar_ms"] = calendar / n * 1e3;
  bench.counters[other] = measure / n * 1e3;
  bench.counters["ratio"] = calendar / measure;
  bench.SetItemsProcessed(bench.iterations() * kEvents);
}

void BM_CalendarExportAgainstTextExport(benchmark::State& bench) {
  test::TempDir dir;
  WriteFile(JoinPath(dir.Path(), kEventFileName), EventFileBytes());
  double calendar = 0;
  double text = 0;
  for (auto _ : bench) {
    const Clock::time_point start = Clock::now();
    if (ExportCalendar(dir.Path(), dir.File("kalender.ics")).result != ExportResult::Written) {
      bench.SkipWithError("the calendar export refused its file");
      return;
    }
    const Clock::time_point exported = Clock::now();
    if (ExportEvents(dir.Path(), dir.File("export.txt")) != ExportResult::Written) {
      bench.SkipWithError("the text export refused its file");
      return;
    }
    const Clock::time_point done = Clock::now();
    bench.SetIterationTime(Seconds(start, exported));
    calendar += Seconds(start, exported);
    text += Seconds(exported, done);
  }
  Report(bench, "text_export_ms", calendar, text);
}

void BM_CalendarPlan(benchmark::State& bench) {
  const std::string records = EventFileBytes();
  for (auto _ : bench) {
    CalendarPlanner planner(kEvents);
    CalendarEntry entry;
    std::size_t written = 0;
    planner.PlanEach(records, entry, [&](RecordPlan plan, const CalendarEntry& planned) {
      written += plan == RecordPlan::Entry ? 1 : 0;
      benchmark::DoNotOptimize(planned.uid.data());
    });
    if (written != kEvents) {
      bench.SkipWithError("the plan lost events");
      return;
    }
  }
  bench.SetItemsProcessed(bench.iterations() * kEvents);
}

void BM_CalendarWriter(benchmark::State& bench) {
  const CalendarPlan plan = PlanCalendar(EventFileBytes(), 1577934245);
  for (auto _ : bench) {
    const std::string text = ICalendarText(plan, "1.0");
    benchmark::DoNotOptimize(text.data());
  }
  bench.SetItemsProcessed(bench.iterations() * kEvents);
}

void BM_PagesOfTheText(benchmark::State& bench) {
  const std::size_t size = ICalendarText(PlanCalendar(EventFileBytes(), 0), "1.0").size();
  const std::string event(size / kEvents, 'x');
  for (auto _ : bench) {
    std::string text;
    text.reserve(size);
    while (text.size() + event.size() <= size) {
      text += event;
    }
    benchmark::DoNotOptimize(text.data());
  }
  bench.counters["text_mb"] = static_cast<double>(size) / 1e6;
}

BENCHMARK(BM_CalendarExportAgainstTextExport)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarPlan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PagesOfTheText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
