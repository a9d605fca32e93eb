// The import and the export of 100,000 events, each against copying the file it results in once
// (read, write and flush to disk, as the command itself must) in the same iteration:
//   BM_ImportAgainstCopy: 100,000 lines into an EREIGNIS.DAT of 100,000 records, against copying
//     the 200,000-record EREIGNIS.DAT that results; goal ratio <= 3.
//   BM_ExportAgainstCopy: 100,000 records to a text file, against copying that file; goal <= 2.
//   BM_StoreAgainstCopy: the part of the import that the editor shares, the sort and the two
//     whole-file replaces of EREIGNIS.DAT (flushed) and EREIGNIS.TMP (not flushed), over the same
//     200,000 records: the floor below which the import cannot go.
// The time shown is the command's; ratio is the command's time over the copy's. The files lie in
// TMPDIR (default /tmp): point it at a disk, not a tmpfs, for the flush to count. EREIGNIS.TMP,
// which the command leaves for the kernel to write back, is flushed between the two timings, so
// that its write-back does not fall into the copy's flush.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include "base/Paths.h"
#include "base/Platform.h"
#include "bench/BenchFakes.h"
#include "calendar/EventRecord.h"
#include "calendar/EventSort.h"
#include "exchange/ExchangeCommands.h"
#include "exchange/ImportLine.h"
#include "tests/fakes/TempDir.h"

namespace {

using namespace jb;
using Clock = std::chrono::steady_clock;

constexpr int kEvents = 100000;

std::string TwoDigits(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

// Records in random date order, as an old file may hold them.
std::string EventFileBytes(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(count) * kEventRecordSize);
  for (int i = 0; i < count; ++i) {
    std::string occasion = i % 3 == 0 ? "Geburtstag" : "Hochzeitstag";
    std::string name = "Name " + std::to_string(i);
    occasion.resize(32, ' ');
    name.resize(36, ' ');
    bytes += TwoDigits(1 + static_cast<int>(random() % 12)) + " " +
             TwoDigits(1 + static_cast<int>(random() % 28)) + " " +
             std::to_string(1900 + static_cast<int>(random() % 100)) + " " + occasion + " " + name +
             "\r\n";
  }
  return bytes;
}

std::string ImportFileBytes(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    bytes += "\"" + std::to_string(1 + random() % 28) + "." + std::to_string(1 + random() % 12) +
             "." + std::to_string(1900 + random() % 100) + "\";\"Importiert " + std::to_string(i) +
             "\";\"" + (i % 2 == 0 ? "Geburtstag" : "Namenstag") + "\"\r\n";
  }
  return bytes;
}

// Writes and flushes a file of the setup, so that its writing back to disk does not fall into the
// next timed flush, as it would for a file written just before.
void WriteFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0 || ::close(fd) != 0) {
    throw std::runtime_error("cannot write " + path);
  }
}

// What any program must do to have a copy of the file on disk: read it, write it, flush it.
void CopyFile(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) {
    throw std::runtime_error("cannot copy " + from);
  }
  static char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) {
      throw std::runtime_error("cannot read " + from);
    }
    if (n == 0) {
      break;
    }
    if (::write(out, buffer, static_cast<std::size_t>(n)) != n) {
      throw std::runtime_error("cannot write " + to);
    }
  }
  if (::fsync(out) != 0 || ::close(out) != 0 || ::close(in) != 0) {
    throw std::runtime_error("cannot flush " + to);
  }
}

// Waits until the file the command left unflushed is on disk; outside the timings.
void SettleUnflushed(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0 || ::close(fd) != 0) {
    throw std::runtime_error("cannot flush " + path);
  }
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

void Report(benchmark::State& bench, double command, double copy) {
  const auto n = static_cast<double>(bench.iterations());
  bench.counters["command_ms"] = command / n * 1e3;
  bench.counters["copy_ms"] = copy / n * 1e3;
  bench.counters["ratio"] = command / copy;
}

void BM_ImportAgainstCopy(benchmark::State& bench) {
  test::TempDir dir;
  const std::string eventFile = JoinPath(dir.Path(), kEventFileName);
  // Sorted by month and day, as the editor and every import leave EREIGNIS.DAT.
  const std::string oldEvents = SortedEventBytes(EventFileBytes(kEvents, 1));
  const std::string importFile = dir.File("import.txt");
  WriteFile(importFile, ImportFileBytes(kEvents, 2));
  bench::SilentBoxes boxes;
  bench::NoWaitCursor wait;
  double command = 0;
  double copy = 0;
  for (auto _ : bench) {
    WriteFile(eventFile, oldEvents);
    const Clock::time_point start = Clock::now();
    if (!ImportEvents(dir.Path(), importFile, boxes, wait)) {
      bench.SkipWithError("the import refused its file");
      return;
    }
    const Clock::time_point imported = Clock::now();
    SettleUnflushed(JoinPath(dir.Path(), kEventTempName));
    const Clock::time_point settled = Clock::now();
    CopyFile(eventFile, dir.File("copy.dat"));
    const Clock::time_point copied = Clock::now();
    bench.SetIterationTime(Seconds(start, imported));
    command += Seconds(start, imported);
    copy += Seconds(settled, copied);
  }
  Report(bench, command, copy);
  bench.SetItemsProcessed(bench.iterations() * kEvents);
}

void BM_ExportAgainstCopy(benchmark::State& bench) {
  test::TempDir dir;
  WriteFile(JoinPath(dir.Path(), kEventFileName), EventFileBytes(kEvents, 3));
  const std::string exportFile = dir.File("export.txt");
  double command = 0;
  double copy = 0;
  for (auto _ : bench) {
    const Clock::time_point start = Clock::now();
    if (ExportEvents(dir.Path(), exportFile) != ExportResult::Written) {
      bench.SkipWithError("the export refused its file");
      return;
    }
    const Clock::time_point exported = Clock::now();
    CopyFile(exportFile, dir.File("copy.txt"));
    const Clock::time_point copied = Clock::now();
    bench.SetIterationTime(Seconds(start, exported));
    command += Seconds(start, exported);
    copy += Seconds(exported, copied);
  }
  Report(bench, command, copy);
  bench.SetItemsProcessed(bench.iterations() * kEvents);
}

void BM_StoreAgainstCopy(benchmark::State& bench) {
  test::TempDir dir;
  const std::string eventFile = JoinPath(dir.Path(), kEventFileName);
  std::string records = SortedEventBytes(EventFileBytes(kEvents, 1));
  const std::string lines = ImportFileBytes(kEvents, 2);
  for (std::size_t at = 0; at < lines.size();) {
    const std::size_t end = lines.find("\r\n", at);
    if (const std::optional<TEventRecord> record = ParseImportLine(lines.substr(at, end - at))) {
      records.append(EventRecordBytes(*record));
    }
    at = end + 2;
  }
  double command = 0;
  double copy = 0;
  for (auto _ : bench) {
    const Clock::time_point start = Clock::now();
    StoreSortedEventBytes(dir.Path(), records);
    const Clock::time_point stored = Clock::now();
    SettleUnflushed(JoinPath(dir.Path(), kEventTempName));
    const Clock::time_point settled = Clock::now();
    CopyFile(eventFile, dir.File("copy.dat"));
    const Clock::time_point copied = Clock::now();
    bench.SetIterationTime(Seconds(start, stored));
    command += Seconds(start, stored);
    copy += Seconds(settled, copied);
  }
  Report(bench, command, copy);
  bench.SetItemsProcessed(bench.iterations() * 2 * kEvents);
}

BENCHMARK(BM_ImportAgainstCopy)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportAgainstCopy)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreAgainstCopy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
