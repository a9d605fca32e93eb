#pragma once
// The announcement as a speech engine should read it: the text the window shows, with the numbers,
// the ordinals and the time of day written out as a German reader says them ("80sten" as
// "achtzigsten", "9 Uhr 30" as "neun Uhr dreißig", "der 7te März" as "der siebte März"), so that
// the engine has text it reads well. Only the places where the announcement itself writes a number
// are read out; a number inside a name or an event text ("R2D2", "50 Jahre Firma") is the user's
// and stays as typed.

#include <string>
#include <string_view>

namespace jb {

// One line of ANSAGE.TXT (Windows-1252, without its line end) as UTF-8 text to speak; an empty
// line stays empty, and a line of no form the announcement writes is only converted.
std::string SpokenLine(std::string_view line);

// The whole of ANSAGE.TXT's bytes (Windows-1252, lines split as the window reads them) as UTF-8
// text to speak: the spoken lines of the header and the sentences, in their order, empty lines
// left out, joined by "\n".
std::string SpokenAnnouncement(std::string_view announcement);

// German number words in UTF-8, for -999999 to 999999 (beyond that, the digits): a number as it is
// counted ("eins", "einundzwanzig", "tausendneunhundert"), a year as it is read
// ("neunzehnhundertachtzig" from 1100 to 1999, otherwise the number), and an ordinal in its form
// after "der" ("erste", "siebte", "zwanzigste", "hunderterste"; add "n" for "zum ...n").
std::string GermanNumber(int n);
std::string GermanYear(int year);
std::string GermanOrdinal(int n);

}  // namespace jb
