#pragma once
// The announcement as a speech engine should read it: the text the window shows, with the numbers,
// the ordinals and the time of day written out as a German reader says them ("80sten" as
// "achtzigsten", "9 Uhr 30" as "neun Uhr dreißig", "der 7te März" as "der siebte März"), so that
// the engine has text it reads well.

#include <string>
#include <string_view>

namespace jb {

// One line of ANSAGE.TXT (Windows-1252, without its line end) as UTF-8 text to speak; an empty
// line stays empty.
std::string SpokenLine(std::string_view line);

// The whole of ANSAGE.TXT's bytes (Windows-1252, CR LF lines) as UTF-8 text to speak: the spoken
// lines of the header and the sentences, in their order, empty lines left out, one per line.
std::string SpokenAnnouncement(std::string_view announcement);

// 0 to 9999 in German words as a number is read ("einundzwanzig", "neunzehnhundertachtzig" is a
// year's reading: see GermanYear), the ordinal stem for "-sten"/"-ten" endings, and years.
std::string GermanNumber(int n);
std::string GermanYear(int year);

}  // namespace jb
