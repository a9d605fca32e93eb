// The contacts import of 10,000 cards as address books write them (8,000 with a birthday), against
// the ASCII import of the same 8,000 events, each into a fresh data directory:
//   BM_ContactsAgainstTextImport: the whole command, read, merge and store; goal ratio <= 2.
//   BM_ReaderAgainstTextImport: the vCard reader alone on the bytes in memory, its share of that.
//   BM_ReaderOnHostileCards: the reader on files shaped to make a careless one quadratic, at
//     growing sizes; the fitted complexity must come out as N.
// ratio is the first's time over the text import's in the same iterations. The files lie in
// TMPDIR (default /tmp): point it at a disk, not a tmpfs, for the flush to count.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/Paths.h"
#include "bench/BenchFakes.h"
#include "calendar/EventRecord.h"
#include "exchange/ExchangeCommands.h"
#include "exchange/ForeignImport.h"
#include "exchange/VCardReader.h"
#include "tests/fakes/TempDir.h"

namespace {

using namespace jb;
using Clock = std::chrono::steady_clock;

constexpr int kContacts = 10000;
constexpr int kEvery = 5;  // every fifth contact has no birthday

std::string TwoDigits(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

struct Day {
  int year;
  int month;
  int day;
};

Day DayOf(int i) {
  return {1930 + i % 80, 1 + i % 12, 1 + i % 28};
}

// The cards in turn as Google (3.0), Apple (3.0 with labelled dates) and Android (2.1,
// quoted-printable) write them, with the addresses, numbers and notes of a real address book.
std::string VCardFile() {
  std::string file;
  for (int i = 0; i < kContacts; ++i) {
    const std::string n = std::to_string(i);
    const Day d = DayOf(i);
    const std::string date =
        std::to_string(d.year) + "-" + TwoDigits(d.month) + "-" + TwoDigits(d.day);
    const bool birthday = i % kEvery != 0;
    switch (i % 3) {
      case 0:
        file += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Vorname" + n + " M\xC3\xBCller" + n +
                "\r\nN:M\xC3\xBCller" + n + ";Vorname" + n +
                ";;;\r\nEMAIL;TYPE=INTERNET;TYPE=HOME:vorname" + n +
                "@example.org\r\nTEL;TYPE=CELL:+49 170 " + n +
                "\r\nADR;TYPE=HOME:;;Hauptstra\xC3\x9F"
                "e " +
                n + ";Berlin;;10115;Deutschland\r\n";
        if (birthday) {
          file += "BDAY:" + date + "\r\n";
        }
        file += "NOTE:Eine l\xC3\xA4ngere Notiz, wie sie manche Kontakte haben\\, gefaltet auf " +
                std::string("75 Zeichen\r\n  wie es RFC 6350 verlangt.\r\nEND:VCARD\r\n");
        break;
      case 1:
        file += "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//macOS 13.0//EN\r\nN:Schmidt" +
                n + ";Anna" + n + ";;;\r\nFN:Anna" + n + " Schmidt" + n +
                "\r\nitem1.EMAIL;type=INTERNET;type=pref:anna" + n +
                "@example.org\r\nitem1.X-ABLabel:_$!<Other>!$_\r\nTEL;type=CELL;type=VOICE;type="
                "pref:0170 " +
                n + "\r\n";
        if (birthday) {
          file += "BDAY;X-APPLE-OMIT-YEAR=1604:" + date + "\r\n";
        }
        file += "item2.X-ABDATE:2001-05-12\r\nitem2.X-ABLabel:_$!<Anniversary>!$_\r\nEND:VCARD\r\n";
        break;
      default:
        file += "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:B=C3=A4r" +
                n + ";J=C3=BCrgen;;;\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen B=" +
                "\r\n=C3=A4r" + n + "\r\nTEL;CELL:0170" + n + "\r\nEMAIL;HOME:juergen" + n +
                "@example.org\r\n";
        if (birthday) {
          file += "BDAY:" + date + "\r\n";
        }
        file += "END:VCARD\r\n";
        break;
    }
  }
  return file;
}

// The same birthdays as lines of the ASCII interchange format.
std::string TextFile() {
  std::string file;
  for (int i = 0; i < kContacts; ++i) {
    if (i % kEvery == 0) {
      continue;
    }
    const Day d = DayOf(i);
    file += "\"" + std::to_string(d.day) + "." + std::to_string(d.month) + "." +
            std::to_string(d.year) + "\";\"Vorname" + std::to_string(i) + " M\xFCller" +
            std::to_string(i) + "\";\"Geburtstag\"\r\n";
  }
  return file;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0 || ::close(fd) != 0) {
    throw std::runtime_error("cannot write " + path);
  }
}

// Each import starts from a data directory without EREIGNIS.DAT.
void ClearDataDir(const std::string& dir) {
  ::unlink(JoinPath(dir, kEventFileName).c_str());
  ::unlink(JoinPath(dir, kEventTempName).c_str());
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Times command against the text import of the same events, alternately in each iteration.
void AgainstTextImport(benchmark::State& bench,
                       const std::function<bool(const std::string&)>& command) {
  test::TempDir dir;
  const std::string textFile = dir.File("kontakte.txt");
  WriteFile(textFile, TextFile());
  const std::string data = dir.File("daten");
  ::mkdir(data.c_str(), 0755);
  bench::SilentBoxes boxes;
  bench::NoWaitCursor wait;
  double measured = 0;
  double text = 0;
  for (auto _ : bench) {
    ClearDataDir(data);
    const Clock::time_point start = Clock::now();
    if (!command(data)) {
      bench.SkipWithError("the command refused its file");
      return;
    }
    const Clock::time_point done = Clock::now();
    ClearDataDir(data);
    const Clock::time_point textStart = Clock::now();
    if (!ImportEvents(data, textFile, boxes, wait)) {
      bench.SkipWithError("the text import refused its file");
      return;
    }
    const Clock::time_point textDone = Clock::now();
    bench.SetIterationTime(Seconds(start, done));
    measured += Seconds(start, done);
    text += Seconds(textStart, textDone);
  }
  const auto n = static_cast<double>(bench.iterations());
  bench.counters["command_ms"] = measured / n * 1e3;
  bench.counters["text_import_ms"] = text / n * 1e3;
  bench.counters["ratio"] = measured / text;
  bench.SetItemsProcessed(bench.iterations() * kContacts);
}

void BM_ContactsAgainstTextImport(benchmark::State& bench) {
  test::TempDir dir;
  const std::string vcardFile = dir.File("kontakte.vcf");
  WriteFile(vcardFile, VCardFile());
  bench::SilentBoxes boxes;
  bench::NoWaitCursor wait;
  AgainstTextImport(bench, [&](const std::string& data) {
    std::optional<FileDescriptor> file = OpenImportFile(vcardFile);
    return file && ImportContacts(data, std::move(*file), boxes, wait);
  });
}

void BM_ReaderAgainstTextImport(benchmark::State& bench) {
  const std::string bytes = VCardFile();
  std::size_t expected = 0;  // the birthdays, and the anniversary of each of Apple's cards
  for (int i = 0; i < kContacts; ++i) {
    expected += (i % kEvery != 0 ? 1 : 0) + (i % 3 == 1 ? 1 : 0);
  }
  AgainstTextImport(bench, [&](const std::string&) {
    const ForeignFile file = ReadVCards(bytes);
    benchmark::DoNotOptimize(file.events.data());
    return file.events.size() == expected;
  });
}

std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) {
    all += text;
  }
  return all;
}

// A file of the shape at size n.
std::string HostileCards(int shape, int n) {
  const std::string begin = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
  const std::string end = "END:VCARD\r\n";
  std::string labels;
  switch (shape) {
    case 0:  // many dates after a long name, each event with a copy of it
      return begin + "FN:" + std::string(1000, 'x') + "\r\n" + Repeated("BDAY:19800101\r\n", n) +
             end;
    case 1:  // one name folded n times
      return begin + "FN:a\r\n" + Repeated(" x\r\n", n) + "BDAY:19800101\r\n" + end;
    case 2:  // a quoted-printable name of n soft line breaks
      return begin + "FN;ENCODING=QUOTED-PRINTABLE:a=\r\n" + Repeated("=41=\r\n", n) +
             "x\r\nBDAY:19800101\r\n" + end;
    case 3:  // n labelled dates in one card, the labels first and in reverse order
      for (int i = 0; i < n; ++i) {
        labels += "item" + std::to_string(n - i) + ".X-ABLabel:Tag\r\n";
      }
      for (int i = 0; i < n; ++i) {
        labels += "item" + std::to_string(i + 1) + ".X-ABDATE:19800101\r\n";
      }
      return begin + labels + end;
    case 4:  // n agents' cards, each inside the one before
      return Repeated(begin + "AGENT:\r\n", n) + Repeated(end, n);
    default:  // n cards begun and never ended
      return Repeated(begin + "BDAY:19800101\r\n", n);
  }
}

void ReaderOnHostileCards(benchmark::State& bench, int shape) {
  const std::string bytes = HostileCards(shape, static_cast<int>(bench.range(0)));
  for (auto _ : bench) {
    const ForeignFile file = ReadVCards(bytes);
    benchmark::DoNotOptimize(file.events.data());
  }
  bench.SetComplexityN(bench.range(0));
  bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(bytes.size()));
}

BENCHMARK(BM_ContactsAgainstTextImport)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderAgainstTextImport)->UseManualTime()->Unit(benchmark::kMillisecond);
// One family of sizes per shape, named by it, so that each gets a complexity of its own.
const bool kHostileRegistered = [] {
  static constexpr const char* kShapes[] = {
      "ManyDatesAfterALongName", "OneNameFoldedNTimes", "SoftLineBreaks",
      "LabelledDates",           "NestedAgents",        "CardsNeverEnded"};
  for (int shape = 0; shape < 6; ++shape) {
    benchmark::RegisterBenchmark(
        (std::string("BM_ReaderOnHostileCards/") + kShapes[shape]).c_str(),
        [shape](benchmark::State& bench) { ReaderOnHostileCards(bench, shape); })
        ->RangeMultiplier(4)
        ->Range(1 << 10, 1 << 16)
        ->Complexity(benchmark::oN);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
