// The vCard reader on any bytes. Every event it gives is a day the calendar has, with a year
// that is none or four digits other than Apple's placeholder, and texts of well-formed UTF-8 in
// one line without blanks around them, within their bound, its card's UID among them; the counts
// agree with each other; and a file read with LF, CR LF or CR for its line ends is read the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Cp1252.h"
#include "exchange/VCardReader.h"
#include "fuzz/FuzzSupport.h"

namespace {

using jb::fuzz::Require;

bool IsDayOfTheYear(int month, int day) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1];
}

// Well-formed UTF-8 without control characters, neither beginning nor ending in a blank.
bool IsOneLineOfText(std::string_view text) {
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) {
    return false;
  }
  for (std::size_t at = 0; at < text.size();) {
    const jb::Utf8Char c = jb::DecodeUtf8(text, at);
    if (!c.valid || jb::IsControlCharacter(c.code)) {
      return false;
    }
    at += c.length;
  }
  return true;
}

std::size_t Count(std::string_view text, char c) {
  std::size_t n = 0;
  for (char each : text) {
    n += each == c ? 1 : 0;
  }
  return n;
}

std::string Replaced(std::string_view text, char from, std::string_view to) {
  std::string result;
  for (char c : text) {
    if (c == from) {
      result += to;
    } else {
      result += c;
    }
  }
  return result;
}

bool SameEvents(const jb::ForeignFile& a, const jb::ForeignFile& b) {
  if (a.events.size() != b.events.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.events.size(); ++i) {
    const jb::ForeignEvent& x = a.events[i];
    const jb::ForeignEvent& y = b.events[i];
    if (x.kind != y.kind || x.name != y.name || x.occasion != y.occasion || x.month != y.month ||
        x.day != y.day || x.year != y.year || x.uid != y.uid) {
      return false;
    }
  }
  return a.recognised == b.recognised && a.sources == b.sources && a.unreadable == b.unreadable &&
         a.firstUnreadableLine == b.firstUnreadableLine && a.textDates == b.textDates;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = data == nullptr
                                     ? std::string_view()
                                     : std::string_view(reinterpret_cast<const char*>(data), size);
  const jb::ForeignFile file = jb::ReadVCards(bytes);

  for (const jb::ForeignEvent& event : file.events) {
    Require(IsDayOfTheYear(event.month, event.day), "a day the month has");
    Require(event.year == 0 || (event.year >= 1 && event.year <= 9999 && event.year != 1604),
            "no year, or one of four digits other than the placeholder");
    Require(IsOneLineOfText(event.name), "the name one line of UTF-8, trimmed");
    Require(!event.occasion.empty() && IsOneLineOfText(event.occasion),
            "the event text one line of UTF-8, trimmed, never empty");
    // 256 bytes, or given name and family name of 256 each with a blank between.
    Require(event.name.size() <= 2 * 256 + 1 && event.occasion.size() <= 256,
            "texts cut to their bound");
    Require(IsOneLineOfText(event.uid) && event.uid.size() <= 256,
            "the card's UID one line of UTF-8, trimmed, within the bound");
    switch (event.kind) {
      case jb::ForeignKind::Birthday:
        Require(event.occasion == "Geburtstag", "a birthday is a Geburtstag");
        break;
      case jb::ForeignKind::Anniversary:
        Require(event.occasion == "Hochzeitstag", "an anniversary is a Hochzeitstag");
        break;
      case jb::ForeignKind::Deathday:
        Require(event.occasion == "Todestag", "a day of death is a Todestag");
        break;
      case jb::ForeignKind::Other:
        break;
    }
    Require(!event.record.has_value(), "no record of the program's own");
  }
  // Every card begins with a BEGIN:VCARD, and every event and date in words needs a property.
  Require(file.recognised == (file.sources + file.unreadable > 0),
          "recognised exactly where a card was read or found unreadable");
  Require((file.unreadable > 0) == (file.firstUnreadableLine > 0),
          "the first unreadable card's line where there is one");
  const std::size_t lines = Count(bytes, '\n') + Count(bytes, '\r') + 1;
  Require(file.firstUnreadableLine <= lines, "the unreadable card's line within the file");
  Require(file.events.size() + file.textDates <= Count(bytes, ':'),
          "at most an event or a date in words per property");
  Require(file.notYearly == 0, "cards have no events that repeat otherwise");

  // The line ends do not matter: LF alone, CR LF and CR alone give the same cards.
  if (bytes.find('\r') == std::string_view::npos && bytes.find('\n') != std::string_view::npos) {
    Require(SameEvents(file, jb::ReadVCards(Replaced(bytes, '\n', "\r\n"))),
            "CR LF for LF changes nothing");
    Require(SameEvents(file, jb::ReadVCards(Replaced(bytes, '\n', "\r"))),
            "CR for LF changes nothing");
  }
  return 0;
}
