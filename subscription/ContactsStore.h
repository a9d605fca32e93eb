#pragma once
// The subscribed events: cards read into records (the vCard import's reader and conversion), a
// check's result applied to the cards kept in KONTAKTE.INI, and KONTAKTE.DAT built from them,
// sorted as EREIGNIS.DAT is and replaced whole only where its bytes change.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/CalendarPlan.h"
#include "subscription/ContactsSettings.h"

namespace jb {

// The card at href with ETag etag, from its vCard text (one card; a file of several gives all
// their events, with the UID of the first card that gives one): its events' records as
// ForeignEventRecord makes them
// (texts outside Windows-1252 transliterated, control characters blanked, dates no calendar has
// left out).
SubscribedCard CardFromVCard(std::string href, std::string etag, std::string_view vcard);

// What one check brought: either the whole address book (full), or the changes since syncToken.
struct CardChanges {
  bool full = false;                  // cards is every card; those not in it are gone
  std::vector<SubscribedCard> cards;  // new or changed cards (all of them where full)
  std::vector<std::string> removed;   // hrefs gone from the address book (not where full)
  std::string syncToken;              // the new token; empty: the server gives none
};

// The cards of settings after changes: a changed card replaces the one of its href in place, a new
// one is appended, a removed one dropped; where full, the cards are exactly changes.cards.
void ApplyCardChanges(ContactsSettings& settings, CardChanges changes);

// KONTAKTE.DAT's bytes for cards: every record of every card, as 82-byte lines, sorted as
// SortEventFile sorts (stable, so that cards keep their order within a day), each identical record
// once.
std::string ContactsFileBytes(const std::vector<SubscribedCard>& cards);

// Replaces workDir's KONTAKTE.DAT with ContactsFileBytes(cards) where its bytes differ (a missing
// file differs), flushed to disk; true where it wrote. Throws IoError at the kContacts* places;
// the old file is then as it was.
bool StoreContactsFile(std::string_view workDir, const std::vector<SubscribedCard>& cards);

// The end of a successful check: KONTAKTE.DAT first, then KONTAKTE.INI with lastCheck = now, no
// error and the password no longer marked refused (the server took it), so that a failure between
// the two leaves a file the next check fetches again rather than a token that claims changes
// KONTAKTE.DAT never got. True where KONTAKTE.DAT changed. Throws IoError as the two writes do;
// settings is then as it was.
bool StoreCheckResult(std::string_view workDir, ContactsSettings& settings, std::int64_t now);

// What came in, by count.
struct ContactsCount {
  std::size_t contacts = 0;   // cards
  std::size_t birthdays = 0;  // records whose event text is "Geburtstag"
  std::size_t events = 0;     // all records
};
ContactsCount CountContacts(const std::vector<SubscribedCard>& cards);

// The box of a check started by hand that succeeded, in UTF-8: "43 Geburtstage aus 120 Kontakten"
// (with "1 Geburtstag", "1 Kontakt" in the singular), followed by the other events where there
// are any (", dazu 5 weitere Ereignisse").
std::string ContactsCountText(const ContactsCount& count);

// workDir's subscribed events for the calendar export: KONTAKTE.DAT's records in its order, each
// with the UID of the card KONTAKTE.INI gives for it (a record of no card there gets one from its
// columns; where one card gives one event text twice, the later ones add "-2", "-3", ... to the
// hash, so that no two share a UID); nothing where there is no KONTAKTE.DAT or it cannot be read.
// The mtime of KONTAKTE.DAT in mtime (0 where there is none), for the calendar's DTSTAMP.
std::vector<SubscribedEvent> SubscribedEvents(std::string_view workDir, std::int64_t& mtime);

}  // namespace jb
