/*
 * Turns vCards into fixed-width calendar lines and, for the export, finds the card behind each
 * line again. CardFromVCard makes the cards, ApplyCardChanges merges a check's answer into the
 * caller's settings, and StoreCheckResult then writes both files from those settings, so the merge
 * has to come first. SubscribedEvents goes the other way: it reads KONTAKTE.DAT and matches each
 * line to a card in KONTAKTE.INI by its 80 columns. That match is byte for byte, so both files
 * must hold the columns unaltered.
 */
#include "subscription/ContactsStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/FileReplace.h"
#include "base/Paths.h"
#include "calendar/EventSort.h"
#include "exchange/ForeignImport.h"
#include "exchange/VCardReader.h"
#include "subscription/WholeFile.h"

namespace jb {

namespace {

constexpr ReplacePlaces kContactsPlaces{io_place::kContactsCreate, io_place::kContactsWrite,
                                        io_place::kContactsMode,   io_place::kContactsFlush,
                                        io_place::kContactsClose,  io_place::kContactsReplace};

constexpr std::string_view kBirthdayText = "Geburtstag";
// Part of every exported UID: with another suffix, a calendar that already imported these events
// would take them for new ones.
constexpr std::string_view kUidDomain = "@kontakte.jahresbote";

// A record's columns are the bytes of a TEventRecord, so the member's offset is also its column in
// the line.
constexpr std::size_t kOccasionAt = offsetof(TEventRecord, Occasion);
constexpr std::size_t kOccasionWidth = sizeof(TEventRecord::Occasion);

// The event text of a record's columns, without the blanks around it.
std::string_view EventText(std::string_view columns) {
  // The result is a view into columns, whose buffer must outlive it; a text of blanks alone gives
  // an empty view.
  std::string_view text = columns.substr(kOccasionAt, kOccasionWidth);
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  return text;
}

std::string_view Columns(const std::array<char, kEventLineWidth>& record) {
  return {record.data(), record.size()};
}

std::string HexUid(std::uint64_t hash) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string uid(16, '0');
  // Fills from the last digit backwards, lowest four bits first, so that leading zeros stay and
  // the length is always 16: 0xAB gives "00000000000000ab".
  for (std::size_t i = 16; i-- > 0; hash >>= 4) {
    uid[i] = kDigits[hash & 0xF];
  }
  return uid;
}

}  // namespace

SubscribedCard CardFromVCard(std::string href, std::string etag, std::string_view vcard) {
  SubscribedCard card;
  card.href = std::move(href);
  card.etag = std::move(etag);
  const ForeignFile file = ReadVCards(vcard);
  card.records.reserve(file.events.size());
  for (const ForeignEvent& event : file.events) {
    // Taken before the conversion below, so an event that yields no record can still give the card
    // its UID.
    if (card.uid.empty()) {
      card.uid = event.uid;
    }
    if (const std::optional<ForeignRecord> record = ForeignEventRecord(event)) {
      std::array<char, kEventLineWidth>& columns = card.records.emplace_back();
      std::memcpy(columns.data(), &record->record, kEventLineWidth);
    }
  }
  return card;
}

void ApplyCardChanges(ContactsSettings& settings, CardChanges changes) {
  // The token is replaced in both cases, also by an empty one, which makes the next check a full
  // listing.
  settings.syncToken = std::move(changes.syncToken);
  if (changes.full) {
    settings.cards = std::move(changes.cards);
    return;
  }
  std::unordered_set<std::string> removed(changes.removed.begin(), changes.removed.end());
  // A card both removed and changed in one answer came back after it went: the change holds.
  for (const SubscribedCard& card : changes.cards) {
    removed.erase(card.href);
  }
  std::erase_if(settings.cards,
                [&](const SubscribedCard& card) { return removed.contains(card.href); });
  // Built only after the erasing above, which shifts the indexes of the cards behind a removed
  // one.
  std::unordered_map<std::string, std::size_t> places;
  for (std::size_t i = 0; i < settings.cards.size(); ++i) {
    places.emplace(settings.cards[i].href, i);
  }
  for (SubscribedCard& card : changes.cards) {
    if (const auto place = places.find(card.href); place != places.end()) {
      settings.cards[place->second] = std::move(card);
    } else {
      // Entered before the card is moved from, while size() is still the index it is about to get;
      // a second card of the same href in this answer then replaces it instead of being appended
      // twice.
      places.emplace(card.href, settings.cards.size());
      settings.cards.push_back(std::move(card));
    }
  }
}

std::string ContactsFileBytes(const std::vector<SubscribedCard>& cards) {
  std::size_t count = 0;
  for (const SubscribedCard& card : cards) {
    count += card.records.size();
  }
  std::string bytes;
  // An upper bound, as duplicates are left out below.
  bytes.reserve(count * kEventRecordSize);
  // Views into the cards, which stay where they are while this runs.
  std::unordered_set<std::string_view> seen;
  seen.reserve(count);
  for (const SubscribedCard& card : cards) {
    for (const auto& record : card.records) {
      // Compares all 80 columns across all cards: two contacts whose records are identical give
      // one line, and the first card's place decides its order before sorting.
      if (seen.insert(Columns(record)).second) {
        bytes.append(record.data(), record.size());
        bytes += "\r\n";
      }
    }
  }
  SortEventBytesInPlace(bytes);
  return bytes;
}

bool StoreContactsFile(std::string_view workDir, const std::vector<SubscribedCard>& cards) {
  const std::string path = JoinPath(workDir, kContactsFileName);
  const std::string bytes = ContactsFileBytes(cards);
  // An unreadable file, or one beyond the bound, is one to replace as well.
  if (const std::optional<std::string> old = ReadWholeFile(path); old && *old == bytes) {
    return false;
  }
  // Throws on failure, so true is returned only once the new file is in place.
  ReplaceFileWhole(path, bytes, kContactsPlaces);
  return true;
}

bool StoreCheckResult(std::string_view workDir, ContactsSettings& settings, std::int64_t now) {
  const bool changed = StoreContactsFile(workDir, settings.cards);
  // Written from a copy, so that settings stays as KONTAKTE.INI is where the write fails.
  ContactsSettings checked = settings;
  checked.lastCheck = now;
  checked.lastError.clear();
  checked.passwordRejected = false;  // the server took it
  WriteContactsSettings(workDir, checked);
  // Reached only when neither write threw; until then the caller's settings are untouched.
  settings = std::move(checked);
  return changed;
}

ContactsCount CountContacts(const std::vector<SubscribedCard>& cards) {
  ContactsCount count;
  count.contacts = cards.size();
  for (const SubscribedCard& card : cards) {
    // Counts records before duplicates are dropped, so the sum can exceed the number of lines in
    // KONTAKTE.DAT: one record given by two cards counts twice here.
    count.events += card.records.size();
    for (const auto& record : card.records) {
      count.birthdays += EventText(Columns(record)) == kBirthdayText ? 1 : 0;
    }
  }
  return count;
}

std::string ContactsCountText(const ContactsCount& count) {
  std::string text =
      std::to_string(count.birthdays) + (count.birthdays == 1 ? " Geburtstag" : " Geburtstage") +
      " aus " + std::to_string(count.contacts) + (count.contacts == 1 ? " Kontakt" : " Kontakten");
  // The comparison keeps the unsigned subtraction from wrapping should a caller pass more
  // birthdays than events. With 48 events and 43 birthdays, 5 others remain.
  const std::size_t others = count.events > count.birthdays ? count.events - count.birthdays : 0;
  if (others > 0) {
    text += ", dazu " + std::to_string(others) +
            (others == 1 ? " weiteres Ereignis" : " weitere Ereignisse");
  }
  return text;
}

std::vector<SubscribedEvent> SubscribedEvents(std::string_view workDir, std::int64_t& mtime) {
  // Set first, so that the early return below leaves 0 and not the caller's old value.
  mtime = 0;
  struct stat info {};
  const std::optional<std::string> bytes =
      ReadWholeFile(JoinPath(workDir, kContactsFileName), &info);
  if (!bytes) {
    return {};
  }
  mtime = info.st_mtim.tv_sec;
  // The card of each record: the first that gives it, as KONTAKTE.DAT keeps the first.
  const std::optional<ContactsSettings> settings = ReadContactsSettings(workDir);
  // Keys and pointers both refer into settings, which therefore has to live, unchanged, as long as
  // this map is used.
  std::unordered_map<std::string_view, const SubscribedCard*> cardOf;
  if (settings) {
    for (const SubscribedCard& card : settings->cards) {
      for (const auto& record : card.records) {
        cardOf.emplace(Columns(record), &card);
      }
    }
  }
  std::vector<SubscribedEvent> events;
  events.reserve(bytes->size() / kEventRecordSize);
  // One card may give one event text twice (two days both labelled "Jahrestag"): the later ones
  // count on, so that no two events of a calendar share a UID.
  std::unordered_map<std::string, int> uses;
  // A tail shorter than a whole record is ignored: 200 bytes give the records at 0 and 82, and the
  // last 36 bytes are dropped.
  for (std::size_t at = 0; at + kEventRecordSize <= bytes->size(); at += kEventRecordSize) {
    const std::string_view columns = std::string_view(*bytes).substr(at, kEventLineWidth);
    SubscribedEvent& event = events.emplace_back();
    std::memcpy(event.record.data(), columns.data(), kEventLineWidth);
    std::uint64_t hash = 0;
    if (const auto found = cardOf.find(columns); found != cardOf.end()) {
      const SubscribedCard& card = *found->second;
      // Hashes the card's identity and the event text but not the date, so a corrected birthday
      // keeps its UID and updates the event in a calendar that imported it. The href stands in
      // where the card has no UID.
      std::string source = card.uid.empty() ? card.href : card.uid;
      // Keeps the two parts apart, so that "ab" with "c" and "a" with "bc" do not hash alike.
      source += '\x1f';
      source += EventText(columns);
      hash = Fnv1a64(source);
    } else {
      // With no card to name, the whole line is the identity, so here a changed date does give a
      // new UID.
      hash = Fnv1a64(columns);
    }
    std::string uid = HexUid(hash);
    // Counted on the bare hash, before any suffix, and in the file's order: the first event keeps
    // the plain hash, the second gets "-2".
    const int n = ++uses[uid];
    if (n > 1) {
      uid += '-' + std::to_string(n);
    }
    event.uid = uid + std::string(kUidDomain);
  }
  return events;
}

}  // namespace jb
