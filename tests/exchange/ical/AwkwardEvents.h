#pragma once
// An EREIGNIS.DAT of awkward events for the calendar export: every month the date columns take
// (0 to 19) with the days that run over a month's end or stop short of it, with and without years,
// 29 February in leap and common years, identical records, texts that need escaping and folding,
// and lines whose dates cannot be read.

#include <iterator>
#include <string>
#include <vector>

#include "tests/fakes/EventLine.h"

namespace jb::test {

struct AwkwardEvents {
  std::vector<std::string> lines;  // 82 bytes each, in file order
  std::size_t malformed = 0;       // lines whose date columns cannot be read
};

inline AwkwardEvents MakeAwkwardEvents() {
  AwkwardEvents events;
  auto add = [&](std::string line) { events.lines.push_back(std::move(line)); };
  // Known years, common and leap ones, the first and the last the columns take, one inside the
  // years compared, and the forms that give no year.
  // Thirteen of them, so that each day of the table meets each in one month or another.
  const char* const years[] = {"1950", "    ", "1961", "0000", "1960", "2030", "19 5",
                               "0001", "2999", "1900", "2000", "1972", "2020"};
  const int days[] = {0, 1, 5, 15, 27, 28, 29, 30, 31, 32, 35, 39};
  std::size_t n = 0;
  for (int month = 0; month <= 19; ++month) {
    for (const int day : days) {
      const char* year = years[n++ % std::size(years)];
      add(EventLine(month, day, year, "Jahrestag",
                    "Ereignis " + std::to_string(month) + "/" + std::to_string(day) + "/" + year));
    }
  }
  for (const char* year : {"1960", "1961", "1900", "2000", "    ", "0000", "0001", "2999"}) {
    add(EventLine("02", "29", year, "Geburtstag", std::string("Schaltkind ") + year));
  }
  // Identical records, apart and together.
  const std::string twin = EventLine("06", "15", "1980", "Geburtstag", "Zwilling");
  add(twin);
  add(EventLine("06", "15", "1980", "Geburtstag", "Zwilling, der andere"));
  add(twin);
  add(twin);
  // Texts: umlauts to the last column, the characters iCalendar escapes, a comma between
  // categories, bytes UTF-8 text cannot carry, and a text only of blanks.
  add(EventLine("03", "07", "1955",
                "Gr\xF6\xDF"
                "enwahn \xC4rger \xDC"
                "bermut \xE4\xF6\xFC\xDF!",
                "J\xFCrgen M\xFCller-L\xFC"
                "denscheid \xC4\xD6\xDC\xE4\xF6\xFC\xDF \x80 \x84"
                "x\x93"));
  add(EventLine("04", "01", "1999", "Feier, rund; halb \\ ganz",
                "Max \"Maxi\" Mustermann, Dr.; C:\\Pfad"));
  add(EventLine("08", "08", "1988", "Sommerfest",
                std::string("Z\x1A"
                            "e\0\x81\x8D\x8F\x90\x9D",
                            9)));
  add(EventLine("09", "09", "1999", "", "Nur ein Name"));
  add(EventLine("10", "10", "    ", "Nur ein Anlass", ""));
  add(EventLine("11", "11", "1911", "\t", "Tab\tim\x01Namen\x7F"));
  // The announcement cannot read these dates: letters, blanks, the year 3000, a day of 4x.
  const std::size_t before = events.lines.size();
  add(EventLine("ab", "07", "1955", "Geburtstag", "Buchstaben"));
  add(EventLine("  ", "07", "1955", "Geburtstag", "Ohne Monat"));
  add(EventLine("03", "07", "3000", "Geburtstag", "Jahr 3000"));
  add(EventLine("03", "4x", "1955", "Geburtstag", "Tag 4x"));
  add(EventLine("2", "7", "1955", "Geburtstag", "Einstellig"));
  events.malformed = events.lines.size() - before;
  return events;
}

}  // namespace jb::test
