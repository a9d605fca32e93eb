// The import of another program's events (vCards, iCalendar) into EREIGNIS.DAT, on hand-built
// ForeignFiles: the records they become, each event stored once, the sort, the closing box, and
// failures at every system call that leave EREIGNIS.DAT as it was.

#include "exchange/ForeignImport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/FileBound.h"
#include "base/IoError.h"
#include "exchange/ExchangeCommands.h"
#include "tests/exchange/ExchangeFixture.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/EventRecords.h"
#include "tests/fakes/ExpectIoError.h"
#include "tests/fakes/FailingCalls.h"
#include "tests/fakes/SparseFile.h"

namespace jb {
namespace {

using test::EventLine;
using test::ExpectIoError;
using test::FailingCalls;
using test::Joined;
using test::Padded;
using test::Readable;

// Needed for letters of more than one byte, which std::string(count, char) cannot repeat. Zero
// times gives an empty text.
std::string Repeated(std::string_view text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) {
    all += text;
  }
  return all;
}

// Texts are given in UTF-8, as a reader of address books delivers them, while the expected records
// hold Windows-1252 bytes. A year of 0 means that the event has none, and the record's year
// columns are then blank.
ForeignEvent Event(ForeignKind kind, std::string name, std::string occasion, int month, int day,
                   int year = 0) {
  ForeignEvent event;
  event.kind = kind;
  event.name = std::move(name);
  event.occasion = std::move(occasion);
  event.month = month;
  event.day = day;
  event.year = year;
  return event;
}

// Fixes kind and event text together, so that the tests which count birthdays and those which
// compare records speak of the same event.
ForeignEvent Birthday(std::string name, int month, int day, int year = 0) {
  return Event(ForeignKind::Birthday, std::move(name), "Geburtstag", month, day, year);
}

// The 80 columns of a record as a ForeignEvent carries them.
std::array<char, kEventLineWidth> Columns(std::string_view line) {
  // Filled with blanks first, so a short line leaves no undefined bytes behind it; a line beyond
  // 80 columns loses its end. The line's terminator is not part of the columns, since the
  // conversion adds it itself.
  std::array<char, kEventLineWidth> columns;
  columns.fill(' ');
  std::memcpy(columns.data(), line.data(), std::min(line.size(), columns.size()));
  return columns;
}

// By default there is one source for each event. A test passes a number of its own where the two
// must differ, as with two contacts of which one has a birthday. Sources matter to the closing
// box's words and not to the records.
ForeignFile File(std::vector<ForeignEvent> events, std::size_t sources = 0) {
  ForeignFile file;
  file.recognised = true;
  file.sources = sources == 0 ? events.size() : sources;
  file.events = std::move(events);
  return file;
}

// "Jürgen" and "Łukasz Dvořák" in UTF-8.
const std::string kJuergen = "J\xC3\xBCrgen";
// A mixed case: two letters that Windows-1252 lacks, which become L and r, and one it has, which
// stays as byte E1. A single such name is enough to set nameChanged.
const std::string kLukasz = "\xC5\x81ukasz Dvo\xC5\x99\xC3\xA1k";

// What an event becomes: each row one edge of the conversion.
struct RecordCase {
  std::string name;
  ForeignEvent event;
  std::optional<std::string> line;  // the record's 82 bytes; nothing: no record at all
  // True when a letter of the name was replaced by a plainer one or by a question mark. Composing
  // a combining mark, blanking a control character or cutting the name leaves it false.
  bool nameChanged = false;
  // Counts the event text and the name separately, so it runs from 0 to 2. A text counts when
  // something other than blanks lies beyond its column.
  std::size_t textsCut = 0;
  friend void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }
};

// The rows follow one event through the conversion: date check, code page, then column width. The
// order shows in TransliteratedAndCut: 35 letters N and then the Polish name fill 36 columns, the
// last one with the L that the name's first letter became, so both nameChanged and one cut are
// reported. Widths count converted characters and not UTF-8 bytes.
std::vector<RecordCase> RecordCases() {
  const std::string name36(36, 'N');
  const std::string occasion32(32, 'E');
  // Name and date differ from the carried record on purpose: if the conversion used these fields
  // instead of the record, the row would fail.
  ForeignEvent carried = Birthday("nicht dies", 1, 1, 1990);
  // Columns 11 and 44 and a year as typed by hand: the record is the program's own, kept whole.
  const std::string ownLine = "12x24y19zz|" + Padded("Heiligabend", 32) + "|" + Padded("Alle", 36);
  // The parts add up to the 80 columns exactly: 11 for date and separator, 32 for the event text,
  // 1 separator and 36 for the name.
  carried.record = Columns(ownLine);
  ForeignEvent broken = carried;
  // Puts a line feed and a carriage return into the event text and a Ctrl-Z into column 44. Each
  // must come out as one blank, so that the columns after it keep their places. Columns fills up
  // the rest behind "Alle".
  broken.record = Columns("12 24      " + Padded("Heilig\nabend\r", 32) + "\x1A" + "Alle");
  return {
      {"Birthday", Birthday("Max", 3, 7, 1955), EventLine(3, 7, "1955", "Geburtstag", "Max")},
      {"YearZeroIsBlank", Birthday("Max", 3, 7, 0), EventLine(3, 7, "", "Geburtstag", "Max")},
      {"Year3000IsBlank", Birthday("Max", 3, 7, 3000), EventLine(3, 7, "", "Geburtstag", "Max")},
      {"NegativeYearIsBlank", Birthday("Max", 3, 7, -44), EventLine(3, 7, "", "Geburtstag", "Max")},
      {"Year2999", Birthday("Max", 3, 7, 2999), EventLine(3, 7, "2999", "Geburtstag", "Max")},
      {"Year1InFourDigits", Birthday("Max", 3, 7, 1), EventLine(3, 7, "0001", "Geburtstag", "Max")},
      // Which year means "none" in an address book is the reader's to know; a year is a year here.
      {"Year1604IsAYear", Birthday("Max", 3, 7, 1604),
       EventLine(3, 7, "1604", "Geburtstag", "Max")},
      {"TwentyNinthOfFebruary", Birthday("Max", 2, 29, 1960),
       EventLine(2, 29, "1960", "Geburtstag", "Max")},
      {"OtherKindKeepsItsText", Event(ForeignKind::Other, "Max", "Namenstag", 12, 31),
       EventLine(12, 31, "", "Namenstag", "Max")},
      {"UmlautsOfTheCodePage", Birthday(kJuergen + " M\xC3\xBCller", 5, 1),
       EventLine(5, 1, "", "Geburtstag", "J\xFCrgen M\xFCller")},
      {"CombiningMarkComposed", Birthday("Mu\xCC\x88ller", 5, 1),
       EventLine(5, 1, "", "Geburtstag", "M\xFCller")},
      {"LettersTransliterated", Birthday(kLukasz + " \xC4\x90uro \xC5\x91", 5, 1),
       EventLine(5, 1, "", "Geburtstag", "Lukasz Dvor\xE1k Duro o"), true},
      {"OtherScriptIsQuestionMarks", Birthday("\xE7\x8E\x8B \xF0\x9F\x8E\x82", 5, 1),
       EventLine(5, 1, "", "Geburtstag", "? ?"), true},
      {"ControlCharactersAreBlanks",
       Event(ForeignKind::Other, "Max\tMuster\r\nmann", "Feier\ntag\x1A", 5, 1),
       EventLine(5, 1, "", "Feier tag ", "Max Muster  mann")},
      {"C1ControlIsABlank", Birthday("Max\xC2\x81Muster", 5, 1),
       EventLine(5, 1, "", "Geburtstag", "Max Muster")},
      {"NameCutAtItsColumn", Birthday(name36 + "XYZ", 5, 1),
       EventLine(5, 1, "", "Geburtstag", name36), false, 1},
      {"BothTextsCut", Event(ForeignKind::Other, name36 + "X", occasion32 + "X", 5, 1),
       EventLine(5, 1, "", occasion32, name36), false, 2},
      {"FullColumnsAreNoCut", Event(ForeignKind::Other, name36, occasion32, 5, 1),
       EventLine(5, 1, "", occasion32, name36)},
      {"BlanksBeyondTheColumnAreNoCut", Birthday(name36 + "   ", 5, 1),
       EventLine(5, 1, "", "Geburtstag", name36)},
      // 30 umlauts are 60 bytes of UTF-8 but 30 columns.
      {"MultiByteNameThatFits", Birthday(Repeated("\xC3\xBC", 30), 5, 1),
       EventLine(5, 1, "", "Geburtstag", std::string(30, '\xFC'))},
      // Names of Latin-1 letters and signs alone take a way of their own; these follow it to its
      // columns' end and out of it.
      {"Latin1SignsAndLetters", Birthday("\xC2\xA0\xC2\xA9 Caf\xC3\xA9 \xC3\x80\xC3\xBF", 5, 1),
       EventLine(5, 1, "", "Geburtstag", "\xA0\xA9 Caf\xE9 \xC0\xFF")},
      {"Latin1CutAtItsColumn", Birthday(Repeated("\xC3\xBC", 37), 5, 1),
       EventLine(5, 1, "", "Geburtstag", std::string(36, '\xFC')), false, 1},
      {"Latin1BlanksBeyondTheColumnAreNoCut", Birthday(Repeated("\xC3\xA9", 36) + "  ", 5, 1),
       EventLine(5, 1, "", "Geburtstag", std::string(36, '\xE9'))},
      {"Latin1LetterThenACombiningMark",
       Birthday("\xC3\xA9"
                "e\xCC\x81",
                5, 1),
       EventLine(5, 1, "", "Geburtstag", "\xE9\xE9")},
      {"Latin1LetterThenATab", Birthday("J\xC3\xBCrgen\tM", 5, 1),
       EventLine(5, 1, "", "Geburtstag", "J\xFCrgen M")},
      {"Latin1LetterThenACutSequence", Birthday("\xC3\xA4\xC3", 5, 1),
       EventLine(5, 1, "", "Geburtstag", "\xE4?"), true},
      {"TransliteratedAndCut", Birthday(std::string(35, 'N') + kLukasz, 5, 1),
       EventLine(5, 1, "", "Geburtstag", std::string(35, 'N') + "L"), true, 1},
      {"CarriedRecordByteForByte", carried, ownLine + "\r\n"},
      // A line end inside would split the record in two and shift all that follow it.
      {"LineEndsInACarriedRecordAreBlanks", broken, EventLine(12, 24, "", "Heilig abend", "Alle")},
      {"MonthZero", Birthday("Max", 0, 7), std::nullopt},
      {"Month13", Birthday("Max", 13, 7), std::nullopt},
      {"DayZero", Birthday("Max", 3, 0), std::nullopt},
      {"ThirtyFirstOfApril", Birthday("Max", 4, 31), std::nullopt},
      {"ThirtiethOfFebruary", Birthday("Max", 2, 30), std::nullopt},
  };
}

class ForeignRecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ForeignRecordTest, Converts) {
  const RecordCase& c = GetParam();
  const std::optional<ForeignRecord> record = ForeignEventRecord(c.event);
  // An assertion that ends the test here, since the comparisons below need both sides to have a
  // record. For the impossible dates the absence on both sides is the whole test.
  ASSERT_EQ(record.has_value(), c.line.has_value());
  if (record) {
    // Both sides go through Readable, so that a difference in control characters or umlauts can be
    // read in the failure message.
    EXPECT_EQ(Readable(test::Bytes(record->record)), Readable(*c.line));
    EXPECT_EQ(record->nameChanged, c.nameChanged);
    EXPECT_EQ(record->textsCut, c.textsCut);
  }
}

INSTANTIATE_TEST_SUITE_P(Events, ForeignRecordTest, ::testing::ValuesIn(RecordCases()),
                         [](const auto& row) { return row.param.name; });

class ForeignImportTest : public test::ExchangeFixture {
 protected:
  // Goes straight to the merge, without boxes or wait cursor, so the tests that use it judge just
  // the files and the counts in the report. The later tests on ImportForeignFile cover what
  // surrounds it.
  ForeignImportReport Merge(const ForeignFile& file) {
    return MergeForeignEvents(dir.Path(), file);
  }
};

TEST_F(ForeignImportTest, AMissingEventFileIsCreatedSorted) {
  // Makes sure that the fixture starts without the file; otherwise the test would show a merge
  // into existing records and not a creation.
  ASSERT_FALSE(Exists("EREIGNIS.DAT"));
  const ForeignImportReport report = Merge(File({
      Birthday("Zoe", 11, 2, 1990),
      Event(ForeignKind::Anniversary, "Anna und Ben", "Hochzeitstag", 6, 1, 2010),
      Birthday("Anna", 1, 15),
  }));
  const std::string expected = Joined({EventLine(1, 15, "", "Geburtstag", "Anna"),
                                       EventLine(6, 1, "2010", "Hochzeitstag", "Anna und Ben"),
                                       EventLine(11, 2, "1990", "Geburtstag", "Zoe")});
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), expected);
  // The merge leaves EREIGNIS.TMP as a second file with the same content, so a change to one of
  // the two must carry over to the other.
  EXPECT_EQ(dir.Read("EREIGNIS.TMP"), expected);
  EXPECT_EQ(report.birthdays, 2u);
  EXPECT_EQ(report.anniversaries, 1u);
  EXPECT_EQ(report.alreadyThere, 0u);
}

// Sorted stably by month and day: an old event stays before a new one of its day, and new ones of
// the same day keep the file's order.
TEST_F(ForeignImportTest, NewEventsAreSortedInAmongTheOld) {
  const std::string oldMay = EventLine(5, 1, "1950", "Geburtstag", "Alt Mai");
  const std::string oldMarch = EventLine(3, 7, "1960", "Hochzeitstag", "Alt M\xE4rz");
  // May stands before March, so the old records are out of order. The merge has to sort them as
  // well and cannot merely insert the new ones at their places.
  dir.Write("EREIGNIS.DAT", oldMay + oldMarch);
  const ForeignImportReport report = Merge(File({
      Birthday("Neu M\xC3\xA4rz 1", 3, 7, 1970),
      Event(ForeignKind::Deathday, "Neu Januar", "Todestag", 1, 1),
      Event(ForeignKind::Other, "Neu M\xC3\xA4rz 2", "Namenstag", 3, 7),
  }));
  // On 7 March the old record comes first although its year, 1960, is not what decides: the new
  // event without a year stays last because it came last in the file. Year, text and name play no
  // part in the order.
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), Joined({
                                          EventLine(1, 1, "", "Todestag", "Neu Januar"),
                                          oldMarch,
                                          EventLine(3, 7, "1970", "Geburtstag", "Neu M\xE4rz 1"),
                                          EventLine(3, 7, "", "Namenstag", "Neu M\xE4rz 2"),
                                          oldMay,
                                      }));
  EXPECT_EQ(report.birthdays, 1u);
  EXPECT_EQ(report.deathdays, 1u);
  EXPECT_EQ(report.others, 1u);
}

// The same date columns, event text and name are the same event: stored once, whether it stood in
// EREIGNIS.DAT before or earlier in the file. Any other difference makes another event.
TEST_F(ForeignImportTest, EachEventIsStoredOnce) {
  // Column 11 and 44 are not the event's: a hand-edited record with other bytes there is the same.
  std::string oldOma = EventLine(3, 7, "1930", "Geburtstag", "Oma");
  // Index 10 is column 11 and index 43 is column 44, the two separators. The old record must also
  // survive the rewrite with these bytes in place, which the comparison below checks.
  oldOma[10] = '|';
  oldOma[43] = '|';
  dir.Write("EREIGNIS.DAT", oldOma);
  const ForeignImportReport report = Merge(File({
      Birthday("Oma", 3, 7, 1930),                                         // in EREIGNIS.DAT
      Birthday("Max", 5, 1, 1990),                                         // new
      Birthday("Max", 5, 1, 1990),                                         // earlier in the file
      Birthday("Max", 5, 1, 1991),                                         // another year
      Birthday("Max", 5, 1),                                               // no year
      Birthday("Moritz", 5, 1, 1990),                                      // another name
      Event(ForeignKind::Anniversary, "Max", "Hochzeitstag", 5, 1, 1990),  // another text
      Birthday("Max" + std::string(40, 'x'), 5, 2),  // cut: the same as the one after it
      Birthday("Max" + std::string(41, 'x'), 5, 2),
  }));
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"),
            Joined({
                oldOma,
                EventLine(5, 1, "1990", "Geburtstag", "Max"),
                EventLine(5, 1, "1991", "Geburtstag", "Max"),
                EventLine(5, 1, "", "Geburtstag", "Max"),
                EventLine(5, 1, "1990", "Geburtstag", "Moritz"),
                EventLine(5, 1, "1990", "Hochzeitstag", "Max"),
                EventLine(5, 2, "", "Geburtstag", "Max" + std::string(33, 'x')),
            }));
  // The three are Oma from the old file, the second Max of 1990 and the second overlong name. With
  // five birthdays and one anniversary stored, this accounts for the nine events given.
  EXPECT_EQ(report.alreadyThere, 3u);
  EXPECT_EQ(report.birthdays, 5u);
  EXPECT_EQ(report.anniversaries, 1u);
  // Both overlong names lose their ends, to 36 columns each, and become the same record. The
  // second is not stored, so its cut is not counted.
  EXPECT_EQ(report.textsCut, 1u);  // only what was stored
}

// The same address book imported again adds nothing, and writes nothing: neither file is touched.
TEST_F(ForeignImportTest, ImportingTheSameFileAgainChangesNothing) {
  dir.Write("EREIGNIS.DAT", EventLine(12, 24, "", "Heiligabend", "Alle"));
  // The first name changes in the conversion. On the second import it can be found only if the
  // converted record, and not the UTF-8 name, is compared with what EREIGNIS.DAT holds.
  const ForeignFile file = File({Birthday(kLukasz, 3, 7, 1980), Birthday(kJuergen, 1, 2)});
  const ForeignImportReport first = Merge(file);
  EXPECT_EQ(first.birthdays, 2u);
  EXPECT_EQ(first.namesChanged, 1u);
  // Taken after the first import, so it covers both the event file and EREIGNIS.TMP as that import
  // left them.
  const auto before = dir.Snapshot();

  const ForeignImportReport again = Merge(file);

  EXPECT_EQ(dir.Snapshot(), before);
  EXPECT_EQ(again.alreadyThere, 2u);
  EXPECT_EQ(again.birthdays, 0u);
  EXPECT_EQ(again.namesChanged, 0u);  // no name of EREIGNIS.DAT was changed this time
}

TEST_F(ForeignImportTest, AFileWithoutNewEventsLeavesAMissingEventFileMissing) {
  // An empty file and one whose single event falls on 30 February both end with nothing to store.
  // The directory is looked at after both, so neither may have created even a scratch file.
  Merge(File({}));
  const ForeignImportReport report = Merge(File({Birthday("Max", 2, 30)}));
  EXPECT_EQ(report.badDates, 1u);
  EXPECT_TRUE(dir.Entries().empty());
}

TEST_F(ForeignImportTest, TenThousandEventsEachOnce) {
  std::vector<ForeignEvent> events;
  for (int i = 0; i < 10000; ++i) {
    // The first 3000 names come twice, which makes near duplicates that differ in the month alone:
    // 7000 leaves remainder 4 by 12 and 0 by 28. Days stop at 28, so no month rejects one and the
    // badDates count plays no part.
    events.push_back(Birthday("Kontakt " + std::to_string(i % 7000), 1 + i % 12, 1 + i % 28));
  }
  const ForeignImportReport report = Merge(File(events));
  EXPECT_EQ(report.birthdays + report.alreadyThere, 10000u);
  // i and i + 7000 share name, month and day only where 7000 is a multiple of 12 and 28: never.
  EXPECT_EQ(report.alreadyThere, 0u);
  // These 5000 events were stored by the first merge, so the second finds them among the 10000
  // records it reads back. The size below shows that none was added.
  events.resize(5000);
  EXPECT_EQ(Merge(File(events)).alreadyThere, 5000u);
  EXPECT_EQ(dir.Read("EREIGNIS.DAT").size(), 10000 * kEventRecordSize);
}

// The closing box's words, in Windows-1252.
struct SummaryCase {
  // The text depends on three inputs: the source chooses the nouns and the caption's kind, the
  // file tells what was read and skipped, and the report tells what was stored. A row sets them
  // independently, without any merge.
  std::string name;
  ForeignSource source;
  ForeignFile file;
  ForeignImportReport report;
  std::string text;
  friend void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }
};

// A file of sources cards or entries holding events events, with what it skipped.
ForeignFile Counts(std::size_t sources, std::size_t events, std::size_t unreadable = 0,
                   std::size_t firstUnreadableLine = 0, std::size_t textDates = 0,
                   std::size_t notYearly = 0) {
  ForeignFile file;
  file.recognised = true;
  file.sources = sources;
  // The events are left at their default values: the rows of this table state how many there are
  // and leave their contents open.
  file.events.resize(events);
  file.unreadable = unreadable;
  file.firstUnreadableLine = firstUnreadableLine;
  file.textDates = textDates;
  file.notYearly = notYearly;
  return file;
}

// Gives the counts of what was new, in the order in which the sentence names them. With, below,
// adds the remarks that follow it.
ForeignImportReport Stored(std::size_t birthdays, std::size_t anniversaries = 0,
                           std::size_t deathdays = 0, std::size_t others = 0) {
  ForeignImportReport report;
  report.birthdays = birthdays;
  report.anniversaries = anniversaries;
  report.deathdays = deathdays;
  report.others = others;
  return report;
}

// Takes a report by value and returns it with the remaining counts set, so a row can be read as
// one expression: With(Stored(12, 3), 2, 1) is 12 birthdays and 3 anniversaries stored, 2 events
// already there and 1 name changed.
ForeignImportReport With(ForeignImportReport report, std::size_t alreadyThere,
                         std::size_t namesChanged = 0, std::size_t textsCut = 0,
                         std::size_t badDates = 0) {
  report.alreadyThere = alreadyThere;
  report.namesChanged = namesChanged;
  report.textsCut = textsCut;
  report.badDates = badDates;
  return report;
}

// Many literals break off after \xFC because a hex escape takes in every hex digit that follows:
// in "\xFCbernommen" the b and the e would become part of the number. Before letters such as g, h
// or r no break is needed. The rows come in pairs of one and several, since noun, verb and
// adjective change with the number, and the last ones cover sentences in which nothing was stored.
std::vector<SummaryCase> SummaryCases() {
  constexpr ForeignSource kContacts = ForeignSource::Contacts;
  constexpr ForeignSource kCalendar = ForeignSource::Calendar;
  return {
      {"BirthdaysAndAnniversaries", kContacts, Counts(40, 17), With(Stored(12, 3), 2, 1),
       "12 Geburtstage und 3 Hochzeitstage aus 40 Kontakten \xFC"
       "bernommen; 2 waren schon da; 1 Name angepasst."},
      {"OneOfEachKind", kContacts, Counts(1, 4), Stored(1, 1, 1, 1),
       "1 Geburtstag, 1 Hochzeitstag, 1 Todestag und 1 weiteres Ereignis aus 1 Kontakt \xFC"
       "bernommen."},
      {"TwoOfEachKind", kContacts, Counts(3, 8), Stored(2, 2, 2, 2),
       "2 Geburtstage, 2 Hochzeitstage, 2 Todestage und 2 weitere Ereignisse aus 3 Kontakten \xFC"
       "bernommen."},
      {"OneDeathday", kContacts, Counts(2, 1), Stored(0, 0, 1),
       "1 Todestag aus 2 Kontakten \xFC"
       "bernommen."},
      {"OnlyOthersAreNoFurtherOnes", kCalendar, Counts(40, 5), Stored(0, 0, 0, 5),
       "5 Ereignisse aus 40 Kalendereintr\xE4gen \xFC"
       "bernommen."},
      {"OneCalendarEntry", kCalendar, Counts(1, 1), Stored(0, 0, 0, 1),
       "1 Ereignis aus 1 Kalendereintrag \xFC"
       "bernommen."},
      {"OneWasThere", kContacts, Counts(2, 2), With(Stored(1), 1),
       "1 Geburtstag aus 2 Kontakten \xFC"
       "bernommen; 1 war schon da."},
      {"NamesChangedAndTextsCut", kContacts, Counts(5, 5), With(Stored(5), 0, 2, 1),
       "5 Geburtstage aus 5 Kontakten \xFC"
       "bernommen; 2 Namen angepasst; 1 zu langer Text gek\xFCrzt."},
      {"TextsCut", kContacts, Counts(5, 5), With(Stored(5), 0, 0, 3),
       "5 Geburtstage aus 5 Kontakten \xFC"
       "bernommen; 3 zu lange Texte gek\xFCrzt."},
      {"OneContactUnreadable", kContacts, Counts(40, 1, 1, 17), Stored(1),
       "1 Geburtstag aus 40 Kontakten \xFC"
       "bernommen; 1 Kontakt ab Zeile 17 war nicht lesbar."},
      {"CalendarEntriesUnreadable", kCalendar, Counts(9, 1, 3, 5), Stored(0, 0, 0, 1),
       "1 Ereignis aus 9 Kalendereintr\xE4gen \xFC"
       "bernommen; 3 Kalendereintr\xE4ge waren nicht lesbar, der erste ab Zeile 5."},
      {"DatesWithoutADay", kContacts, Counts(4, 1, 0, 0, 2), Stored(1),
       "1 Geburtstag aus 4 Kontakten \xFC"
       "bernommen; 2 Daten ohne festen Tag \xFC"
       "bersprungen."},
      {"OneDateWithoutADay", kContacts, Counts(4, 1, 0, 0, 1), Stored(1),
       "1 Geburtstag aus 4 Kontakten \xFC"
       "bernommen; 1 Datum ohne festen Tag \xFC"
       "bersprungen."},
      {"NotYearly", kCalendar, Counts(4, 1, 0, 0, 0, 3), Stored(0, 0, 0, 1),
       "1 Ereignis aus 4 Kalendereintr\xE4gen \xFC"
       "bernommen; 3 Termine wiederholen sich nicht j\xE4hrlich."},
      {"OneNotYearly", kCalendar, Counts(2, 1, 0, 0, 0, 1), Stored(0, 0, 0, 1),
       "1 Ereignis aus 2 Kalendereintr\xE4gen \xFC"
       "bernommen; 1 Termin wiederholt sich nicht j\xE4hrlich."},
      {"ImpossibleDate", kContacts, Counts(2, 2), With(Stored(1), 0, 0, 0, 1),
       "1 Geburtstag aus 2 Kontakten \xFC"
       "bernommen; 1 Ereignis mit einem Tag, den es nicht gibt, \xFC"
       "bersprungen."},
      {"EverythingAtOnce", kContacts, Counts(40, 20, 2, 3, 1), With(Stored(10, 2), 6, 1, 1, 1),
       "10 Geburtstage und 2 Hochzeitstage aus 40 Kontakten \xFC"
       "bernommen; 6 waren schon da; 1 Name angepasst; 1 zu langer Text gek\xFCrzt; 2 Kontakte "
       "waren nicht lesbar, der erste ab Zeile 3; 1 Datum ohne festen Tag \xFC"
       "bersprungen; 1 Ereignis mit einem Tag, den es nicht gibt, \xFC"
       "bersprungen."},
      {"AllWereThere", kContacts, Counts(40, 12), With(Stored(0), 12),
       "Keine neuen Ereignisse aus 40 Kontakten; 12 waren schon da."},
      {"TheOneWasThere", kCalendar, Counts(1, 1), With(Stored(0), 1),
       "Keine neuen Ereignisse aus 1 Kalendereintrag; 1 war schon da."},
      {"NoDatesInContacts", kContacts, Counts(40, 0), Stored(0),
       "In den 40 Kontakten steht kein Geburtstag, Hochzeitstag oder Todestag."},
      {"NoDatesInTheContact", kContacts, Counts(1, 0), Stored(0),
       "Im Kontakt steht kein Geburtstag, Hochzeitstag oder Todestag."},
      {"NoYearlyEventInTheCalendar", kCalendar, Counts(0, 0), Stored(0),
       "Der Kalender enth\xE4lt kein j\xE4hrliches Ereignis."},
      {"NoDatesButSkipped", kContacts, Counts(40, 0, 1, 17, 2), Stored(0),
       "Keine neuen Ereignisse aus 40 Kontakten; 1 Kontakt ab Zeile 17 war nicht lesbar; 2 Daten "
       "ohne festen Tag \xFC"
       "bersprungen."},
      {"NoneYearly", kCalendar, Counts(3, 0, 0, 0, 0, 3), Stored(0),
       "Keine neuen Ereignisse aus 3 Kalendereintr\xE4gen; 3 Termine wiederholen sich nicht "
       "j\xE4hrlich."},
      {"NoCardReadable", kContacts, Counts(0, 0, 2, 1), Stored(0),
       "Keine neuen Ereignisse; 2 Kontakte waren nicht lesbar, der erste ab Zeile 1."},
      {"UnreadableWithoutALine", kContacts, Counts(0, 0, 1, 0), Stored(0),
       "Keine neuen Ereignisse; 1 Kontakt war nicht lesbar."},
  };
}

class ForeignSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(ForeignSummaryTest, Says) {
  const SummaryCase& c = GetParam();
  // The argument order is file, report, source, while a row lists the source first.
  EXPECT_EQ(Readable(ForeignImportSummary(c.file, c.report, c.source)), Readable(c.text));
}

INSTANTIATE_TEST_SUITE_P(Texts, ForeignSummaryTest, ::testing::ValuesIn(SummaryCases()),
                         [](const auto& row) { return row.param.name; });

// A file that holds no card or no calendar is refused with a box, and nothing is read or written.
TEST_F(ForeignImportTest, AnUnrecognisedFileGetsABoxAndChangesNothing) {
  // Text and caption are in Windows-1252, as the boxes receive them.
  struct Row {
    ForeignSource source;
    const char* text;
    const char* caption;
  };
  const Row rows[] = {
      {ForeignSource::Contacts, "Diese Datei enth\xE4lt keine Kontakte im vCard-Format.",
       "Kontakte importieren"},
      {ForeignSource::Calendar, "Diese Datei enth\xE4lt keinen Kalender im iCalendar-Format.",
       "Kalender importieren"},
  };
  dir.Write("EREIGNIS.DAT", EventLine(12, 24, "", "Heiligabend", "Alle"));
  // The file holds an event that could be stored, so an import that overlooked the recognised flag
  // would change EREIGNIS.DAT and be noticed.
  ForeignFile file = File({Birthday("Max", 3, 7)});
  file.recognised = false;
  for (const Row& row : rows) {
    const auto before = dir.Snapshot();
    // Clears the box and the beep of the previous row; without this the counts below would be
    // wrong for the second one.
    boxes = {};
    EXPECT_FALSE(ImportForeignFile(dir.Path(), file, row.source, boxes, wait));
    EXPECT_EQ(dir.Snapshot(), before);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0], (test::ScriptedBoxes::Box{BoxOwner::MainWindow, row.text, row.caption,
                                                        BoxButtons::Ok}));
    EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
  }
  // Checked once after both rows: the refusal comes before the wait cursor is begun.
  EXPECT_EQ(wait.begun, 0);
}

// The merge runs under the wait cursor, which is gone before the closing box.
TEST_F(ForeignImportTest, TheClosingBoxFollowsTheMergeWithoutTheWaitCursor) {
  // Starts at a depth that the cursor cannot have, so a callback that is not called fails the
  // check at the end instead of passing as 0.
  int waitAtTheBox = -1;
  std::size_t beepsAtTheBox = 0;
  // Runs at the moment the box is shown. Depth and beeps have to be taken here, because after the
  // import the order of cursor, beep and box can no longer be told.
  boxes.onShow = [&](const auto&) {
    waitAtTheBox = wait.depth;
    beepsAtTheBox = boxes.beeps.size();
  };
  int waitAtTheRead = -1;
  {
    // The cursor shows while EREIGNIS.DAT is read.
    class AtOpen : public sys::FaultHook {
     public:
      // Installs itself and keeps the hook that was there before, which the destructor puts back.
      // The object must therefore be destroyed before any hook installed earlier.
      AtOpen(int& depth, const test::CountingWaitCursor& wait)
          : depth_(depth), wait_(wait), previous_(sys::SetFaultHook(this)) {}
      ~AtOpen() override { sys::SetFaultHook(previous_); }
      int Before(sys::Call call, const char* path, int) override {
        // The null check must come first, since a string_view cannot be made from a null pointer.
        // Comparing the end of the path is enough, as the directory in front of it changes from
        // run to run.
        if (call == sys::Call::Open && path != nullptr &&
            std::string_view(path).ends_with("EREIGNIS.DAT")) {
          depth_ = wait_.depth;
        }
        // Zero lets the call go ahead, so the hook watches the import without disturbing it.
        return 0;
      }

     private:
      int& depth_;
      const test::CountingWaitCursor& wait_;
      sys::FaultHook* previous_;
    } atOpen(waitAtTheRead, wait);
    // Two sources with one event give the "1 Geburtstag aus 2 Kontakten" expected below. The block
    // around this call takes the hook away before the results are read.
    EXPECT_TRUE(ImportForeignFile(dir.Path(), File({Birthday("Max", 3, 7, 1955)}, 2),
                                  ForeignSource::Contacts, boxes, wait));
  }
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), EventLine(3, 7, "1955", "Geburtstag", "Max"));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0], (test::ScriptedBoxes::Box{BoxOwner::MainWindow,
                                                      "1 Geburtstag aus 2 Kontakten \xFC"
                                                      "bernommen.",
                                                      "Kontakte importieren", BoxButtons::Ok}));
  EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Question});
  // One beep had sounded when the box came up, so the sound goes before the box and not after it.
  EXPECT_EQ(beepsAtTheBox, 1u);
  EXPECT_EQ(waitAtTheRead, 1);
  EXPECT_EQ(waitAtTheBox, 0);
  EXPECT_EQ(wait.begun, 1);
}

// The kinds of call that the next test makes fail. A kind missing from this list would go untested
// without any test failing, so a new kind used by the merge has to be added here.
const sys::Call kCalls[] = {sys::Call::Open,  sys::Call::Read,   sys::Call::Write,
                            sys::Call::Fsync, sys::Call::Fchmod, sys::Call::Rename,
                            sys::Call::Close};

// Every system call of the merge on the event files fails in turn: each failure is reported, with
// EREIGNIS.DAT byte for byte as it was, no box and no wait cursor left; no scratch file is left.
TEST_F(ForeignImportTest, AFailureAtAnyCallLeavesTheEventFileAsItWas) {
  // Unsorted, so that any rewrite would show.
  const std::string old =
      EventLine(12, 24, "", "Heiligabend", "Alle") + EventLine(1, 1, "0000", "Neujahr", "Alle");
  const ForeignFile file = File({Birthday("Max", 3, 7, 1955), Birthday(kJuergen, 1, 2)});
  const std::string merged = Joined(
      {EventLine(1, 1, "0000", "Neujahr", "Alle"), EventLine(1, 2, "", "Geburtstag", "J\xFCrgen"),
       EventLine(3, 7, "1955", "Geburtstag", "Max"), EventLine(12, 24, "", "Heiligabend", "Alle")});
  // Collects where the failures were reported, over all kinds of call, for the check at the end
  // that the test reached what it is meant to reach.
  std::vector<IoPlace> failedAt;
  for (const sys::Call call : kCalls) {
    int seen = 0;
    {
      dir.Write("EREIGNIS.DAT", old);
      // With -1 no call fails, and the object just counts the calls of this kind on paths with
      // EREIGNIS in them. The run has to succeed, so the count covers the whole merge, from the
      // read to the last rename.
      FailingCalls counting(call, -1, EIO, "EREIGNIS");
      ASSERT_TRUE(ImportForeignFile(dir.Path(), file, ForeignSource::Contacts, boxes, wait));
      ASSERT_EQ(dir.Read("EREIGNIS.DAT"), merged);
      seen = counting.Seen();
    }
    // Calls are numbered from 1. Starting from the same file and the same events as the counting
    // run, the n-th call here is the n-th call there, so each of them has its turn.
    for (int n = 1; n <= seen; ++n) {
      SCOPED_TRACE(std::string(test::CallName(call)) + " number " + std::to_string(n));
      dir.Write("EREIGNIS.DAT", old);
      // Without this the box of the successful counting run, or of an earlier turn, would be taken
      // for one shown after a failure.
      boxes = {};
      bool failed = false;
      try {
        // Lives inside the try block, so the failing is over, by exception or not, before the
        // checks below read the directory.
        FailingCalls failing(call, n, EIO, "EREIGNIS");
        ImportForeignFile(dir.Path(), file, ForeignSource::Contacts, boxes, wait);
      } catch (const IoError& error) {
        failed = true;
        failedAt.push_back(error.Place());
      }
      // Holds in both outcomes: the cursor has to be given back while the exception passes through
      // as well as at a normal end.
      EXPECT_EQ(wait.depth, 0);
      if (failed) {
        EXPECT_EQ(dir.Read("EREIGNIS.DAT"), old);
        EXPECT_TRUE(boxes.boxes.empty());
      } else {
        // No exception means the import claimed success, and then the complete result must be
        // there. A swallowed failure with the old content would be caught here.
        EXPECT_EQ(dir.Read("EREIGNIS.DAT"), merged);  // a failure that loses nothing
      }
      for (const std::string& entry : dir.Entries()) {
        // EREIGNIS.TMP may stay because a successful merge writes it too. Any other name would be
        // a half-written file of the replacement.
        EXPECT_TRUE(entry == "EREIGNIS.DAT" || entry == "EREIGNIS.TMP") << "left behind: " << entry;
      }
    }
  }
  // The failures reached the read of EREIGNIS.DAT and every step of its replacement.
  for (const IoPlace place :
       {io_place::kEventOpen, io_place::kEventRead, io_place::kEventClose,
        io_place::kEventReplaceCreate, io_place::kEventReplaceWrite, io_place::kEventReplaceMode,
        io_place::kEventReplaceFlush, io_place::kEventReplaceClose, io_place::kEventReplace,
        io_place::kTempCreate, io_place::kTempWrite, io_place::kTempReplace}) {
    // Guards against an empty success: if the loop saw no calls, or failures were no longer
    // reported, the checks inside it would pass without having tested anything. The list covers
    // opening, reading and closing the event file, the steps of its replacement, and the temporary
    // file.
    EXPECT_NE(std::find(failedAt.begin(), failedAt.end(), place), failedAt.end())
        << place.file << ":" << place.operation;
  }
}

class ReadForeignFileTest : public test::ExchangeFixture {
 protected:
  // A gtest ASSERT cannot be used in a function that returns a value. A failed opening is
  // therefore recorded with EXPECT and an empty descriptor is returned, instead of reading an
  // optional without a value.
  FileDescriptor Opened(std::string_view name) {
    std::optional<FileDescriptor> file = OpenImportFile(dir.File(name));
    EXPECT_TRUE(file.has_value());
    return file ? std::move(*file) : FileDescriptor();
  }
};

// Read whole from its start, wherever the descriptor's offset stands, with every byte as it is.
TEST_F(ReadForeignFileTest, ReadsTheWholeFileFromItsStart) {
  std::string bytes = "BEGIN:VCARD\r\nFN:J\xC3\xBCrgen\r\n";
  // Large enough that a reader with a small buffer needs several reads. The NUL is added as a
  // single char because it would end a literal, and "\x1A" stands apart because the E of END is a
  // hex digit and would join the escape.
  bytes += std::string(200000, 'x') + '\0' + "\x1A" + "END:VCARD\r\n";
  dir.Write("kontakte.vcf", bytes);
  const FileDescriptor file = Opened("kontakte.vcf");
  // Moves the offset into the middle, so a reader that simply went on from there would lose the
  // first 100 bytes.
  ASSERT_EQ(::lseek(file.Get(), 100, SEEK_SET), 100);
  EXPECT_EQ(ReadForeignFile(file), bytes);
  dir.Write("leer.vcf", "");
  // An empty file is a valid read with an empty result and not an error.
  EXPECT_EQ(ReadForeignFile(Opened("leer.vcf")), "");
}

TEST_F(ReadForeignFileTest, AFileBeyondTheBoundIsRefusedUnread) {
  // A sparse file has the size without its bytes being written, which keeps the test quick
  // although the file lies just one byte beyond the bound.
  test::WriteSparse(dir.File("gross.vcf"), "BEGIN:VCARD\r\n", test::kFileBound + 1);
  const FileDescriptor file = Opened("gross.vcf");
  // Set up without a call to fail, after the file was opened, so it notes what ReadForeignFile
  // itself does. An empty list at the end proves that the size was judged before the first read.
  FailingCalls recorder;
  try {
    ReadForeignFile(file);
    // Reached only if nothing was thrown; without it a missing refusal would leave the catch block
    // unused and its checks unmade.
    ADD_FAILURE() << "no FileTooLarge";
  } catch (const FileTooLarge& refusal) {
    EXPECT_EQ(refusal.Subject(), kImportFileSubject);
    EXPECT_EQ(refusal.Size(), test::kFileBound + 1);
  }
  EXPECT_TRUE(recorder.Calls().empty());
  // At the bound it is read.
  test::WriteSparse(dir.File("genau.vcf"), "BEGIN:VCARD\r\n", test::kFileBound);
  EXPECT_EQ(ReadForeignFile(Opened("genau.vcf")).size(), static_cast<std::size_t>(kMaxFileBytes));
}

TEST_F(ReadForeignFileTest, AFailingReadIsTheFatalStopAtTheExchangeFile) {
  dir.Write("kontakte.vcf", "BEGIN:VCARD\r\n");
  // Opened before the failing calls are set up, so the failure hits the reading of a file that was
  // opened properly.
  const FileDescriptor file = Opened("kontakte.vcf");
  FailingCalls failing(sys::Call::Read, 1, EIO, "kontakte.vcf");
  ExpectIoError([&] { ReadForeignFile(file); }, IoCode::ReadError, io_place::kExchangeRead);
}

// The contacts' file is read and closed under the wait cursor, and what holds no card is refused
// with the box, EREIGNIS.DAT untouched.
TEST_F(ReadForeignFileTest, ContactsFromAFileWithoutCards) {
  dir.Write("EREIGNIS.DAT", EventLine(12, 24, "", "Heiligabend", "Alle"));
  dir.Write("liste.txt", "\"1.1.1990\";\"Max\";\"Geburtstag\"\r\n");
  const auto before = dir.Snapshot();
  int waitAtTheBox = -1;
  // Reading happens before it is known whether the file holds cards, so this time the cursor is
  // begun once and must be gone again when the refusal is shown. A refusal by ImportForeignFile
  // alone begins none.
  boxes.onShow = [&](const auto&) { waitAtTheBox = wait.depth; };
  EXPECT_FALSE(ImportContacts(dir.Path(), Opened("liste.txt"), boxes, wait));
  EXPECT_EQ(dir.Snapshot(), before);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, kNoContactsText);
  EXPECT_EQ(waitAtTheBox, 0);
  EXPECT_EQ(wait.begun, 1);
}

// An address book as an address book writes it, imported into the events there are, and again.
TEST_F(ReadForeignFileTest, ContactsEndToEnd) {
  // Equal to what the first card becomes, so that card has to be found as already there and this
  // record kept.
  const std::string oma = EventLine(3, 7, "1930", "Geburtstag", "Oma");
  dir.Write("EREIGNIS.DAT", oma);
  dir.Write("kontakte.vcf",
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Oma\r\nN:;Oma;;;\r\nBDAY:1930-03-07\r\n"
            "END:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:J\xC3\xBCrgen M\xC3\xBCller\r\n"
            "N:M\xC3\xBCller;J\xC3\xBCrgen;;;\r\nTEL;TYPE=CELL:+49 170 1234567\r\n"
            "BDAY:1975-01-02\r\nX-ANNIVERSARY:2001-06-09\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xC5\x81ukasz\r\nBDAY:--1224\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ohne Datum\r\nEMAIL:o@example.org\r\n"
            "END:VCARD\r\n");
  // Four cards give four events: Oma is there already, the second card has a birthday and an
  // anniversary, the third a birthday without a year, and the fourth no date at all. That makes 2
  // birthdays and 1 anniversary stored, 1 already there, and 1 name changed for its first letter.
  EXPECT_TRUE(ImportContacts(dir.Path(), Opened("kontakte.vcf"), boxes, wait));
  const std::string events = Joined({
      EventLine(1, 2, "1975", "Geburtstag", "J\xFCrgen M\xFCller"),
      oma,
      EventLine(6, 9, "2001", "Hochzeitstag", "J\xFCrgen M\xFCller"),
      EventLine(12, 24, "", "Geburtstag", "Lukasz"),
  });
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), events);
  // The file is opened anew because the first import took over its descriptor and closed it.
  EXPECT_TRUE(ImportContacts(dir.Path(), Opened("kontakte.vcf"), boxes, wait));
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), events);
  // The boxes are not cleared between the imports, so the first entry belongs to the first import
  // and the second to the repeat.
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(Readable(boxes.boxes[0].text),
            Readable("2 Geburtstage und 1 Hochzeitstag aus 4 Kontakten \xFC"
                     "bernommen; 1 war schon da; 1 Name angepasst."));
  // Now 4 events were there, by coincidence as many as there are contacts: the card without a date
  // adds none and the second card adds two.
  EXPECT_EQ(Readable(boxes.boxes[1].text),
            Readable("Keine neuen Ereignisse aus 4 Kontakten; 4 waren schon da."));
  EXPECT_EQ(wait.depth, 0);
}

TEST_F(ReadForeignFileTest, ContactsWhoseFileFailsToCloseAreTheFatalStop) {
  dir.Write("kontakte.vcf", "BEGIN:VCARD\r\nEND:VCARD\r\n");
  FileDescriptor file = Opened("kontakte.vcf");
  FailingCalls failing(sys::Call::Close, 1, EIO, "kontakte.vcf");
  // The descriptor is moved into the import, which thereby closes it itself and can report a
  // failure. Were it left to a destructor, the error could not be thrown from there.
  ExpectIoError([&] { ImportContacts(dir.Path(), std::move(file), boxes, wait); },
                IoCode::ReadError, io_place::kExchangeClose);
  EXPECT_FALSE(Exists("EREIGNIS.DAT"));
  // The import ends with the exception, so there is neither a closing box nor one about missing
  // dates, although the card was read in full.
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(wait.depth, 0);
}

}  // namespace
}  // namespace jb
