#include "exchange/ForeignImport.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Cp1252.h"
#include "base/FileBound.h"
#include "base/FileIo.h"
#include "base/IoError.h"
#include "base/Platform.h"
#include "base/SysCalls.h"
#include "base/Transliterate.h"
#include "base/WaitScope.h"
#include "calendar/EventSort.h"
#include "exchange/EventList.h"
#include "exchange/ExchangeCommands.h"
#include "exchange/VCardReader.h"

namespace jb {

namespace {

// The years the date columns can hold so that the announcement reads them as a year.
constexpr int kFirstYear = 1;
constexpr int kLastYear = 2999;

bool IsCalendarDay(int month, int day) {
  constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1];
}

void PutDigits(char* out, std::size_t width, int value) {
  for (std::size_t i = width; i > 0; --i) {
    out[i - 1] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// Whether text holds more than blanks from at on.
bool HoldsMoreThanBlanks(std::string_view text, std::size_t at) {
  return at < text.size() && text.find_first_not_of(' ', at) != std::string_view::npos;
}

bool IsPrintableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Most names of an address book beyond ASCII hold only letters of Latin-1 (U+00A0 to U+00FF, the
// lead bytes C2 and C3 of UTF-8), which are the code page's own bytes and no control characters:
// such a text goes into field (blank already) here, without the string Utf8ToCp1252 allocates.
// Whether something beyond the columns was cut; nothing for any other text, field then unfinished.
template <std::size_t N>
std::optional<bool> PutLatin1Text(std::array<char, N>& field, std::string_view utf8) {
  std::size_t size = 0;
  bool cut = false;
  for (std::size_t at = 0; at < utf8.size(); ++at) {
    auto byte = static_cast<std::uint8_t>(utf8[at]);
    if (byte >= 0x80) {
      const std::uint8_t next = at + 1 < utf8.size() ? static_cast<std::uint8_t>(utf8[at + 1]) : 0;
      if (byte == 0xC2 && next >= 0xA0 && next <= 0xBF) {
        byte = next;
      } else if (byte == 0xC3 && next >= 0x80 && next <= 0xBF) {
        byte = static_cast<std::uint8_t>(next + 0x40);
      } else {
        return std::nullopt;  // a combining mark, another script, ill-formed bytes, C1 controls
      }
      ++at;
    } else if (byte < 0x20 || byte == 0x7F) {
      return std::nullopt;
    }
    if (size < N) {
      field[size] = static_cast<char>(byte);
    } else {
      cut = cut || byte != ' ';
    }
    ++size;
  }
  return cut;
}

// utf8 in Windows-1252 in the columns of field, blank-padded; control characters, which would
// break the file's lines or act on a screen, as blanks. True when something was cut.
template <std::size_t N>
bool PutText(std::array<char, N>& field, std::string_view utf8, bool& changed) {
  field.fill(' ');
  if (IsPrintableAscii(utf8)) {  // most texts: the same bytes, and nothing to allocate
    changed = false;
    std::memcpy(field.data(), utf8.data(), std::min(N, utf8.size()));
    return HoldsMoreThanBlanks(utf8, N);
  }
  if (const std::optional<bool> cut = PutLatin1Text(field, utf8)) {
    changed = false;
    return *cut;
  }
  std::string text = Utf8ToCp1252(utf8, changed);
  for (char& c : text) {
    // Only bytes below the blank, DEL and the row of 0x80 can stand for a control character: the
    // letters, most of a name, are not even looked up.
    const auto byte = static_cast<std::uint8_t>(c);
    if ((byte < 0x20 || (byte >= 0x7F && byte <= 0x9F)) &&
        IsControlCharacter(Cp1252ToUnicode(byte))) {
      c = ' ';
    }
  }
  std::memcpy(field.data(), text.data(), std::min(N, text.size()));
  return HoldsMoreThanBlanks(text, N);
}

// The bytes that end a line where EREIGNIS.DAT is read: in a record they would split it in two.
bool EndsALine(char c) {
  return c == '\r' || c == '\n' || c == 26;
}

// What makes two records the same event: the date columns (1-10), the event text (12-43) and the
// name (45-80), not the blanks between them nor the line end.
struct EventKey {
  static constexpr std::size_t kDateColumns = offsetof(TEventRecord, Gap3);
  static constexpr std::size_t kOccasionAt = offsetof(TEventRecord, Occasion);
  static constexpr std::size_t kNameAt = offsetof(TEventRecord, Name);
  static constexpr std::size_t kNameEnd = kNameAt + sizeof(TEventRecord::Name);

  // Eight bytes at a time, the last word of each part overlapping the one before where the part
  // is not a multiple of eight: every key byte counts, and a blank between the parts never does.
  static std::size_t Hash(const char* record) {
    std::uint64_t h = 0;
    const auto mix = [&h, record](std::size_t at) {
      std::uint64_t word;
      std::memcpy(&word, record + at, sizeof word);
      h = std::rotl((h ^ word) * 0x9E3779B97F4A7C15, 29);
    };
    mix(0);
    mix(kDateColumns - 8);
    for (std::size_t at = kOccasionAt; at < kNameAt - 1; at += 8) {
      mix(at);
    }
    for (std::size_t at = kNameAt; at + 8 <= kNameEnd; at += 8) {
      mix(at);
    }
    mix(kNameEnd - 8);
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
  static bool Equal(const char* a, const char* b) {
    return std::memcmp(a, b, kDateColumns) == 0 &&
           std::memcmp(a + kOccasionAt, b + kOccasionAt, sizeof(TEventRecord::Occasion)) == 0 &&
           std::memcmp(a + kNameAt, b + kNameAt, sizeof(TEventRecord::Name)) == 0;
  }
};
static_assert(EventKey::kDateColumns >= 8 && sizeof(TEventRecord::Occasion) % 8 == 0 &&
              sizeof(TEventRecord::Name) >= 8);

// The new records, each once, by their index in one buffer of records: found by the key of a
// record of the buffer, or of any other record. The indices lie in a table probed in turn from
// the key's hash, kept at most half full: a node of a standard set per record would cost an
// allocation each, more than the rest of the import of a record.
class FreshRecords {
 public:
  explicit FreshRecords(std::size_t room) {
    bytes_.reserve(room * kEventRecordSize);
    slots_.assign(SlotsFor(room), kFree);
  }

  // Adds record; false when one with its key is there already.
  bool Add(const TEventRecord& record) {
    const std::size_t index = Count();
    bytes_.append(EventRecordBytes(record));
    std::size_t& slot = SlotOf(At(index));
    if (slot != kFree) {
      bytes_.resize(index * kEventRecordSize);
      return false;
    }
    slot = index;
    if (2 * Count() > slots_.size()) {
      Rehash();
    }
    return true;
  }
  std::size_t Count() const { return bytes_.size() / kEventRecordSize; }
  const char* At(std::size_t index) const { return bytes_.data() + index * kEventRecordSize; }
  // The index of the fresh record with the key of record, or nothing.
  std::optional<std::size_t> Find(const char* record) {
    const std::size_t slot = SlotOf(record);
    return slot == kFree ? std::nullopt : std::optional<std::size_t>(slot);
  }

 private:
  static constexpr std::size_t kFree = static_cast<std::size_t>(-1);

  static std::size_t SlotsFor(std::size_t records) { return std::bit_ceil(2 * records + 16); }

  // The slot that holds the index of the record with record's key, or the free one where it goes.
  std::size_t& SlotOf(const char* record) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = EventKey::Hash(record) & mask;; at = (at + 1) & mask) {
      std::size_t& slot = slots_[at];
      if (slot == kFree || EventKey::Equal(At(slot), record)) {
        return slot;
      }
    }
  }

  // Only where more records come than the room asked for.
  void Rehash() {
    slots_.assign(SlotsFor(Count()), kFree);
    for (std::size_t index = 0; index < Count(); ++index) {
      SlotOf(At(index)) = index;
    }
  }

  std::string bytes_;
  std::vector<std::size_t> slots_;
};

// What is known of a fresh record beyond its bytes.
struct FreshNote {
  ForeignKind kind;
  bool nameChanged;
  std::size_t textsCut;
  bool there = false;  // EREIGNIS.DAT holds it already
};

void CountStored(ForeignImportReport& report, const FreshNote& note) {
  switch (note.kind) {
    case ForeignKind::Birthday:
      ++report.birthdays;
      break;
    case ForeignKind::Anniversary:
      ++report.anniversaries;
      break;
    case ForeignKind::Deathday:
      ++report.deathdays;
      break;
    case ForeignKind::Other:
      ++report.others;
      break;
  }
  report.namesChanged += note.nameChanged ? 1 : 0;
  report.textsCut += note.textsCut;
}

// "1 Kontakt" or "40 Kontakte", by the count.
std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
  std::string text = std::to_string(count);
  text += ' ';
  text.append(count == 1 ? one : many);
  return text;
}

// "A", "A und B", "A, B und C".
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      text += i + 1 == items.size() ? " und " : ", ";
    }
    text += items[i];
  }
  return text;
}

// The words for the cards or calendar entries an import read.
struct SourceWords {
  std::string_view one;           // "Kontakt"
  std::string_view many;          // "Kontakte"
  std::string_view manyFrom;      // "Kontakten", after "aus"
  std::string_view nothingFound;  // the sentence for a file without a single date
};

SourceWords WordsFor(ForeignSource source) {
  if (source == ForeignSource::Contacts) {
    return {"Kontakt", "Kontakte", "Kontakten", {}};
  }
  return {"Kalendereintrag", "Kalendereintr\xE4ge", "Kalendereintr\xE4gen",
          "Der Kalender enth\xE4lt kein j\xE4hrliches Ereignis"};
}

std::string NoDatesInContacts(std::size_t sources) {
  constexpr std::string_view kNoDates = " steht kein Geburtstag, Hochzeitstag oder Todestag";
  std::string text = sources == 0   ? "In der Datei"
                     : sources == 1 ? "Im Kontakt"
                                    : "In den " + std::to_string(sources) + " Kontakten";
  text.append(kNoDates);
  return text;
}

// What was left out of the file, and why, for the closing box.
std::vector<std::string> SkippedParts(const ForeignFile& file, const ForeignImportReport& report,
                                      const SourceWords& words) {
  std::vector<std::string> parts;
  if (file.unreadable > 0) {
    std::string part = Counted(file.unreadable, words.one, words.many);
    const std::string line = std::to_string(file.firstUnreadableLine);
    if (file.unreadable == 1) {
      if (file.firstUnreadableLine > 0) {
        part += " ab Zeile " + line;
      }
      part += " war nicht lesbar";
    } else {
      part += " waren nicht lesbar";
      if (file.firstUnreadableLine > 0) {
        part += ", der erste ab Zeile " + line;
      }
    }
    parts.push_back(part);
  }
  if (file.textDates > 0) {
    parts.push_back(Counted(file.textDates, "Datum", "Daten") + " ohne festen Tag \xFC" +
                    "bersprungen");
  }
  if (file.notYearly > 0) {
    parts.push_back(file.notYearly == 1 ? "1 Termin wiederholt sich nicht j\xE4hrlich"
                                        : std::to_string(file.notYearly) +
                                              " Termine wiederholen sich nicht j\xE4hrlich");
  }
  if (report.badDates > 0) {
    parts.push_back(Counted(report.badDates, "Ereignis", "Ereignisse") +
                    " mit einem Tag, den es nicht gibt, \xFC" + "bersprungen");
  }
  return parts;
}

}  // namespace

std::string_view ForeignImportCaption(ForeignSource source) {
  return source == ForeignSource::Contacts ? kContactsImportCaption : kCalendarImportCaption;
}

std::string ReadForeignFile(const FileDescriptor& file) {
  struct stat info;
  if (::fstat(file.Get(), &info) != 0) {
    ThrowIoError(errno, IoCode::ReadError, io_place::kExchangeRead);
  }
  RequireWithinFileBound(static_cast<std::int64_t>(info.st_size), kImportFileSubject);
  // Read to its end, not to the size it had, as it may grow meanwhile; but never beyond the bound.
  constexpr auto kMost = static_cast<std::size_t>(kMaxFileBytes);
  std::string bytes;
  std::size_t want = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)) + 1;
  for (;;) {
    const std::size_t done = bytes.size();
    want = std::min(want, kMost + 1 - done);
    bytes.resize(done + want);
    const ssize_t got = ReadFully(file.Get(), bytes.data() + done, want, static_cast<off_t>(done));
    if (got < 0) {
      ThrowIoError(errno, IoCode::ReadError, io_place::kExchangeRead);
    }
    bytes.resize(done + static_cast<std::size_t>(got));
    if (bytes.size() > kMost) {
      throw FileTooLarge(std::string(kImportFileSubject), static_cast<std::int64_t>(bytes.size()));
    }
    if (static_cast<std::size_t>(got) < want) {
      return bytes;
    }
    want = std::max<std::size_t>(64 * 1024, bytes.size());
  }
}

std::optional<ForeignRecord> ForeignEventRecord(const ForeignEvent& event) {
  ForeignRecord out;
  if (event.record) {
    char* const columns = reinterpret_cast<char*>(&out.record);
    std::memcpy(columns, event.record->data(), kEventLineWidth);
    // Such a byte would make two lines of the record, and shift every record after it.
    std::replace_if(columns, columns + kEventLineWidth, EndsALine, ' ');
    out.record.LineEnd = {'\r', '\n'};
    return out;
  }
  if (!IsCalendarDay(event.month, event.day)) {
    return std::nullopt;
  }
  out.record = BlankEventRecord();
  PutDigits(out.record.MonthDigits.data(), 2, event.month);
  PutDigits(out.record.DayDigits.data(), 2, event.day);
  if (event.year >= kFirstYear && event.year <= kLastYear) {
    PutDigits(out.record.YearDigits.data(), 4, event.year);
  }
  bool occasionChanged = false;
  out.textsCut += PutText(out.record.Occasion, event.occasion, occasionChanged) ? 1 : 0;
  out.textsCut += PutText(out.record.Name, event.name, out.nameChanged) ? 1 : 0;
  return out;
}

ForeignImportReport MergeForeignEvents(std::string_view workDir, const ForeignFile& file) {
  ForeignImportReport report;
  FreshRecords fresh(file.events.size());
  std::vector<FreshNote> notes;
  notes.reserve(file.events.size());
  for (const ForeignEvent& event : file.events) {
    const std::optional<ForeignRecord> record = ForeignEventRecord(event);
    if (!record) {
      ++report.badDates;
    } else if (!fresh.Add(record->record)) {
      ++report.alreadyThere;
    } else {
      notes.push_back({event.kind, record->nameChanged, record->textsCut});
    }
  }
  if (notes.empty()) {
    return report;  // EREIGNIS.DAT is not even read
  }
  std::string records = ReadEventList(workDir, notes.size());
  for (std::size_t at = 0; at + kEventRecordSize <= records.size(); at += kEventRecordSize) {
    if (const std::optional<std::size_t> index = fresh.Find(records.data() + at)) {
      notes[*index].there = true;
    }
  }
  bool anyNew = false;
  for (std::size_t index = 0; index < notes.size(); ++index) {
    if (notes[index].there) {
      ++report.alreadyThere;
    } else {
      records.append(fresh.At(index), kEventRecordSize);
      CountStored(report, notes[index]);
      anyNew = true;
    }
  }
  if (!anyNew) {
    return report;  // EREIGNIS.DAT stays as it is, not even rewritten
  }
  StoreSortedEventBuffer(workDir, records);
  return report;
}

std::string ForeignImportSummary(const ForeignFile& file, const ForeignImportReport& report,
                                 ForeignSource source) {
  const SourceWords words = WordsFor(source);
  const std::string from = file.sources == 0
                               ? std::string()
                               : " aus " + Counted(file.sources, words.one, words.manyFrom);
  std::vector<std::string> stored;
  if (report.birthdays > 0) {
    stored.push_back(Counted(report.birthdays, "Geburtstag", "Geburtstage"));
  }
  if (report.anniversaries > 0) {
    stored.push_back(Counted(report.anniversaries, "Hochzeitstag", "Hochzeitstage"));
  }
  if (report.deathdays > 0) {
    stored.push_back(Counted(report.deathdays, "Todestag", "Todestage"));
  }
  if (report.others > 0) {
    stored.push_back(stored.empty()
                         ? Counted(report.others, "Ereignis", "Ereignisse")
                         : Counted(report.others, "weiteres Ereignis", "weitere Ereignisse"));
  }
  const std::vector<std::string> skipped = SkippedParts(file, report, words);

  std::vector<std::string> parts;
  if (!stored.empty()) {
    parts.push_back(Listed(stored) + from + " \xFC" + "bernommen");
  } else if (file.events.empty() && skipped.empty()) {
    return (source == ForeignSource::Contacts ? NoDatesInContacts(file.sources)
                                              : std::string(words.nothingFound)) +
           ".";
  } else {
    parts.push_back("Keine neuen Ereignisse" + from);
  }
  if (report.alreadyThere > 0) {
    parts.push_back(report.alreadyThere == 1
                        ? std::string("1 war schon da")
                        : std::to_string(report.alreadyThere) + " waren schon da");
  }
  if (report.namesChanged > 0) {
    parts.push_back(Counted(report.namesChanged, "Name", "Namen") + " angepasst");
  }
  if (report.textsCut > 0) {
    parts.push_back(Counted(report.textsCut, "zu langer Text", "zu lange Texte") + " gek\xFCrzt");
  }
  parts.insert(parts.end(), skipped.begin(), skipped.end());
  std::string text;
  for (const std::string& part : parts) {
    text += text.empty() ? "" : "; ";
    text += part;
  }
  return text + ".";
}

bool ImportForeignFile(std::string_view workDir, const ForeignFile& file, ForeignSource source,
                       MessageBoxService& boxes, WaitCursor& wait) {
  const std::string_view caption = ForeignImportCaption(source);
  if (!file.recognised) {
    boxes.Beep(BeepKind::Exclamation);
    boxes.Show(BoxOwner::MainWindow,
               source == ForeignSource::Contacts ? kNoContactsText : kNoCalendarText, caption,
               BoxButtons::Ok);
    return false;
  }
  ForeignImportReport report;
  {
    WaitScope waiting(wait);
    report = MergeForeignEvents(workDir, file);
  }
  // The platform knows no beep of its own for a box that only informs; the question's is the one
  // that warns of nothing.
  boxes.Beep(BeepKind::Question);
  boxes.Show(BoxOwner::MainWindow, ForeignImportSummary(file, report, source), caption,
             BoxButtons::Ok);
  return true;
}

bool ImportContacts(std::string_view workDir, FileDescriptor file, MessageBoxService& boxes,
                    WaitCursor& wait) {
  ForeignFile cards;
  {
    WaitScope waiting(wait);
    const std::string bytes = ReadForeignFile(file);
    if (sys::Close(file.Release()) != 0) {
      ThrowIoError(errno, IoCode::ReadError, io_place::kExchangeClose);
    }
    cards = ReadVCards(bytes);
  }
  return ImportForeignFile(workDir, cards, ForeignSource::Contacts, boxes, wait);
}

}  // namespace jb
