// Following an address book of 10,000 cards (a birthday each, an anniversary on every fourth).
//   BM_UnchangedFolderCheck: a check of a vCard folder whose files did not change since the last
//     one, against listing the folder and asking each file's status alone, side by side in each
//     iteration; goal: ratio (the check's time over the listing's) at most 3, as such a check
//     reads no file.
//   BM_ContactsSettingsRoundTrip: KONTAKTE.INI of those cards written to text and read back, as
//     each check does (bytes_per_second of the text).
//   BM_ContactsFileBytes: KONTAKTE.DAT's bytes made from the cards, sorted and each record once.
// The folder lies in TMPDIR (default /tmp).

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "subscription/ContactsSettings.h"
#include "subscription/ContactsStore.h"
#include "subscription/VdirFolder.h"
#include "tests/fakes/TempDir.h"

namespace {

using namespace jb;
using Clock = std::chrono::steady_clock;

constexpr int kCards = 10000;

std::string TwoDigits(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

std::string VCardOf(int i) {
  std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:urn:uuid:card-" + std::to_string(i) +
                     "\r\nFN:Kontakt M\xC3\xBCller " + std::to_string(i) +
                     "\r\nTEL;TYPE=CELL:+49 170 " + std::to_string(1000000 + i) +
                     "\r\nBDAY:" + std::to_string(1930 + i % 90) + "-" + TwoDigits(1 + i % 12) +
                     "-" + TwoDigits(1 + i % 28) + "\r\n";
  if (i % 4 == 0) {
    card += "ANNIVERSARY:" + std::to_string(1960 + i % 60) + "-" + TwoDigits(1 + (i * 5) % 12) +
            "-" + TwoDigits(1 + (i * 3) % 28) + "\r\n";
  }
  return card + "END:VCARD\r\n";
}

std::vector<SubscribedCard> Cards() {
  std::vector<SubscribedCard> cards;
  for (int i = 0; i < kCards; ++i) {
    cards.push_back(CardFromVCard("/dav/card-" + std::to_string(i) + ".vcf",
                                  "\"" + std::to_string(i) + "\"", VCardOf(i)));
  }
  return cards;
}

// The listing alone: every entry's name, and the status of each .vcf file.
std::size_t ListAndStat(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    throw std::runtime_error("cannot list " + folder);
  }
  std::size_t files = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat info {};
    if (name.ends_with(".vcf") && ::stat(JoinPath(folder, name).c_str(), &info) == 0) {
      ++files;
    }
  }
  ::closedir(dir);
  return files;
}

void BM_UnchangedFolderCheck(benchmark::State& state) {
  const test::TempDir dir;
  for (int i = 0; i < kCards; ++i) {
    dir.Write("card-" + std::to_string(i) + ".vcf", VCardOf(i));
  }
  ContactsSettings settings;
  settings.address = dir.Path();
  VdirResult first = CheckVdir(dir.Path(), settings);
  if (!first.ok) {
    throw std::runtime_error("the first check failed");
  }
  ApplyCardChanges(settings, first.changes);
  double checkSeconds = 0;
  double listSeconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const VdirResult result = CheckVdir(dir.Path(), settings);
    const auto checked = Clock::now();
    const std::size_t files = ListAndStat(dir.Path());
    const auto listed = Clock::now();
    if (!result.ok || result.read != 0 || result.changes.cards.size() != files) {
      state.SkipWithError("the unchanged check read a file or lost a card");
      break;
    }
    checkSeconds += std::chrono::duration<double>(checked - start).count();
    listSeconds += std::chrono::duration<double>(listed - checked).count();
    state.SetIterationTime(std::chrono::duration<double>(checked - start).count());
  }
  state.counters["check_ms"] = checkSeconds * 1000 / static_cast<double>(state.iterations());
  state.counters["list_ms"] = listSeconds * 1000 / static_cast<double>(state.iterations());
  state.counters["ratio"] = checkSeconds / listSeconds;
}
BENCHMARK(BM_UnchangedFolderCheck)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ContactsSettingsRoundTrip(benchmark::State& state) {
  ContactsSettings settings;
  settings.address = "https://cloud.example.org";
  settings.syncToken = "http://sabre.io/ns/sync/4711";
  settings.cards = Cards();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = ContactsSettingsText(settings);
    const std::optional<ContactsSettings> read = ParseContactsSettings(text);
    if (!read || read->cards.size() != settings.cards.size()) {
      state.SkipWithError("KONTAKTE.INI did not read back");
      break;
    }
    bytes += text.size();
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ContactsSettingsRoundTrip)->Unit(benchmark::kMillisecond);

void BM_ContactsFileBytes(benchmark::State& state) {
  const std::vector<SubscribedCard> cards = Cards();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ContactsFileBytes(cards));
  }
}
BENCHMARK(BM_ContactsFileBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
