// The calendar export read back by the calendar import: what the program put out comes back as it
// was, and what it already holds is not stored twice.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Paths.h"
#include "calendar/EventFile.h"
#include "calendar/EventSort.h"
#include "calendar/EventStore.h"
#include "exchange/ForeignImport.h"
#include "exchange/ical/CalendarCommands.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

using test::EventLine;
using test::Joined;
using test::TempDir;

// A sorted file of calendar dates without duplicates: every month, the first and last days, 29
// February in a leap and a common year and without one, unknown years in both forms, the first and
// the last year the columns take, umlauts, the characters iCalendar escapes, and bytes that UTF-8
// text cannot carry.
std::string SortedCalendarFile() {
  std::vector<std::string> lines = {
      EventLine("01", "01", "1950", "Geburtstag", "Neujahrskind"),
      EventLine("01", "31", "    ", "Hochzeitstag", "Oma und Opa"),
      EventLine("02", "28", "0001", "Jahrestag", "Ganz alt"),
      EventLine("02", "29", "1960", "Geburtstag", "Schaltkind"),
      EventLine("02", "29", "1961", "Geburtstag", "Schaltkind im Gemeinjahr"),
      EventLine("02", "29", "    ", "Geburtstag", "Schaltkind ohne Jahr"),
      EventLine("03", "07", "1955",
                "Gr\xF6\xDF"
                "enwahn \xC4rger",
                "J\xFCrgen M\xFCller-L\xFC"
                "denscheid \x80 \x84x\x93"),
      EventLine("04", "01", "1999", "Feier, rund; halb \\ ganz", "Max \"Maxi\" Mustermann, Dr."),
      EventLine("06", "15", "0000", "Namenstag", "Veit"),
      EventLine("08", "08", "1988", "Sommerfest", std::string("Z\0\x81\x8D\x8F\x90\x9D", 7)),
      EventLine("10", "31", "2999", "Reformationstag", "Zukunft"),
      EventLine("12", "31", "2000", "Silvester", std::string(36, 'S')),
  };
  return Joined(lines);
}

class CalendarRoundTrip : public ::testing::Test {
 protected:
  // The events of from exported as a calendar and imported into to.
  ForeignImportReport ExportAndImport(const TempDir& from, const TempDir& into) {
    CalendarExportReport exported;
    const std::string calendar = CalendarText(from.Path(), exported);
    EXPECT_EQ(exported.noFixedDay + exported.malformedDate, 0u);
    const ForeignFile read = ReadICalendar(calendar);
    EXPECT_TRUE(read.recognised);
    EXPECT_EQ(read.unreadable + read.notYearly, 0u);
    return MergeForeignEvents(into.Path(), read);
  }

  TempDir source_;
  TempDir target_;
};

TEST_F(CalendarRoundTrip, AnEmptyFileReceivesTheExportedFileByteForByte) {
  const std::string events = SortedCalendarFile();
  ASSERT_EQ(SortedEventBytes(events), events) << "the fixture must be sorted";
  source_.Write(kEventFileName, events);

  const ForeignImportReport report = ExportAndImport(source_, target_);

  EXPECT_EQ(target_.Read(kEventFileName), events);
  EXPECT_EQ(report.alreadyThere, 0u);
  EXPECT_EQ(report.namesChanged, 0u);
  EXPECT_EQ(report.textsCut, 0u);
}

TEST_F(CalendarRoundTrip, ACalendarImportedIntoItsOwnFileAddsNothing) {
  const std::string events = SortedCalendarFile();
  source_.Write(kEventFileName, events);

  const ForeignImportReport report = ExportAndImport(source_, source_);

  EXPECT_EQ(source_.Read(kEventFileName), events);
  EXPECT_EQ(report.alreadyThere, events.size() / kEventRecordSize);
}

TEST_F(CalendarRoundTrip, OnlyTheEventsAFileLacksAreAdded) {
  const std::string events = SortedCalendarFile();
  source_.Write(kEventFileName, events);
  // Every other event is there already; the others are appended and sorted in, as the text
  // import sorts in what it appends.
  std::string half;
  std::string missing;
  for (std::size_t at = 0; at < events.size(); at += kEventRecordSize)
    (at / kEventRecordSize % 2 == 0 ? half : missing).append(events, at, kEventRecordSize);
  target_.Write(kEventFileName, half);

  const ForeignImportReport report = ExportAndImport(source_, target_);

  EXPECT_EQ(target_.Read(kEventFileName), SortedEventBytes(half + missing));
  EXPECT_EQ(report.alreadyThere, half.size() / kEventRecordSize);
}

}  // namespace
}  // namespace jb
