/*
 * Follows a contact from its vCard to the calendar: a card becomes 80-column records, a server's
 * answer is merged into the known cards, their records are sorted into KONTAKTE.DAT, and that file
 * is read back with a UID for each event. KONTAKTE.DAT holds the records, KONTAKTE.INI the cards
 * they came from, and a check writes them in that order. The tests share the constant records and
 * cards defined near the top and compare whole files byte for byte. Failing system calls are
 * injected to show what stays on disk when a store breaks off.
 */
#include "subscription/ContactsStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <array>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/IoError.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/ExpectIoError.h"
#include "tests/fakes/FailingCalls.h"
#include "tests/fakes/NotRegularFiles.h"
#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

using test::EventLine;
using test::TempDir;

using Columns = std::array<char, kEventLineWidth>;

// The 80 columns of EventLine's record.
Columns Record(int month, int day, std::string_view year, std::string_view occasion,
               std::string_view name) {
  const std::string line = EventLine(month, day, year, occasion, name);
  Columns columns;
  // Takes exactly kEventLineWidth characters, so the line must have at least that many; whatever
  // follows the columns is left out.
  std::copy_n(line.begin(), kEventLineWidth, columns.begin());
  return columns;
}

// A record as KONTAKTE.DAT holds it: the columns with their trailing blanks, then CR LF.
std::string Line(const Columns& columns) {
  return std::string(columns.begin(), columns.end()) + "\r\n";
}

SubscribedCard Card(std::string href, std::string uid, std::vector<Columns> records) {
  return {std::move(href), "etag-" + href, std::move(uid), std::move(records)};
}

// An empty year stands for a day whose year is not known. \xFC is ü in Windows-1252, a single
// byte, so that one letter fills one column.
const Columns kAnna = Record(5, 17, "1950", "Geburtstag", "Anna M\xFCller");
const Columns kAnnaWedding = Record(6, 20, "2005", "Hochzeitstag", "Anna M\xFCller");
const Columns kBernd = Record(1, 3, "", "Geburtstag", "Bernd Bauer");
const Columns kClara = Record(5, 17, "1990", "Geburtstag", "Clara");
const Columns kDora = Record(12, 24, "", "Namenstag", "Dora");

TEST(CardFromVCardTest, MakesTheRecordsAsTheImportDoes) {
  // Three dates go in and two records come out: the birthday given as the text "im Mai" names no
  // day and adds nothing.
  const SubscribedCard card =
      CardFromVCard("/dav/anna.vcf", "\"7\"",
                    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:urn:uuid:anna\r\nFN:Anna M\xC3\xBCller "
                    "\xC5\x81ucja\r\nBDAY:1950-05-17\r\nANNIVERSARY:2005-06-20\r\n"
                    "BDAY;VALUE=text:im Mai\r\nEND:VCARD\r\n");
  EXPECT_EQ(card.href, "/dav/anna.vcf");
  EXPECT_EQ(card.etag, "\"7\"");
  EXPECT_EQ(card.uid, "urn:uuid:anna");
  // The name in Windows-1252, a letter it lacks transliterated.
  EXPECT_EQ(card.records,
            (std::vector{Record(5, 17, "1950", "Geburtstag", "Anna M\xFCller Lucja"),
                         Record(6, 20, "2005", "Hochzeitstag", "Anna M\xFCller Lucja")}));
}

TEST(CardFromVCardTest, TakesTheFirstCardsUidAndEveryEventOfSeveral) {
  // The first card has neither UID nor date. It is passed over for the UID, which comes from the
  // first card that has one, while the events of the later cards are put together in their order.
  const SubscribedCard card = CardFromVCard(
      "x.vcf", "1",
      "BEGIN:VCARD\nVERSION:4.0\nFN:Ohne\nEND:VCARD\n"
      "BEGIN:VCARD\nVERSION:4.0\nUID:erste\nFN:Anna\nBDAY:--0517\nEND:VCARD\n"
      "BEGIN:VCARD\nVERSION:4.0\nUID:zweite\nFN:Bernd Bauer\nBDAY:--0103\nEND:VCARD\n");
  EXPECT_EQ(card.uid, "erste");
  EXPECT_EQ(card.records, (std::vector{Record(5, 17, "", "Geburtstag", "Anna"), kBernd}));
}

TEST(CardFromVCardTest, NoRecordsFromWhatIsNoCard) {
  const SubscribedCard card = CardFromVCard("x.vcf", "1", "\x00\xFF junk BDAY:19500517");
  EXPECT_TRUE(card.records.empty());
  EXPECT_EQ(card.uid, "");
}

struct ChangeCase {
  const char* name;
  std::vector<SubscribedCard> before;
  // In the rows below: whether the answer is the full list, the new or changed cards, the hrefs
  // that are gone, and the new sync token.
  CardChanges changes;
  std::vector<SubscribedCard> after;
  // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its
  // bytes.
  friend void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }
};

class ApplyCardChangesTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ApplyCardChangesTest, GivesTheCardsAsTheServerNowHasThem) {
  const ChangeCase& c = GetParam();
  ContactsSettings settings;
  settings.cards = c.before;
  // A token that no row brings, so that an empty one in the answer is also seen to replace it.
  settings.syncToken = "alt";
  // The row is const, so the call works on a copy; the expected token is read from the row itself.
  CardChanges changes = c.changes;
  ApplyCardChanges(settings, changes);
  EXPECT_EQ(settings.cards, c.after);
  EXPECT_EQ(settings.syncToken, c.changes.syncToken);
}

// These copy the records above. Objects at namespace scope in one file are initialized in the
// order of their definitions, so the records must stay first.
const SubscribedCard kA = Card("a.vcf", "A", {kAnna});
const SubscribedCard kB = Card("b.vcf", "B", {kBernd});
const SubscribedCard kC = Card("c.vcf", "C", {kClara});
// The href of kB with another ETag and one more record, as after an edit of that card on the
// server.
const SubscribedCard kB2 = {"b.vcf", "etag-neu", "B", {kBernd, kDora}};

// Cards are matched by href. In ChangedInItsPlace kB2 takes the middle place that kB had, while
// kC, unknown in NewAppended, goes to the end. The href x.vcf, which no card has, is passed over.
// With b.vcf both removed and sent anew in one answer, the sent card wins. A full answer drops the
// old cards and brings its own order.
INSTANTIATE_TEST_SUITE_P(
    Changes, ApplyCardChangesTest,
    ::testing::Values(
        ChangeCase{"FullReplacesAll", {kA, kB}, {true, {kC, kB2}, {}, "t1"}, {kC, kB2}},
        ChangeCase{"FullOfNothingEmpties", {kA, kB}, {true, {}, {}, ""}, {}},
        ChangeCase{"ChangedInItsPlace", {kA, kB, kC}, {false, {kB2}, {}, "t2"}, {kA, kB2, kC}},
        ChangeCase{"NewAppended", {kA}, {false, {kC}, {}, "t3"}, {kA, kC}},
        ChangeCase{"RemovedDropped", {kA, kB, kC}, {false, {}, {"b.vcf", "x.vcf"}, "t4"}, {kA, kC}},
        ChangeCase{
            "RemovedThenBackInOneAnswer", {kA, kB}, {false, {kB2}, {"b.vcf"}, "t5"}, {kA, kB2}},
        ChangeCase{"NoTokenAnyMore", {kA}, {false, {}, {}, ""}, {kA}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ContactsFileBytesTest, SortsByDayKeepingCardOrderAndEachRecordOnce) {
  // Anna and Clara share 17 May: the card order decides. Anna's birthday comes twice (a second
  // card of the same person), and is kept once, where it came first.
  const std::vector<SubscribedCard> cards = {
      Card("d.vcf", "", {kDora}),
      Card("a.vcf", "A", {kAnnaWedding, kAnna}),
      Card("c.vcf", "C", {kClara}),
      Card("a2.vcf", "A2", {kAnna, kBernd}),
  };
  // Six records go in and five come out: 3 January, 17 May twice, 20 June, 24 December. Anna's
  // wedding stands before her birthday on the card, but the day goes before the card order.
  EXPECT_EQ(ContactsFileBytes(cards),
            Line(kBernd) + Line(kAnna) + Line(kClara) + Line(kAnnaWedding) + Line(kDora));
  // No cards give an empty file's bytes, which is a valid result and no failure.
  EXPECT_EQ(ContactsFileBytes({}), "");
}

// Records whose days EREIGNIS.DAT's sort orders by their bytes, not as numbers: the same order as
// SortEventFile gives, blanks and all.
TEST(ContactsFileBytesTest, OrdersAsEreignisDatIsOrdered) {
  // The month is in columns 0 and 1, the day in columns 3 and 4.
  const Columns blankDay = Record(3, 1, "", "Geburtstag", "x");
  Columns oddDay = blankDay;
  oddDay[3] = ' ';
  oddDay[4] = '9';  // " 9": a blank sorts before every digit
  const std::vector<SubscribedCard> cards = {Card("a.vcf", "", {blankDay, oddDay})};
  // As numbers, 1 would come before 9; as bytes, " 9" comes before "01", since a blank is 0x20 and
  // '0' is 0x30.
  EXPECT_EQ(ContactsFileBytes(cards), Line(oddDay) + Line(blankDay));
}

class ContactsFileTest : public ::testing::Test {
 protected:
  // GoogleTest builds the fixture anew for each test, so no test sees another's files.
  TempDir dir;
};

TEST_F(ContactsFileTest, WritesOnlyWhereTheBytesChange) {
  const std::vector<SubscribedCard> cards = {kA, kB};
  // The result tells whether the file was written, not whether the call succeeded; a failure is
  // thrown as an IoError.
  EXPECT_TRUE(StoreContactsFile(dir.Path(), cards));
  EXPECT_EQ(dir.Read("KONTAKTE.DAT"), Line(kBernd) + Line(kAnna));
  const auto before = dir.Snapshot();
  // An unchanged check: not even the file's inode or time is touched.
  EXPECT_FALSE(StoreContactsFile(dir.Path(), cards));
  EXPECT_EQ(dir.Snapshot(), before);
  // Another order of the same cards, which gives the same bytes, changes nothing either.
  EXPECT_FALSE(StoreContactsFile(dir.Path(), {kB, kA}));
  EXPECT_EQ(dir.Snapshot(), before);

  EXPECT_TRUE(StoreContactsFile(dir.Path(), {kA, kB2}));
  EXPECT_EQ(dir.Read("KONTAKTE.DAT"), Line(kBernd) + Line(kAnna) + Line(kDora));
  // A file that was changed or removed behind the program's back is written again.
  dir.Write("KONTAKTE.DAT", "kaputt");
  // The same cards as in the last store, yet it writes: the comparison is with the bytes on disk,
  // not with what was stored before.
  EXPECT_TRUE(StoreContactsFile(dir.Path(), {kA, kB2}));
  EXPECT_EQ(dir.Read("KONTAKTE.DAT"), Line(kBernd) + Line(kAnna) + Line(kDora));
  std::filesystem::remove(dir.File("KONTAKTE.DAT"));
  // A missing file is not taken for an empty one: no cards give zero bytes, and still the file is
  // created.
  EXPECT_TRUE(StoreContactsFile(dir.Path(), {}));
  EXPECT_EQ(dir.Read("KONTAKTE.DAT"), "");
}

TEST_F(ContactsFileTest, AFailedWriteLeavesTheOldFile) {
  const std::string oldBytes = Line(kAnna);
  const std::string newBytes = Line(kBernd) + Line(kAnna);
  // Judges the directory after each attempt. An error must go with the old bytes, and no error
  // with the new ones, so a failure can neither lose the old file nor pass for a success.
  const auto check = [&](const std::optional<IoError>& error, bool clean) {
    // A temporary file left behind by a broken store would show up here.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"KONTAKTE.DAT"});
    if (error) {
      EXPECT_FALSE(clean);
      EXPECT_EQ(dir.Read("KONTAKTE.DAT"), oldBytes);
      // Only the file of the place is compared, because the step that failed differs from one
      // injected call to the next.
      EXPECT_EQ(error->Place().file, io_place::kContactsCreate.file) << error->what();
    } else {
      EXPECT_EQ(dir.Read("KONTAKTE.DAT"), newBytes) << "a failure reported as success";
    }
  };
  // Read is among the calls because the store compares with the old file before it writes.
  const std::vector<sys::Call> reached = test::ForEveryFailure(
      {sys::Call::Open, sys::Call::Read, sys::Call::Write, sys::Call::Fchmod, sys::Call::Fsync,
       sys::Call::Close, sys::Call::Rename},
      "KONTAKTE.", [&] { dir.Write("KONTAKTE.DAT", oldBytes); },
      [&] {
        StoreContactsFile(dir.Path(), {kA, kB});
      },
      check);
  // Counts the calls that the store really made: one that it no longer reached would otherwise
  // drop out of this test unnoticed.
  EXPECT_EQ(reached.size(), 7u);
}

TEST_F(ContactsFileTest, ACheckStoresKontakteDatThenKontakteIni) {
  ContactsSettings settings;
  settings.address = "/srv/kontakte";
  // What an earlier failed check left behind; a check that succeeds has to clear the message and
  // the password flag.
  settings.lastError = "Der Ordner /srv/kontakte fehlt oder kann nicht gelesen werden.";
  settings.passwordRejected = true;
  settings.cards = {kA, kB};
  // The settings are changed in place as well as written, so that memory and KONTAKTE.INI agree
  // afterwards.
  EXPECT_TRUE(StoreCheckResult(dir.Path(), settings, 1767139200));
  EXPECT_EQ(settings.lastCheck, 1767139200);
  EXPECT_EQ(settings.lastError, "");
  EXPECT_FALSE(settings.passwordRejected);
  EXPECT_EQ(ReadContactsSettings(dir.Path()), settings);
  EXPECT_EQ(dir.Read("KONTAKTE.DAT"), Line(kBernd) + Line(kAnna));

  // An hour later with the same cards: false, since KONTAKTE.DAT keeps its bytes, but KONTAKTE.INI
  // is still written with the new time.
  EXPECT_FALSE(StoreCheckResult(dir.Path(), settings, 1767142800));
  EXPECT_EQ(ReadContactsSettings(dir.Path())->lastCheck, 1767142800);
}

// A failure between the two files leaves KONTAKTE.INI as it was, with its old token and ETags, so
// that the next check fetches again what KONTAKTE.DAT may lack; the settings in memory stay as
// KONTAKTE.INI is.
TEST_F(ContactsFileTest, AFailedCheckStoreLeavesKontakteIniAsItWas) {
  ContactsSettings old;
  old.address = "/srv/kontakte";
  old.syncToken = "alt";
  old.cards = {kA};
  WriteContactsSettings(dir.Path(), old);
  ASSERT_TRUE(StoreContactsFile(dir.Path(), old.cards));

  ContactsSettings fresh = old;
  fresh.syncToken = "neu";
  fresh.cards = {kA, kB};
  {
    ContactsSettings settings = fresh;
    // Fails at the last step, when KONTAKTE.DAT has already been replaced.
    test::FailingCalls failing(sys::Call::Rename, 1, EIO, "KONTAKTE.INI");
    test::ExpectIoError([&] { StoreCheckResult(dir.Path(), settings, 99); }, IoCode::WriteError,
                        io_place::kContactsSettingsReplace);
    // Not even the time 99 has been taken over into the settings.
    EXPECT_EQ(settings, fresh);
  }
  // KONTAKTE.DAT is now ahead with Bernd, while KONTAKTE.INI still has only kA and the token
  // "alt". The next check therefore asks from the old state and gets kB again.
  EXPECT_EQ(dir.Read("KONTAKTE.DAT"), Line(kBernd) + Line(kAnna));
  EXPECT_EQ(ReadContactsSettings(dir.Path()), old);
  {
    ContactsSettings settings = fresh;
    // kB2 brings Dora, so the bytes differ from those on disk. With kA and kB the store would find
    // nothing to change and never reach the failing write.
    settings.cards = {kA, kB2};
    test::FailingCalls failing(sys::Call::Write, 1, ENOSPC, "KONTAKTE.DAT");
    test::ExpectIoError([&] { StoreCheckResult(dir.Path(), settings, 99); }, IoCode::WriteError,
                        io_place::kContactsWrite);
  }
  EXPECT_EQ(dir.Read("KONTAKTE.DAT"), Line(kBernd) + Line(kAnna));
  EXPECT_EQ(ReadContactsSettings(dir.Path()), old);
}

TEST(CountContactsTest, CountsBirthdaysByTheirEventText) {
  const Columns notQuite = Record(2, 2, "", "Geburtstage", "x");
  const Columns lower = Record(2, 3, "", "geburtstag", "x");
  const Columns indented = Record(2, 4, "", " Geburtstag", "x");
  // A card counts as a contact even without a record, as "b" does here; the five events are 2 + 0
  // + 2 + 1.
  const ContactsCount count =
      CountContacts({Card("a", "", {kAnna, kAnnaWedding}), Card("b", "", {}),
                     Card("c", "", {notQuite, lower}), Card("d", "", {indented})});
  EXPECT_EQ(count.contacts, 4u);
  EXPECT_EQ(count.birthdays, 2u);
  EXPECT_EQ(count.events, 5u);
}

TEST(ContactsCountTextTest, SaysWhatCameIn) {
  struct Case {
    // The numbers are contacts, birthdays and events, and the events include the birthdays: {120,
    // 43, 48} leaves 48 - 43 = 5 others. With none left over the second half is dropped, and zero
    // takes the plural.
    ContactsCount count;
    const char* text;
  };
  const std::vector<Case> cases = {
      {{120, 43, 43}, "43 Geburtstage aus 120 Kontakten"},
      {{1, 1, 1}, "1 Geburtstag aus 1 Kontakt"},
      {{0, 0, 0}, "0 Geburtstage aus 0 Kontakten"},
      {{120, 43, 48}, "43 Geburtstage aus 120 Kontakten, dazu 5 weitere Ereignisse"},
      {{2, 0, 1}, "0 Geburtstage aus 2 Kontakten, dazu 1 weiteres Ereignis"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContactsCountText(c.count), c.text);
  }
}

class SubscribedEventsTest : public ::testing::Test {
 protected:
  // The UIDs in the order of KONTAKTE.DAT's records, not of the cards passed to Store.
  std::vector<std::string> Uids() {
    std::int64_t mtime = -1;
    std::vector<std::string> uids;
    for (const SubscribedEvent& event : SubscribedEvents(dir.Path(), mtime)) {
      uids.push_back(event.uid);
    }
    return uids;
  }
  // Stores as a check does, so that both files are there and belong together.
  void Store(const std::vector<SubscribedCard>& cards) {
    ContactsSettings settings;
    settings.address = "/srv";
    settings.cards = cards;
    StoreCheckResult(dir.Path(), settings, 1);
  }
  TempDir dir;
};

TEST_F(SubscribedEventsTest, GivesKontakteDatsRecordsWithTheirCardsUids) {
  Store({Card("a.vcf", "urn:uuid:anna", {kAnnaWedding, kAnna}), Card("b.vcf", "", {kBernd})});
  // With a null pointer utime sets the file's time to now; the stat after it reads the time that
  // SubscribedEvents must report, in whole seconds.
  ASSERT_EQ(::utime(dir.File("KONTAKTE.DAT").c_str(), nullptr), 0);
  struct stat info {};
  ASSERT_EQ(::stat(dir.File("KONTAKTE.DAT").c_str(), &info), 0);

  std::int64_t mtime = 0;
  const std::vector<SubscribedEvent> events = SubscribedEvents(dir.Path(), mtime);
  EXPECT_EQ(mtime, info.st_mtim.tv_sec);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].record, kBernd);
  EXPECT_EQ(events[1].record, kAnna);
  EXPECT_EQ(events[2].record, kAnnaWedding);
  // FNV-1a of "b.vcf\x1fGeburtstag" (no UID: the href), "urn:uuid:anna\x1fGeburtstag": the same
  // from one version to the next, so that a calendar keeps its events.
  EXPECT_EQ(events[0].uid, "30c4f695238d741d@kontakte.jahresbote");
  EXPECT_EQ(events[1].uid, "701c7cbd0385472c@kontakte.jahresbote");
  // The same card's wedding day is an event of its own.
  EXPECT_NE(events[1].uid, events[2].uid);
  EXPECT_TRUE(events[2].uid.ends_with("@kontakte.jahresbote"));
}

// A calendar follows an event by its UID: a new name or year on the card keeps it.
TEST_F(SubscribedEventsTest, AUidStaysWhenTheCardsNameOrYearChanges) {
  Store({Card("a.vcf", "urn:uuid:anna", {kAnna})});
  const std::vector<std::string> before = Uids();
  // The day moves too, from 17 to 18 May. What stays is the card's UID and the event text, and the
  // event's UID is made from these.
  Store({Card("a.vcf", "urn:uuid:anna", {Record(5, 18, "1951", "Geburtstag", "Anna Schmidt")})});
  EXPECT_EQ(Uids(), before);
  // The same record on a card with another UID: the event's UID follows the card, not the columns.
  Store({Card("b.vcf", "urn:uuid:bernd", {kAnna})});
  EXPECT_NE(Uids(), before);
}

TEST_F(SubscribedEventsTest, EveryEventHasAUidOfItsOwn) {
  // Two unlabelled days of one card share their event text.
  const Columns first = Record(3, 1, "2001", "Jahrestag", "Anna");
  const Columns second = Record(4, 1, "2002", "Jahrestag", "Anna");
  // Card UID and event text alone would give both records the same hash, so something more has to
  // tell them apart.
  Store({Card("a.vcf", "A", {first, second})});
  const std::vector<std::string> uids = Uids();
  ASSERT_EQ(uids.size(), 2u);
  EXPECT_NE(uids[0], uids[1]);
}

TEST_F(SubscribedEventsTest, ARecordOfNoCardGetsAUidFromItsColumns) {
  Store({Card("a.vcf", "A", {kAnna})});
  // Dora's record is on no card in KONTAKTE.INI. It stands first although its day is later, so
  // uids[0] is Dora's and uids[1] Anna's.
  dir.Write("KONTAKTE.DAT", Line(kDora) + Line(kAnna));
  const std::vector<std::string> uids = Uids();
  ASSERT_EQ(uids.size(), 2u);
  EXPECT_TRUE(uids[0].ends_with("@kontakte.jahresbote"));
  // 16 hex digits of a 64-bit hash, the same form as a card's event has.
  EXPECT_EQ(uids[0].size(), 16 + std::string_view("@kontakte.jahresbote").size());
  EXPECT_NE(uids[0], uids[1]);
  // Without a readable KONTAKTE.INI every record is one of no card.
  const std::string withCard = uids[1];
  // Anna's record loses its card and with it the UID made from the card; Dora's was made from the
  // columns before and stays the same.
  dir.Write("KONTAKTE.INI", "kaputt");
  EXPECT_NE(Uids()[1], withCard);
  EXPECT_EQ(Uids()[0], uids[0]);
}

TEST_F(SubscribedEventsTest, NothingWithoutKontakteDat) {
  Store({Card("a.vcf", "A", {kAnna})});
  // KONTAKTE.INI still lists Anna's card, but events come only from records in KONTAKTE.DAT.
  std::filesystem::remove(dir.File("KONTAKTE.DAT"));
  // Starts at a value other than 0, so that the 0 below is seen to be set by the call.
  std::int64_t mtime = -1;
  EXPECT_TRUE(SubscribedEvents(dir.Path(), mtime).empty());
  EXPECT_EQ(mtime, 0);
  // Opening a FIFO without a writer can block, and /dev/zero has no end: a reader that took these
  // for plain files would hang here.
  for (const test::NotRegularFile& kind : {test::not_regular::kDirectory, test::not_regular::kFifo,
                                           test::not_regular::kLinkToDevZero}) {
    SCOPED_TRACE(kind.name);
    // remove_all, since what stands there may be a directory, and the place must be free before
    // the next kind is made.
    std::filesystem::remove_all(dir.File("KONTAKTE.DAT"));
    kind.make(dir.File("KONTAKTE.DAT"));
    EXPECT_TRUE(SubscribedEvents(dir.Path(), mtime).empty());
    EXPECT_EQ(mtime, 0);
  }
}

}  // namespace
}  // namespace jb
