// The editor's commit over EREIGNIS.DAT of 100,000 records in reverse date order: Setup in Change
// mode and "Sichern" without edits, which reads the file, sorts it and replaces EREIGNIS.DAT and
// EREIGNIS.TMP whole, EREIGNIS.DAT flushed to disk. Beside it, in the same iterations, the
// baseline that copies the same file once (read, write, flush). The goal is commit_over_copy of at
// most 3: the commit sorts in memory and writes each file once, however many records are out of
// order.
// EREIGNIS.TMP, which the commit leaves for the kernel to write back, is flushed after the timing,
// so that its write-back does not fall into the next copy's flush.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/Paths.h"
#include "bench/BenchFakes.h"
#include "editor/TEventEditor.h"

namespace {

using namespace jb;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = 100000;

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

// Records from 31 December back to 1 January, each with its own name.
std::string ReverseDateFile() {
  std::string file;
  file.reserve(static_cast<std::size_t>(kRecords) * kEventRecordSize);
  char line[kEventRecordSize + 1];
  for (int i = 0; i < kRecords; ++i) {
    const int slot = (kRecords - 1 - i) * (12 * 31) / kRecords;
    std::snprintf(line, sizeof line, "%02d %02d %04d %-32s %-36s\r\n", 1 + slot / 31, 1 + slot % 31,
                  1900 + i % 100, i % 3 == 0 ? "Geburtstag" : "Hochzeitstag",
                  ("Person " + std::to_string(i)).c_str());
    file.append(line, kEventRecordSize);
  }
  return file;
}

void WriteFlushed(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    Fail("open for writing");
  }
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      Fail("write");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    Fail("fsync");
  }
}

// The baseline: what any rewrite of the file at least costs.
void CopyOnce(const std::string& from, const std::string& to) {
  const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Fail("open for reading");
  }
  std::string bytes(static_cast<std::size_t>(kRecords) * kEventRecordSize, '\0');
  std::size_t got = 0;
  for (ssize_t n;
       got < bytes.size() && (n = ::read(fd, bytes.data() + got, bytes.size() - got)) > 0;) {
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  WriteFlushed(to, bytes);
}

// Waits until the file the commit left unflushed is on disk; outside the timings.
void SettleUnflushed(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0 || ::close(fd) != 0) {
    Fail("fsync");
  }
}

std::string FileStart(const std::string& path) {
  char start[5] = {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const ssize_t n = fd >= 0 ? ::read(fd, start, sizeof start) : -1;
  if (fd >= 0) {
    ::close(fd);
  }
  return n == sizeof start ? std::string(start, sizeof start) : std::string();
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_ChangeCommitWithoutEdits(benchmark::State& bench) {
  std::string pattern = (std::filesystem::temp_directory_path() / "jb-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    Fail("mkdtemp");
  }
  const std::string dir = pattern;
  const std::string dat = JoinPath(dir, kEventFileName);
  const std::string copy = JoinPath(dir, "COPY.DAT");
  const std::string file = ReverseDateFile();
  bench::SilentBoxes boxes(BoxAnswer::No);
  bench::NoWaitCursor wait;
  double copySeconds = 0;
  double commitSeconds = 0;
  for (auto _ : bench) {
    WriteFlushed(dat, file);  // back to reverse order, outside the measurement

    auto start = Clock::now();
    CopyOnce(dat, copy);
    copySeconds += Seconds(Clock::now() - start);

    start = Clock::now();
    {
      TEventEditor editor(boxes, wait);
      if (!editor.Setup(EditorMode::Change, dir) || !editor.CommitChanges().closed) {
        bench.SkipWithError("the editor did not open, or its commit did not close it");
        break;
      }
    }
    const double commit = Seconds(Clock::now() - start);
    SettleUnflushed(JoinPath(dir, kEventTempName));
    if (FileStart(dat) != "01 01") {
      bench.SkipWithError("EREIGNIS.DAT is not sorted after the commit");
      break;
    }
    commitSeconds += commit;
    bench.SetIterationTime(commit);
  }
  const auto iterations = static_cast<double>(bench.iterations());
  bench.counters["copy_ms"] = 1000 * copySeconds / iterations;
  bench.counters["commit_ms"] = 1000 * commitSeconds / iterations;
  bench.counters["commit_over_copy"] = commitSeconds / copySeconds;
  bench.SetItemsProcessed(bench.iterations() * kRecords);
  std::filesystem::remove_all(dir);
}

BENCHMARK(BM_ChangeCommitWithoutEdits)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
