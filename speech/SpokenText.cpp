#include "speech/SpokenText.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "base/Cp1252.h"
#include "base/TextLineReader.h"

namespace jb {

namespace {

constexpr int kMostInWords = 999999;

// Number words are UTF-8 (the source is UTF-8); the lines they go into are Windows-1252.
constexpr std::array<std::string_view, 20> kUnits = {
    "null",     "eins",     "zwei",     "drei",     "vier",     "fünf",    "sechs",
    "sieben",   "acht",     "neun",     "zehn",     "elf",      "zwölf",   "dreizehn",
    "vierzehn", "fünfzehn", "sechzehn", "siebzehn", "achtzehn", "neunzehn"};
constexpr std::array<std::string_view, 10> kTens = {
    "", "", "zwanzig", "dreißig", "vierzig", "fünfzig", "sechzig", "siebzig", "achtzig", "neunzig"};

// 1 to 99. A one that is not the last word of the number is "ein" ("einundzwanzig",
// "eintausend"), only the last is "eins" ("hunderteins").
std::string Below100(int n, bool last) {
  if (n == 1) {
    return last ? "eins" : "ein";
  }
  if (n < 20) {
    return std::string(kUnits[static_cast<std::size_t>(n)]);
  }
  const int unit = n % 10;
  std::string tens(kTens[static_cast<std::size_t>(n / 10)]);
  if (unit == 0) {
    return tens;
  }
  return (unit == 1 ? std::string("ein") : std::string(kUnits[static_cast<std::size_t>(unit)])) +
         "und" + tens;
}

// 1 to 999. A hundred that opens the number is "hundert"; after thousands, "einhundert" says that
// no digit is missing ("tausendeinhundert").
std::string Below1000(int n, bool last, bool opens) {
  std::string words;
  const int hundreds = n / 100;
  if (hundreds == 1) {
    words = opens ? "hundert" : "einhundert";
  } else if (hundreds > 1) {
    words = Below100(hundreds, false) + "hundert";
  }
  if (n % 100 != 0) {
    words += Below100(n % 100, last);
  }
  return words;
}

// 1 to kMostInWords.
std::string Cardinal(int n) {
  std::string words;
  const int thousands = n / 1000;
  if (thousands == 1) {
    words = "tausend";
  } else if (thousands > 1) {
    words = Below1000(thousands, false, true) + "tausend";
  }
  if (n % 1000 != 0) {
    words += Below1000(n % 1000, true, thousands == 0);
  }
  return words;
}

// The ordinal ending of 1 to 19, the only ones that are not "-ste".
std::string SmallOrdinal(int n) {
  switch (n) {
    case 1:
      return "erste";
    case 3:
      return "dritte";
    case 7:
      return "siebte";
    case 8:
      return "achte";
    default:
      return std::string(kUnits[static_cast<std::size_t>(n)]) + "te";
  }
}

// The digits as the announcement writes a number (std::to_string): an optional minus and no
// leading zero. Numbers beyond what the words cover are no such place.
std::optional<int> ParseNumber(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty() || digits.size() > 6 || (digits.size() > 1 && digits[0] == '0') ||
      (negative && digits == "0") ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

bool Consume(std::string_view& text, std::string_view start) {
  if (text.substr(0, start.size()) != start) {
    return false;
  }
  text.remove_prefix(start.size());
  return true;
}

// The number before end in text, which is left behind end.
std::optional<int> ConsumeNumber(std::string_view& text, std::string_view end) {
  const std::size_t at = text.find(end);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<int> number = ParseNumber(text.substr(0, at));
  if (number) {
    text.remove_prefix(at + end.size());
  }
  return number;
}

constexpr std::array<std::string_view, 3> kGreetings = {"Guten Morgen", "Guten Tag", "Guten Abend"};

// "<Gruß>, heute ist <Tag>, der <7te >März 1995."
std::optional<std::string> SpokenDateLine(std::string_view line) {
  std::string_view rest = line;
  const auto greeting = std::find_if(kGreetings.begin(), kGreetings.end(),
                                     [&](std::string_view g) { return Consume(rest, g); });
  if (greeting == kGreetings.end() || !Consume(rest, ", heute ist ")) {
    return std::nullopt;
  }
  const std::size_t der = rest.find(", der ");
  if (der == std::string_view::npos || rest.empty() || rest.back() != '.') {
    return std::nullopt;
  }
  const std::string_view dayName = rest.substr(0, der);
  rest.remove_prefix(der + 6);
  rest.remove_suffix(1);

  std::string day;
  if (Consume(rest, "erste ")) {
    day = "erste";
  } else if (Consume(rest, "dritte ")) {
    day = "dritte";
  } else if (const std::optional<int> number = ConsumeNumber(rest, "te ")) {
    day = GermanOrdinal(*number);
  } else {
    return std::nullopt;
  }
  // The month's name may be missing, never the blank before the year.
  const std::size_t blank = rest.rfind(' ');
  if (blank == std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<int> year = ParseNumber(rest.substr(blank + 1));
  if (!year) {
    return std::nullopt;
  }
  return std::string(*greeting) + ", heute ist " + Cp1252ToUtf8(dayName) + ", der " + day + " " +
         Cp1252ToUtf8(rest.substr(0, blank)) + " " + GermanYear(*year) + ".";
}

// "Es ist jetzt 9 Uhr 30." and "Es ist jetzt ein Uhr ." (a full hour leaves its minutes out, not
// the blank before them).
std::optional<std::string> SpokenTimeLine(std::string_view line) {
  std::string_view rest = line;
  if (!Consume(rest, "Es ist jetzt ") || rest.empty() || rest.back() != '.') {
    return std::nullopt;
  }
  rest.remove_suffix(1);
  std::string hour;
  if (Consume(rest, "ein Uhr ")) {
    hour = "ein";
  } else if (const std::optional<int> number = ConsumeNumber(rest, " Uhr ")) {
    hour = *number == 1 ? "ein" : GermanNumber(*number);
  } else {
    return std::nullopt;
  }
  std::string spoken = "Es ist jetzt " + hour + " Uhr";
  if (!rest.empty()) {
    const std::optional<int> minute = ParseNumber(rest);
    if (!minute) {
      return std::nullopt;
    }
    spoken += " " + GermanNumber(*minute);
  }
  return spoken + ".";
}

// The name and the event text have the widths of their columns; a sentence is read with the name
// no longer than that, so that a verb inside a long name or event is not taken for the sentence's.
constexpr std::size_t kNameWidth = 36;
constexpr std::size_t kEventWidth = 32;

// The days of "in  2 Tagen": right-aligned in two characters, wider numbers as wide as they are.
std::optional<int> ConsumeDays(std::string_view& rest) {
  std::string_view text = rest;
  const bool padded = Consume(text, " ");
  const std::size_t end = text.find(" Tagen ");
  if (end == std::string_view::npos || (padded ? end != 1 : end < 2)) {
    return std::nullopt;
  }
  const std::optional<int> days = ConsumeNumber(text, " Tagen ");
  if (days) {
    rest = text;
  }
  return days;
}

// The time phrase after the name, spoken; rest is left at the ordinal or the event. The verb is
// taken in either number: which one the name asks for is the announcement's business.
std::optional<std::string> ConsumePhrase(std::string_view& rest) {
  struct Verb {
    std::string_view word;
    bool past;
  };
  constexpr std::array<Verb, 4> kVerbs = {
      {{" haben", false}, {" hat", false}, {" hatten", true}, {" hatte", true}}};
  for (const Verb& verb : kVerbs) {
    std::string_view text = rest;
    if (!Consume(text, verb.word)) {
      continue;
    }
    std::string spoken(verb.word);
    if (Consume(text, verb.past ? " gestern " : " morgen ")) {
      spoken += verb.past ? " gestern " : " morgen ";
    } else if (!verb.past && Consume(text, " heute ")) {
      spoken += " heute ";
    } else if (const std::string_view by = verb.past ? " vor " : " in "; Consume(text, by)) {
      const std::optional<int> days = ConsumeDays(text);
      if (!days) {
        continue;
      }
      spoken += std::string(by) + GermanNumber(*days) + " Tagen ";
    } else {
      continue;
    }
    rest = text;
    return spoken;
  }
  return std::nullopt;
}

// The anniversary as the announcement writes it: "ersten ", "dritten ", "<n>ten " up to 20 in the
// last two digits, "<n>sten " above; empty where the sentence has none or the text there is the
// event's own.
std::string ConsumeOrdinal(std::string_view& rest) {
  for (std::string_view end : {"sten ", "ten "}) {
    std::string_view text = rest;
    const std::optional<int> age = ConsumeNumber(text, end);
    if (!age || *age == 0 || *age == 1 || *age == 3) {
      continue;
    }
    const bool sten = *age % 100 > 20;
    if (sten != (end == "sten ")) {
      continue;
    }
    rest = text;
    return GermanOrdinal(*age) + "n ";
  }
  return {};
}

// "<Name> hat in  2 Tagen 80sten Geburtstag." and the other forms of the sentence.
std::optional<std::string> SpokenSentence(std::string_view line) {
  if (line.empty() || line.back() != '.') {
    return std::nullopt;
  }
  const std::size_t longest = std::min(line.size() - 1, kNameWidth);
  for (std::size_t at = 1; at <= longest; ++at) {
    if (line[at] != ' ') {
      continue;
    }
    const std::string_view name = line.substr(0, at);
    std::string_view rest = line.substr(at);
    const std::optional<std::string> phrase = ConsumePhrase(rest);
    if (!phrase) {
      continue;
    }
    const std::string ordinal = ConsumeOrdinal(rest);
    if (rest.size() - 1 > kEventWidth) {
      continue;
    }
    return Cp1252ToUtf8(name) + *phrase + ordinal + Cp1252ToUtf8(rest);
  }
  return std::nullopt;
}

}  // namespace

std::string GermanNumber(int n) {
  if (n < -kMostInWords || n > kMostInWords) {
    return std::to_string(n);
  }
  if (n < 0) {
    return "minus " + GermanNumber(-n);
  }
  return n == 0 ? std::string("null") : Cardinal(n);
}

std::string GermanYear(int year) {
  if (year >= 1100 && year <= 1999) {
    const int within = year % 100;
    return Below100(year / 100, false) + "hundert" + (within != 0 ? Below100(within, true) : "");
  }
  return GermanNumber(year);
}

std::string GermanOrdinal(int n) {
  if (n < -kMostInWords || n > kMostInWords) {
    return std::to_string(n) + ".";
  }
  if (n < 0) {
    return "minus " + GermanOrdinal(-n);
  }
  if (n == 0) {
    return "nullte";
  }
  const int within = n % 100;
  if (within >= 1 && within <= 19) {
    return (n > within ? Cardinal(n - within) : std::string()) + SmallOrdinal(within);
  }
  return Cardinal(n) + "ste";
}

std::string SpokenLine(std::string_view line) {
  if (std::optional<std::string> spoken = SpokenDateLine(line)) {
    return *spoken;
  }
  if (std::optional<std::string> spoken = SpokenTimeLine(line)) {
    return *spoken;
  }
  if (std::optional<std::string> spoken = SpokenSentence(line)) {
    return *spoken;
  }
  return Cp1252ToUtf8(line);
}

std::string SpokenAnnouncement(std::string_view announcement) {
  std::string spoken;
  SplitTextLines(announcement, [&](std::string_view line) {
    if (line.empty()) {
      return;
    }
    if (!spoken.empty()) {
      spoken += '\n';
    }
    spoken += SpokenLine(line);
  });
  return spoken;
}

}  // namespace jb
