/*
 * Gives vCard texts to ReadVCards and compares the events, counts and UIDs it returns with
 * expected ones. Card and Lines build the input; Shown turns events, actual and expected alike,
 * into one line of text each, so that whole lists can be compared in order. Three groups of tests
 * use this: a table of cards and files with their events and counts, a table for the UID alone,
 * and a test that cuts one file after every byte and works out independently what must remain. A
 * year of 0 stands for a date without a year throughout.
 */
#include "exchange/VCardReader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jb {
namespace {

// An event as one line, so that a failing case shows every field of every event.
std::string Shown(const ForeignEvent& event) {
  // The order must follow that of ForeignKind, because the kind's number is the index. Both sides
  // of a comparison go through this table, so a wrong order would not fail a test but would print
  // misleading names; a kind beyond the fourth would read past the end.
  static constexpr const char* kKinds[] = {"Birthday", "Anniversary", "Deathday", "Other"};
  // A birthday on 14 April without a year becomes "Birthday | Anna | Geburtstag | 14.4.0". The UID
  // is left out here and has its own table, UidCases.
  return std::string(kKinds[static_cast<int>(event.kind)]) + " | " + event.name + " | " +
         event.occasion + " | " + std::to_string(event.day) + "." + std::to_string(event.month) +
         "." + std::to_string(event.year) + (event.record ? " | record" : "");
}

std::vector<std::string> Shown(const std::vector<ForeignEvent>& events) {
  std::vector<std::string> lines;
  for (const ForeignEvent& event : events) {
    lines.push_back(Shown(event));
  }
  return lines;
}

ForeignEvent Event(ForeignKind kind, std::string name, std::string occasion, int day, int month,
                   int year) {
  // Record and uid keep their defaults. An event that came back with a record would show " |
  // record" at its end and so differ from the expected text.
  ForeignEvent event;
  event.kind = kind;
  event.name = std::move(name);
  event.occasion = std::move(occasion);
  event.day = day;
  event.month = month;
  event.year = year;
  return event;
}
// The occasion is the fixed German word the reader must supply itself, since a BDAY line carries
// only a date. Anniversary and Deathday work the same way.
std::string Birthday(std::string name, int day, int month, int year) {
  return Shown(Event(ForeignKind::Birthday, std::move(name), "Geburtstag", day, month, year));
}
std::string Anniversary(std::string name, int day, int month, int year) {
  return Shown(Event(ForeignKind::Anniversary, std::move(name), "Hochzeitstag", day, month, year));
}
std::string Deathday(std::string name, int day, int month, int year) {
  return Shown(Event(ForeignKind::Deathday, std::move(name), "Todestag", day, month, year));
}
// The occasion comes from the card's label here. An X-ABDATE whose group has no label, or which
// has no group at all, must give "Jahrestag".
std::string Other(std::string name, std::string occasion, int day, int month, int year) {
  return Shown(Event(ForeignKind::Other, std::move(name), std::move(occasion), day, month, year));
}

// The defaults describe a file with one complete card and no trouble, so a case names only what
// differs: {.textDates = 2} still expects one source, nothing unreadable and a recognised file.
struct Counts {
  // Complete cards, also those that give no event: three cards of which two have no date still
  // count as 3. A card nested in an AGENT is not counted.
  std::size_t sources = 1;
  std::size_t unreadable = 0;
  // Counted from 1, and 0 when no card is unreadable. It is the line of the card's BEGIN, not the
  // line where the fault is noticed.
  std::size_t firstUnreadableLine = 0;
  // Dates marked VALUE=text as well as dates that name no valid day. An empty or blank date counts
  // as neither a text date nor an event.
  std::size_t textDates = 0;
  // False only when no card begins anywhere; a file with nothing but a cut-off card is still
  // recognised.
  bool recognised = true;
  friend bool operator==(const Counts&, const Counts&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Counts& c) {
    return os << "sources " << c.sources << ", unreadable " << c.unreadable << " from line "
              << c.firstUnreadableLine << ", text dates " << c.textDates
              << (c.recognised ? "" : ", not recognised");
  }
};

Counts CountsOf(const ForeignFile& file) {
  // Filled by position, so the order must be that of the fields in Counts. Four of them have the
  // same type, and two swapped ones would compile without complaint.
  return {file.sources, file.unreadable, file.firstUnreadableLine, file.textDates, file.recognised};
}

// The lines with CR LF after each.
std::string Lines(const std::vector<std::string>& lines, std::string_view end = "\r\n") {
  // The last line gets its line end too. A case about a missing one writes its text out by hand.
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += end;
  }
  return text;
}

// A whole card of the version with the lines between VERSION and END.
std::string Card(std::string version, std::vector<std::string> lines,
                 std::string_view end = "\r\n") {
  lines.insert(lines.begin(), {"BEGIN:VCARD", "VERSION:" + version});
  lines.push_back("END:VCARD");
  return Lines(lines, end);
}

std::string Repeated(std::string_view text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) {
    all += text;
  }
  return all;
}

// The constructor lets a row leave out its counts and take the defaults of Counts; an explicit
// {.sources = 3} still works as the last argument.
struct CardCase {
  CardCase(std::string name_, std::string input_, std::vector<std::string> events_,
           Counts counts_ = {})
      : name(std::move(name_)),
        input(std::move(input_)),
        events(std::move(events_)),
        counts(counts_) {}

  std::string name;
  std::string input;
  // In the order of the date lines in the file, not sorted by date or kind. A label may stand
  // before or after its date without changing this.
  std::vector<std::string> events;
  Counts counts;
  // A failing case is named by its name, not by its bytes.
  friend void PrintTo(const CardCase& c, std::ostream* os) { *os << c.name; }
};

// BEGIN, END, property names, parameters and groups count in any case. FN gives the name; if it is
// missing or blank, N does, as given name and family name: "Schmidt;Anna;Maria;Dr.;jun." becomes
// "Anna Schmidt". Version 2.1 undoes only the escaped semicolon, 3.0 and 4.0 also the comma, the
// backslash and \n, which becomes a blank. An unknown escape such as \q stays as it is.
std::vector<CardCase> CardCases() {
  // Five lines with its BEGIN and END. With bernd it frames the faulty cards in the cases on whole
  // files, to show that one bad card costs neither of its neighbours.
  const std::string anna = Card("3.0", {"FN:Anna Schmidt", "BDAY:1980-04-14"});
  // More labels than a card is searched through in turn: the first of a group still counts.
  std::vector<std::string> manyLabels = {"FN:Anna", "item3.X-ABLabel:Erstes"};
  // One event for each date, in the order of the dates, which is the reverse of the labels' order.
  std::vector<std::string> manyLabelEvents;
  // Runs downwards so that labels and dates stand in opposite orders; pairing them by position
  // instead of by group would give wrong occasions. With the extra one for item3 this makes eleven
  // labels.
  for (int i = 10; i >= 1; --i) {
    manyLabels.push_back("item" + std::to_string(i) + ".X-ABLabel:Tag " + std::to_string(i));
  }
  for (int i = 1; i <= 10; ++i) {
    // The fourth date writes its group as ITEM4 while its label has item4, so the match must
    // ignore case here as well.
    manyLabels.push_back((i == 4 ? "ITEM" : "item") + std::to_string(i) + ".X-ABDATE:2001-01-" +
                         (i < 10 ? "0" : "") + std::to_string(i));
    // item3 has two labels, "Erstes" and later "Tag 3", and the first one wins.
    manyLabelEvents.push_back(
        Other("Anna", i == 3 ? "Erstes" : "Tag " + std::to_string(i), i, 1, 2001));
  }
  // Placed after damaged or stray lines, it shows that the reader finds its way back to the next
  // BEGIN:VCARD.
  const std::string bernd = Card("3.0", {"FN:Bernd Bauer", "BDAY:1975-11-02"});
  // Of the nine dates in DatesThatCannotBeRead the first eight count as text dates: 30 February,
  // 31 April, month 13 and day 0 among them. The ninth, 1975-02-29, is accepted although 1975 has
  // no such day, since 29 February is allowed in any year. "Ldenscheid" with its umlaut is written
  // as two literals because the d and e after \xBC would be read as further hex digits.
  return {
      // Google: a birthday without a year, and its events as Apple's X-ABDATE pairs.
      {"Google",
       Card("3.0", {"FN:Anna Schmidt", "N:Schmidt;Anna;;;", "BDAY:--0414",
                    "item1.X-ABDATE:2010-06-20", "item1.X-ABLabel:_$!<Anniversary>!$_",
                    "item2.X-ABDATE:2015-03-01", "item2.X-ABLabel:Kennenlerntag"}),
       {Birthday("Anna Schmidt", 14, 4, 0), Anniversary("Anna Schmidt", 20, 6, 2010),
        Other("Anna Schmidt", "Kennenlerntag", 1, 3, 2015)}},
      // Apple: the placeholder year 1604, and labels before or after their dates.
      {"Apple",
       Card("3.0", {"PRODID:-//Apple Inc.//macOS 13.0//EN", "N:M\xC3\xBCller;J\xC3\xBCrgen;;;",
                    "FN:J\xC3\xBCrgen M\xC3\xBCller", "BDAY;X-APPLE-OMIT-YEAR=1604:1604-04-14",
                    "item2.X-ABLabel:_$!<Anniversary>!$_", "item1.X-ABDATE;type=pref:2001-09-08",
                    "item2.X-ABDATE:1999-09-09", "item1.X-ABLabel:_$!<Other>!$_",
                    "item3.X-ABDATE:1604-12-24", "item3.X-ABLabel:Namenstag"}),
       {Birthday("J\xC3\xBCrgen M\xC3\xBCller", 14, 4, 0),
        Other("J\xC3\xBCrgen M\xC3\xBCller", "Other", 8, 9, 2001),
        Anniversary("J\xC3\xBCrgen M\xC3\xBCller", 9, 9, 1999),
        Other("J\xC3\xBCrgen M\xC3\xBCller", "Namenstag", 24, 12, 0)}},
      {"AppleYear1604WithoutTheParameter",
       Card("3.0", {"FN:Anna", "BDAY:1604-02-29"}),
       {Birthday("Anna", 29, 2, 0)}},
      // The placeholder year stands for none only where the date has it.
      {"AppleOmitYearOfAnotherYear",
       Card("3.0", {"FN:Anna", "BDAY;X-APPLE-OMIT-YEAR=1604:1980-04-14",
                    "ANNIVERSARY;X-APPLE-OMIT-YEAR:2001-05-12"}),
       {Birthday("Anna", 14, 4, 1980), Anniversary("Anna", 12, 5, 0)}},
      {"AbDateWithoutLabel",
       Card("3.0", {"FN:Anna", "item1.X-ABDATE:2001-05-12", "X-ABDATE:2002-06-13",
                    "item2.X-ABLabel:Taufe"}),
       {Other("Anna", "Jahrestag", 12, 5, 2001), Other("Anna", "Jahrestag", 13, 6, 2002)}},
      {"ManyLabels", Card("3.0", manyLabels), manyLabelEvents},
      {"AbLabelFirstOfItsGroupCounts",
       Card("3.0", {"FN:Anna", "ITEM7.x-abdate:2001-05-12", "item7.X-ABLabel:  Taufe  ",
                    "item7.X-ABLabel:Firmung"}),
       {Other("Anna", "Taufe", 12, 5, 2001)}},

      // Android: 2.1 with quoted-printable UTF-8 and soft line breaks, one inside a character.
      {"Android",
       Card("2.1", {"N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;",
                    "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=",
                    "=BCller-L=C3=BCdensche=", "id", "BDAY:1980-04-14"}),
       {Birthday("J\xC3\xBCrgen M\xC3\xBCller-L\xC3\xBC"
                 "denscheid",
                 14, 4, 1980)}},
      {"BareQuotedPrintableParameter",
       Card("2.1", {"N;quoted-printable;charset=utf-8:M=C3=BCller;J=C3=BCrgen", "BDAY:19800414"}),
       {Birthday("J\xC3\xBCrgen M\xC3\xBCller", 14, 4, 1980)}},
      // After a soft break the next line is the value's, leading blank and all.
      {"SoftBreakKeepsTheNextLinesBlank",
       Card("2.1", {"FN;ENCODING=QUOTED-PRINTABLE:Anna=", " Schmidt=3D=", "", "BDAY:19800414"}),
       {Birthday("Anna Schmidt=", 14, 4, 1980)}},
      // A writer that ends a value in '=' still ends its card.
      {"SoftBreakBeforeTheEndOfTheCard",
       Lines({"BEGIN:VCARD", "VERSION:2.1", "BDAY:19800414",
              "FN;ENCODING=QUOTED-PRINTABLE:Anna=", "END:VCARD"}),
       {Birthday("Anna", 14, 4, 1980)}},
      {"SoftBreakOnlyInQuotedPrintable",
       Card("2.1", {"FN:Anna=", "BDAY:19800414"}),
       {Birthday("Anna=", 14, 4, 1980)}},

      // Folding: the line end and one blank go, even inside a UTF-8 character.
      {"FoldInsideACharacter",
       Card("3.0", {"FN:J\xC3", " \xBCrgen M\xC3\xBC", "\tller", "BDAY:1980-04-14"}),
       {Birthday("J\xC3\xBCrgen M\xC3\xBCller", 14, 4, 1980)}},
      {"FoldInsideTheNameAndTheDate",
       Card("4.0", {"F", " N:Anna", "BD", " AY:1980", " -04-14"}),
       {Birthday("Anna", 14, 4, 1980)}},

      // Character sets: Latin-1 and Windows-1252 both read as Windows-1252.
      {"CharsetLatin1",
       Card("2.1", {"FN;CHARSET=ISO-8859-1:J\xFCrgen M\xFCller \x80", "BDAY:19800414"}),
       {Birthday("J\xC3\xBCrgen M\xC3\xBCller \xE2\x82\xAC", 14, 4, 1980)}},
      {"CharsetQuotedAndLowerCase",
       Card("3.0", {"FN;charset=\"windows-1252\":\x8Akoda", "BDAY:19800414"}),
       {Birthday("\xC5\xA0koda", 14, 4, 1980)}},
      {"CharsetLatin1QuotedPrintable",
       Card("2.1", {"FN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:J=FCrgen", "BDAY:19800414"}),
       {Birthday("J\xC3\xBCrgen", 14, 4, 1980)}},
      {"Version21WithoutCharsetInWindows1252",
       Card("2.1", {"N:M\xFCller;J\xFCrgen", "FN:\x84J\xFCrgen\x93", "BDAY:19800414"}),
       {Birthday("\xE2\x80\x9EJ\xC3\xBCrgen\xE2\x80\x9C", 14, 4, 1980)}},
      {"Version21WithoutCharsetInUtf8",
       Card("2.1", {"FN:J\xC3\xBCrgen", "BDAY:19800414"}),
       {Birthday("J\xC3\xBCrgen", 14, 4, 1980)}},
      {"Version30IsUtf8AndIllFormedBytesAreReplaced",
       Card("3.0", {"FN:J\xFCrgen", "BDAY:19800414"}),
       {Birthday("J\xEF\xBF\xBDrgen", 14, 4, 1980)}},
      {"UnknownCharsetReadAsNone",
       Card("3.0", {"FN;CHARSET=Shift_JIS:Anna", "BDAY:19800414"}),
       {Birthday("Anna", 14, 4, 1980)}},

      // Names.
      {"NameFromNWhenFnIsMissing",
       Card("3.0", {"N:Schmidt;Anna;Maria;Dr.;jun.", "BDAY:19800414"}),
       {Birthday("Anna Schmidt", 14, 4, 1980)}},
      {"NameFromNWhenFnIsEmpty",
       Card("3.0", {"FN:  ", "N:Schmidt;Anna", "BDAY:19800414"}),
       {Birthday("Anna Schmidt", 14, 4, 1980)}},
      {"NameFromNFamilyOnly",
       Card("3.0", {"N:Schmidt;;;;", "BDAY:19800414"}),
       {Birthday("Schmidt", 14, 4, 1980)}},
      {"NameFromNGivenOnly",
       Card("3.0", {"N:;Anna", "BDAY:19800414"}),
       {Birthday("Anna", 14, 4, 1980)}},
      {"NameEscapes30",
       Card("3.0", {"FN:  Schmidt\\, Anna\\; Dr.\\\\X\\nY\\q  ", "BDAY:19800414"}),
       {Birthday("Schmidt, Anna; Dr.\\X Y\\q", 14, 4, 1980)}},
      {"NameEscapedSemicolonInN",
       Card("4.0", {"N:O\\;Brien\\,;Se\\\\an", "BDAY:19800414"}),
       {Birthday("Se\\an O;Brien,", 14, 4, 1980)}},
      {"NameEscapes21OnlyTheSemicolon",
       Card("2.1", {"N:O\\;Brien\\,;Se\\\\an", "BDAY:19800414"}),
       {Birthday("Se\\\\an O;Brien\\,", 14, 4, 1980)}},
      {"NoNameAtAll", Card("3.0", {"BDAY:19800414"}), {Birthday("", 14, 4, 1980)}},
      // 128 times the two bytes of an umlaut, not 127 and one byte of the next.
      {"LongNameCutBetweenCharacters",
       Card("3.0", {"FN:x" + Repeated("\xC3\xA4", 300), "BDAY:19800414"}),
       {Birthday("x" + Repeated("\xC3\xA4", 127), 14, 4, 1980)}},
      {"ControlCharactersBecomeBlanks",
       Card("4.0", {"FN:Anna\tSchmidt\x01", "BDAY:19800414"}),
       {Birthday("Anna Schmidt", 14, 4, 1980)}},

      // Anniversaries and days of death as their writers name them, names and parameters in any
      // case and with groups.
      {"Evolution",
       Card("3.0", {"FN:Anna", "X-EVOLUTION-ANNIVERSARY:2005-06-18", "X-ANNIVERSARY:2005-06-19"}),
       {Anniversary("Anna", 18, 6, 2005), Anniversary("Anna", 19, 6, 2005)}},
      {"KAddressBook",
       Card("3.0", {"FN:Anna", "X-KADDRESSBOOK-X-Anniversary:2001-05-12"}),
       {Anniversary("Anna", 12, 5, 2001)}},
      {"Version40",
       Card("4.0", {"FN:Anna", "DEATHDATE:19991231T235900Z", "ANNIVERSARY:20050618",
                    "BDAY;VALUE=date-and-or-time:19800414T0930+0100", "bday;value=DATE:--0229",
                    "ANNIVERSARY:--06-18", "item9.Bday:1980-04-14+01:00"}),
       {Deathday("Anna", 31, 12, 1999), Anniversary("Anna", 18, 6, 2005),
        Birthday("Anna", 14, 4, 1980), Birthday("Anna", 29, 2, 0), Anniversary("Anna", 18, 6, 0),
        Birthday("Anna", 14, 4, 1980)}},
      {"QuotedParameterWithColon",
       Card("4.0", {"FN;ALTID=\"x:1\";LANGUAGE=de:Anna", "BDAY;X-NOTE=\"a;b:c\":19800414"}),
       {Birthday("Anna", 14, 4, 1980)}},

      // Dates that are no day of the year.
      {"DatesAsText",
       Card("4.0", {"FN:Anna", "BDAY;VALUE=text:im Fr\xC3\xBChjahr",
                    "DEATHDATE;VALUE=TEXT:1999-12-31", "ANNIVERSARY:20050618"}),
       {Anniversary("Anna", 18, 6, 2005)},
       {.textDates = 2}},
      {"DatesThatCannotBeRead",
       Card("3.0", {"FN:Anna", "BDAY:1980-02-30", "BDAY:1980-13-01", "BDAY:14.04.1980",
                    "BDAY:1980-04", "BDAY:---14", "BDAY:198004141", "BDAY:1980-04-00",
                    "BDAY:1980-04-31", "BDAY:1975-02-29"}),
       {Birthday("Anna", 29, 2, 1975)},
       {.textDates = 8}},
      {"EmptyDateIsNoDate", Card("3.0", {"FN:Anna", "BDAY:", "BDAY:  "}), {}},
      {"CardsWithoutADate",
       Card("3.0", {"FN:Anna", "TEL:123"}) + Card("4.0", {"FN:Bernd"}) + bernd,
       {Birthday("Bernd Bauer", 2, 11, 1975)},
       {.sources = 3}},

      // Whole files: what stands around and between the cards.
      {"UnreadableCardBetweenGoodOnes",
       anna + Lines({"BEGIN:VCARD", "VERSION:3.0", "FN:Ohne Ende", "BDAY:1990-01-01"}) + bernd,
       {Birthday("Anna Schmidt", 14, 4, 1980), Birthday("Bernd Bauer", 2, 11, 1975)},
       {.sources = 2, .unreadable = 1, .firstUnreadableLine = 6}},
      {"UnreadableCardAtTheEnd",
       anna + "\r\n" + bernd + Lines({"BEGIN:VCARD", "FN:Ohne Ende", "BDAY:1990-01-01"}) +
           Lines({"BEGIN:VCARD", "BDAY:1990-01-01"}),
       {Birthday("Anna Schmidt", 14, 4, 1980), Birthday("Bernd Bauer", 2, 11, 1975)},
       {.sources = 2, .unreadable = 2, .firstUnreadableLine = 12}},
      {"BomBlankLinesAndJunk",
       "\xEF\xBB\xBFvon Hand angelegt\r\n\r\n" + anna + "\r\n\r\nEND:VCARD\r\nFN:Zwischen\r\n" +
           bernd + "--\r\n",
       {Birthday("Anna Schmidt", 14, 4, 1980), Birthday("Bernd Bauer", 2, 11, 1975)},
       {.sources = 2}},
      {"LineEndsLf",
       Card("3.0", {"FN:Anna", " Schmidt", "BDAY:1980-04-14"}, "\n"),
       {Birthday("AnnaSchmidt", 14, 4, 1980)}},
      {"LineEndsCr",
       Card("3.0", {"FN:Anna", "  Schmidt", "BDAY:1980-04-14"}, "\r"),
       {Birthday("Anna Schmidt", 14, 4, 1980)}},
      {"LineEndsMixedAndLastLineWithoutOne",
       "BEGIN:VCARD\rVERSION:3.0\nFN:Anna\r\n\n\rBDAY:1980-04-14\r\nEND:VCARD",
       {Birthday("Anna", 14, 4, 1980)}},
      {"CaseOfBeginAndEnd",
       Lines({"begin:vcard", "FN:Anna", "BDAY:19800414", "End:VCard"}),
       {Birthday("Anna", 14, 4, 1980)}},
      // 2.1's AGENT: the agent's card inside the contact's, its dates not the contact's.
      {"AgentCardInside",
       Card("2.1", {"FN:Anna", "AGENT:", "BEGIN:VCARD", "VERSION:2.1", "FN:Bernd", "BDAY:19750101",
                    "END:VCARD", "BDAY:19800414"}) +
           Card("2.1", {"FN:Carla", "AGENT:BEGIN:VCARD", "FN:Dora", "BDAY:19700101", "END:VCARD",
                        "BDAY:19810515"}) +
           Card("3.0", {"FN:Emil", "AGENT:BEGIN:VCARD\\nFN:Franz\\nEND:VCARD", "BDAY:19820616"}),
       {Birthday("Anna", 14, 4, 1980), Birthday("Carla", 15, 5, 1981),
        Birthday("Emil", 16, 6, 1982)},
       {.sources = 3}},
      // A BEGIN:VCARD without an AGENT before it begins a card of its own.
      {"BeginInsideACardWithoutAgent",
       Lines({"BEGIN:VCARD", "FN:Anna", "BDAY:19800414", "BEGIN:VCARD", "FN:Bernd", "BDAY:19750101",
              "END:VCARD"}),
       {Birthday("Bernd", 1, 1, 1975)},
       {.sources = 1, .unreadable = 1, .firstUnreadableLine = 1}},
      {"NoVCard",
       Lines({"Name;Geburtstag", "Anna;14.04.1980", "BDAY:19800414"}),
       {},
       {.sources = 0, .recognised = false}},
      {"EmptyFile", "", {}, {.sources = 0, .recognised = false}},
      {"UnreadableOnly",
       "BEGIN:VCARD\r\nBDAY:19800414\r\n",
       {},
       {.sources = 0, .unreadable = 1, .firstUnreadableLine = 1}},
  };
}

// Character sets in the table: a 2.1 card without CHARSET is read as UTF-8 when its bytes are
// valid UTF-8 and otherwise as Windows-1252, so \x84 becomes a low quotation mark. A 3.0 card is
// UTF-8 in any case, and a lone \xFC turns into the replacement character EF BF BD.
// CHARSET=ISO-8859-1 also means Windows-1252: \x80 gives the euro sign, which Latin-1 itself does
// not have.
class ReadVCardsTest : public ::testing::TestWithParam<CardCase> {};

// Nesting is decided by AGENT. After an AGENT line a BEGIN:VCARD opens an inner card, whose END
// closes only that card, so the contact's BDAY after it still counts. Without AGENT a second BEGIN
// gives up the open card as unreadable and starts a new one.
TEST_P(ReadVCardsTest, GivesTheEventsAndCounts) {
  const CardCase& c = GetParam();
  const ForeignFile file = ReadVCards(c.input);
  // Compares whole lists, so a missing, additional or misplaced event fails too, and the message
  // shows all of them.
  EXPECT_EQ(Shown(file.events), c.events);
  EXPECT_EQ(CountsOf(file), c.counts);
  // No row has an event that is not yearly, so the expected value is fixed here and is not part of
  // Counts.
  EXPECT_EQ(file.notYearly, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cards, ReadVCardsTest, ::testing::ValuesIn(CardCases()),
                         [](const auto& row) { return row.param.name; });

// The card's UID on each of its events, as the text the card means: escapes undone, folded lines
// joined, Windows-1252 of a 2.1 card in UTF-8, the blanks around it gone, cut at the names' bound
// without splitting a character.
struct UidCase {
  std::string name;
  std::string input;
  // One entry for each event, not for each card: a card with two dates lists its UID twice, and a
  // card without a UID still has an entry for its event.
  std::vector<std::string> uids;  // of each event, in order
  friend void PrintTo(const UidCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<UidCase> UidCases() {
  // 127 two-byte characters (254 bytes), then one more: 256 would cut it in two.
  const std::string longUid = "u" + Repeated("\xC3\xA4", 128);
  // 1 + 127 * 2 = 255 bytes, where longUid has 257. The cut goes back to the last whole character.
  const std::string longUidCut = "u" + Repeated("\xC3\xA4", 127);
  // A UID may stand after the dates it belongs to, so an event's UID is settled only once the rest
  // of its card has been read. UIDs that are only blanks are passed over, and of the others the
  // first counts. Neither the UID of the card before nor that of an AGENT's inner card may carry
  // over.
  return {
      {"OnEveryEventOfTheCard",
       Card("3.0", {"UID:urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1", "FN:Anna",
                    "BDAY:1980-04-14", "ANNIVERSARY:2005-06-20"}),
       {"urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1",
        "urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1"}},
      {"AfterTheDates", Card("4.0", {"FN:Anna", "BDAY:19800414", "UID:  spaet  "}), {"spaet"}},
      {"EscapesUndone",
       Card("3.0", {"FN:Anna", "BDAY:19800414", "UID:a\\,b\\;c\\\\d"}),
       {"a,b;c\\d"}},
      {"FoldedLineJoined",
       Card("3.0", {"FN:Anna", "BDAY:19800414", "UID:abc", " def"}),
       {"abcdef"}},
      {"FirstThatHoldsMoreThanBlanks",
       Card("3.0", {"UID:   ", "FN:Anna", "BDAY:19800414", "UID:zweite", "UID:dritte"}),
       {"zweite"}},
      {"NoneOnACardWithout", Card("3.0", {"FN:Anna", "BDAY:19800414"}), {""}},
      {"EachCardItsOwn",
       Card("3.0", {"UID:eins", "FN:Anna", "BDAY:19800414"}) +
           Card("3.0", {"FN:Bernd", "BDAY:19751102"}) +
           Card("3.0", {"UID:drei", "FN:Clara", "BDAY:19900101"}),
       {"eins", "", "drei"}},
      {"NotTheAgentsCard",
       Card("2.1", {"FN:Anna", "AGENT:", "BEGIN:VCARD", "UID:agent", "END:VCARD", "BDAY:19800414"}),
       {""}},
      {"Latin1Of21InUtf8",
       Card("2.1", {"FN:Anna", "BDAY:19800414", "UID;CHARSET=ISO-8859-1:M\xFCller"}),
       {"M\xC3\xBCller"}},
      {"QuotedPrintable",
       Card("2.1", {"FN:Anna", "BDAY:19800414", "UID;ENCODING=QUOTED-PRINTABLE:a=3Db"}),
       {"a=b"}},
      {"CutAtTheBoundWithoutSplittingACharacter",
       Card("4.0", {"FN:Anna", "BDAY:19800414", "UID:" + longUid}),
       {longUidCut}},
  };
}

class ReadVCardsUidTest : public ::testing::TestWithParam<UidCase> {};

TEST_P(ReadVCardsUidTest, GivesTheCardsUid) {
  const UidCase& c = GetParam();
  const ForeignFile file = ReadVCards(c.input);
  std::vector<std::string> uids;
  for (const ForeignEvent& event : file.events) {
    uids.push_back(event.uid);
  }
  // Comparing the lists as a whole also checks the number of events.
  EXPECT_EQ(uids, c.uids);
}

INSTANTIATE_TEST_SUITE_P(Cards, ReadVCardsUidTest, ::testing::ValuesIn(UidCases()),
                         [](const auto& row) { return row.param.name; });

// Every prefix of a file, as a cut-off download leaves it: the complete cards give their events,
// a card cut off is one unreadable card from its BEGIN line, and nothing more.
TEST(ReadVCardsPrefixTest, EveryPrefixGivesTheCompleteCards) {
  struct Part {
    std::string text;
    std::size_t events;
  };
  // The parts bring in what a cut can split: the byte order mark, a soft line break, a fold inside
  // a UTF-8 character, and a label that follows its date. Events counts what a part gives once
  // complete. The text birthday of the 3.0 card gives none, so that card has 1 although it holds
  // two dates.
  const std::vector<Part> parts = {
      {"\xEF\xBB\xBF", 0},
      {Card("2.1", {"N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BC=", "rgen",
                    "BDAY:1980-04-14", "X-ANNIVERSARY:2001-05-12"}),
       2},
      {"\r\n", 0},
      {Card("3.0", {"FN:J\xC3", " \xBCrgen", "item1.X-ABDATE:--0301",
                    "item1.X-ABLabel:_$!<Anniversary>!$_", "BDAY;VALUE=text:im Mai"}),
       1},
      {Card("4.0", {"FN:Anna", "DEATHDATE:19991231"}), 1},
  };
  std::string whole;
  for (const Part& part : parts) {
    whole += part.text;
  }
  // The events of the uncut file are the reference; each prefix must give the first few of them.
  const std::vector<std::string> all = Shown(ReadVCards(whole).events);
  // Has to stop the test on failure, because all.begin() + events below goes up to the sum of the
  // parts' events, 2 + 1 + 1 = 4.
  ASSERT_EQ(all.size(), 4u);

  // Includes both ends, the empty text and the whole file.
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    const std::string_view prefix = std::string_view(whole).substr(0, length);
    // Names the length in each failure message, since the expectations below do not stop the loop.
    SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
    const ForeignFile file = ReadVCards(prefix);

    std::size_t complete = 0;  // cards whose END:VCARD the prefix holds
    std::size_t events = 0;
    std::size_t at = 0;
    for (const Part& part : parts) {
      // Moved on before the test, so the part begins at at - part.text.size().
      at += part.text.size();
      const std::size_t end = part.text.rfind("END:VCARD");
      // 9 is the length of END:VCARD, so a card is complete from its D onwards, without the line
      // end after it. The test for npos is needed for the parts that are no card: npos + 9 wraps
      // round to 8, and the byte order mark would count as a complete card in any prefix of 8
      // bytes or more.
      if (end != std::string::npos && at - part.text.size() + end + 9 <= length) {
        ++complete;
        events += part.events;
      }
    }
    std::size_t begun = 0;
    std::size_t lastBeginLine = 0;
    std::size_t line = 1;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      // Only a whole BEGIN:VCARD begins a card; a prefix that ends in BEGIN:VCAR adds nothing.
      if (prefix.substr(i).starts_with("BEGIN:VCARD")) {
        ++begun;
        lastBeginLine = line;
      }
      // Counting LF alone is enough, as every line end in these parts is CR LF. A cut between the
      // two bytes does not start a new line.
      line += prefix[i] == '\n' ? 1 : 0;
    }
    EXPECT_EQ(file.recognised, begun > 0);
    EXPECT_EQ(file.sources, complete);
    // At most 1, because the parts stand one after another and only the last one begun can be cut.
    EXPECT_EQ(file.unreadable, begun - complete);
    EXPECT_EQ(file.firstUnreadableLine, begun > complete ? lastBeginLine : 0);
    // A card that is cut off gives none of its events, even when the dates it had already shown
    // were complete.
    EXPECT_EQ(Shown(file.events), std::vector<std::string>(all.begin(), all.begin() + events));
    // The text date is in the second card and counts only when that card is complete, like its
    // events.
    EXPECT_EQ(file.textDates, complete >= 2 ? 1u : 0u);
  }
}

}  // namespace
}  // namespace jb
