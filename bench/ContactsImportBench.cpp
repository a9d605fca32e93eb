// "Kontakte importieren" of an address book of 10,000 contacts (FN, N, two TEL, EMAIL, ADR on every
// card, BDAY on 8,000), half as Google exports them (3.0) and half as an Android phone does (2.1,
// quoted-printable names and addresses), against the text import of the same 8,000 birthdays from
// an interchange file, side by side in each iteration, each into a data directory of its own that
// starts without EREIGNIS.DAT, and the two EREIGNIS.DAT compared byte for byte.
//   BM_ContactsAgainstTextImport: the whole command, read, merge and store; goal: ratio (the
//     contacts' time over the text import's) at most 2. reader_ms and merge_ms are the parts of
//     it that ReadVCards alone takes over the same bytes and MergeForeignEvents alone over the
//     events read (records, duplicates, sort, store), timed apart, to show where the time goes.
//   BM_ReaderOnHostileCards: the reader on files shaped to make a careless one quadratic, at
//     growing sizes; the fitted complexity must come out as N.
// The files lie in TMPDIR (default /tmp): point it at a disk, not a tmpfs, for the flush of
// EREIGNIS.DAT to count. EREIGNIS.TMP, which both imports leave for the kernel to write back, is
// flushed outside the timings, so that its write-back does not fall into the next one.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/Paths.h"
#include "base/Transliterate.h"
#include "bench/BenchFakes.h"
#include "exchange/ExchangeCommands.h"
#include "exchange/ForeignImport.h"
#include "exchange/VCardReader.h"
#include "tests/fakes/TempDir.h"

namespace {

using namespace jb;
using Clock = std::chrono::steady_clock;

constexpr int kContacts = 10000;
constexpr int kBirthdays = 8000;

// Given and family names, some with letters beyond ASCII as address books hold them (UTF-8).
constexpr const char* kGiven[] = {"Anna",   "J\xC3\xBCrgen", "Maria", "Luk\xC3\xA1\xC5\xA1",
                                  "Sophie", "Bj\xC3\xB6rn",  "Elena", "Thomas"};
constexpr const char* kFamily[] = {"M\xC3\xBCller", "Schmidt", "Wei\xC3\x9F",
                                   "Nowak",         "Fischer", "Dvo\xC5\x99\xC3\xA1k",
                                   "Becker",        "Hofmann"};

std::string TwoDigits(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

struct Person {
  std::string given;
  std::string family;
  int day;
  int month;
  int year;
};

Person PersonAt(int i) {
  return {std::string(kGiven[i % 8]) + " " + std::to_string(i), kFamily[(i / 8) % 8],
          1 + (i * 7) % 28, 1 + (i * 5) % 12, 1930 + (i * 3) % 90};
}

// A value's bytes as quoted-printable, as Android writes every byte beyond ASCII.
std::string QuotedPrintable(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || c == '=') {
      out += '=';
      out += kHex[byte / 16];
      out += kHex[byte % 16];
    } else {
      out += c;
    }
  }
  return out;
}

// The address book, the cards in turn as Google's export and an Android phone write them.
std::string VCardFile() {
  constexpr std::string_view kQp = ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:";
  std::string file;
  for (int i = 0; i < kContacts; ++i) {
    const Person p = PersonAt(i);
    const std::string n = std::to_string(i);
    const std::string street =
        "Hauptstra\xC3\x9F"
        "e " +
        std::to_string(1 + i % 200);
    if (i % 2 == 0) {
      file += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
      file += "FN:" + p.given + " " + p.family + "\r\n";
      file += "N:" + p.family + ";" + p.given + ";;;\r\n";
      file += "TEL;TYPE=CELL:+49 170 " + std::to_string(1000000 + i) + "\r\n";
      file += "TEL;TYPE=HOME,VOICE:+49 30 " + std::to_string(5000000 + i) + "\r\n";
      file += "EMAIL;TYPE=INTERNET:kontakt" + n + "@example.org\r\n";
      file += "ADR;TYPE=HOME:;;" + street + ";Berlin;;10115;Deutschland\r\n";
    } else {
      file += "BEGIN:VCARD\r\nVERSION:2.1\r\n";
      file += "N" + std::string(kQp) + QuotedPrintable(p.family + ";" + p.given + ";;;") + "\r\n";
      file += "FN" + std::string(kQp) + QuotedPrintable(p.given + " " + p.family) + "\r\n";
      file += "TEL;CELL:0170" + std::to_string(1000000 + i) + "\r\n";
      file += "TEL;HOME:030" + std::to_string(5000000 + i) + "\r\n";
      file += "EMAIL;HOME:kontakt" + n + "@example.org\r\n";
      file += "ADR;HOME" + std::string(kQp) +
              QuotedPrintable(";;" + street + ";Berlin;;10115;Deutschland") + "\r\n";
    }
    if (i < kBirthdays) {
      file += "BDAY:" + std::to_string(p.year) + "-" + TwoDigits(p.month) + "-" + TwoDigits(p.day) +
              "\r\n";
    }
    file += "END:VCARD\r\n";
  }
  return file;
}

// The same birthdays as interchange lines, in Windows-1252 as that format holds them.
std::string TextFile() {
  std::string file;
  for (int i = 0; i < kBirthdays; ++i) {
    const Person p = PersonAt(i);
    file += "\"" + std::to_string(p.day) + "." + std::to_string(p.month) + "." +
            std::to_string(p.year) + "\";\"" + Utf8ToCp1252(p.given + " " + p.family) +
            "\";\"Geburtstag\"\r\n";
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

// Waits until the file an import left unflushed is on disk; outside the timings.
void SettleUnflushed(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0 || ::close(fd) != 0) {
    throw std::runtime_error("cannot flush " + path);
  }
}

// A data directory without EREIGNIS.DAT, made afresh.
std::string FreshDataDir(const test::TempDir& root, const char* name) {
  const std::string dir = root.File(name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  return dir;
}

// Writes back the data directories just removed and made, outside the timings: else the first
// import's flush commits the file system's journal of all of them, and the other's finds it done.
void SettleDirectories(const test::TempDir& root) {
  const int fd = ::open(root.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::syncfs(fd) != 0 || ::close(fd) != 0) {
    throw std::runtime_error("cannot flush " + root.Path());
  }
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

void BM_ContactsAgainstTextImport(benchmark::State& bench) {
  test::TempDir root;
  const std::string vcards = root.File("kontakte.vcf");
  const std::string text = root.File("liste.txt");
  const std::string cards = VCardFile();
  WriteFile(vcards, cards);
  WriteFile(text, TextFile());
  bench::SilentBoxes boxes;
  bench::NoWaitCursor wait;
  double contactsTime = 0;
  double textTime = 0;
  double readerTime = 0;
  double mergeTime = 0;
  for (auto _ : bench) {
    const std::string contactsDir = FreshDataDir(root, "kontakte");
    const std::string textDir = FreshDataDir(root, "text");
    const std::string mergeDir = FreshDataDir(root, "merge");
    SettleDirectories(root);

    const Clock::time_point start = Clock::now();
    std::optional<FileDescriptor> file = OpenImportFile(vcards);
    if (!file || !ImportContacts(contactsDir, std::move(*file), boxes, wait)) {
      bench.SkipWithError("the contacts were not imported");
      return;
    }
    const Clock::time_point contactsDone = Clock::now();
    SettleUnflushed(JoinPath(contactsDir, kEventTempName));

    const Clock::time_point textStart = Clock::now();
    if (!ImportEvents(textDir, text, boxes, wait)) {
      bench.SkipWithError("the text import refused its file");
      return;
    }
    const Clock::time_point textDone = Clock::now();
    SettleUnflushed(JoinPath(textDir, kEventTempName));

    if (test::TempDir::ReadFile(JoinPath(contactsDir, kEventFileName)) !=
        test::TempDir::ReadFile(JoinPath(textDir, kEventFileName))) {
      bench.SkipWithError("the two imports stored different events");
      return;
    }
    const Clock::time_point readerStart = Clock::now();
    const ForeignFile read = ReadVCards(cards);
    readerTime += Seconds(readerStart, Clock::now());
    const Clock::time_point mergeStart = Clock::now();
    benchmark::DoNotOptimize(MergeForeignEvents(mergeDir, read).birthdays);
    mergeTime += Seconds(mergeStart, Clock::now());
    SettleUnflushed(JoinPath(mergeDir, kEventTempName));

    bench.SetIterationTime(Seconds(start, contactsDone));
    contactsTime += Seconds(start, contactsDone);
    textTime += Seconds(textStart, textDone);
  }
  const auto n = static_cast<double>(bench.iterations());
  bench.counters["contacts_ms"] = contactsTime / n * 1e3;
  bench.counters["text_ms"] = textTime / n * 1e3;
  bench.counters["reader_ms"] = readerTime / n * 1e3;
  bench.counters["merge_ms"] = mergeTime / n * 1e3;
  bench.counters["ratio"] = contactsTime / textTime;
  bench.SetItemsProcessed(bench.iterations() * kContacts);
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
