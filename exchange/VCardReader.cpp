#include "exchange/VCardReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Cp1252.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jb {

namespace {

constexpr std::string_view kBirthdayText = "Geburtstag";
constexpr std::string_view kAnniversaryText = "Hochzeitstag";
constexpr std::string_view kDeathdayText = "Todestag";
// An X-ABDATE that no X-ABLabel names: a day the contact's card keeps, whatever it marks.
constexpr std::string_view kUnlabelledDateText = "Jahrestag";
// The year Apple's address book writes for a date that has none.
constexpr int kPlaceholderYear = 1604;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr char32_t kReplacementCharacter = 0xFFFD;
// The longest name or label kept, in bytes of UTF-8. A record's columns hold 36 and 32
// characters, and the import cuts what is longer and counts it; this is far beyond that, and keeps
// a card that repeats its dates a million times after a name of a megabyte from making each event
// hold a copy of it.
constexpr std::size_t kMaxTextBytes = 256;
// A card with more X-ABLabels than this has them sorted to find a date's.
constexpr std::size_t kLabelsSearchedInTurn = 8;

constexpr std::size_t kNone = std::string_view::npos;

constexpr char Lower(char c) {
  return static_cast<unsigned char>(c - 'A') < 26 ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && Lower(a[i]) != Lower(b[i])) {
      return false;
    }
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
    if (EqualsNoCase(text.substr(at, part.size()), part)) {
      return true;
    }
  }
  return false;
}

bool LessNoCase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Lower(x) < Lower(y); });
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

int HexValue(char c) {
  if (IsDigit(c)) {
    return c - '0';
  }
  const char lower = Lower(c);
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// The first of the bytes a and b in text[from, to), or to. Every byte of a large file passes
// through here: sixteen bytes at a time with SSE2, else eight where the machine is little-endian.
std::size_t FindEither(std::string_view text, std::size_t from, std::size_t to, char a, char b) {
#if defined(__SSE2__)
  const __m128i a16 = _mm_set1_epi8(a);
  const __m128i b16 = _mm_set1_epi8(b);
  for (; from + 16 <= to; from += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
    const auto found = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, a16), _mm_cmpeq_epi8(block, b16))));
    if (found != 0) {
      return from + static_cast<std::size_t>(std::countr_zero(found));
    }
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    const std::uint64_t as = kOnes * static_cast<unsigned char>(a);
    const std::uint64_t bs = kOnes * static_cast<unsigned char>(b);
    for (; from + 8 <= to; from += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + from, sizeof word);
      const std::uint64_t x = word ^ as;
      const std::uint64_t y = word ^ bs;
      // The high bit of each byte that is zero, and perhaps of bytes above it: the lowest is exact.
      const std::uint64_t found = (((x - kOnes) & ~x) | ((y - kOnes) & ~y)) & kHighs;
      if (found != 0) {
        return from + static_cast<std::size_t>(std::countr_zero(found)) / 8;
      }
    }
  }
  while (from < to && text[from] != a && text[from] != b) {
    ++from;
  }
  return from;
}

// The index of the first byte of word (in memory order) that is a, b or c; 8 for none. The high
// bit of each byte that is zero, and perhaps of bytes above it, marks it: the lowest is exact.
inline std::size_t FirstOfThreeBytes(std::uint64_t word, char a, char b, char c) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const auto zeroes = [word](char byte) {
    const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(byte));
    return (x - kOnes) & ~x;
  };
  const std::uint64_t found = (zeroes(a) | zeroes(b) | zeroes(c)) & kHighs;
  return found == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(found)) / 8;
}

// The lines of the file as they stand: a CR LF, a lone CR or a lone LF ends one, and a last line
// without a line end counts when it holds a byte.
class PhysicalLines {
 public:
  explicit PhysicalLines(std::string_view bytes) : bytes_(bytes) { FindEnd(); }

  bool AtEnd() const { return at_ >= bytes_.size(); }
  std::string_view Line() const { return std::string_view(bytes_.data() + at_, end_ - at_); }
  std::size_t Number() const { return number_; }
  void Next() {
    at_ = next_;
    ++number_;
    FindEnd();
  }

 private:
  void FindEnd() {
    end_ = FindEither(bytes_, at_, bytes_.size(), '\r', '\n');
    next_ = end_;
    if (next_ < bytes_.size()) {
      next_ +=
          bytes_[next_] == '\r' && next_ + 1 < bytes_.size() && bytes_[next_ + 1] == '\n' ? 2 : 1;
    }
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  std::size_t next_ = 0;
  std::size_t number_ = 1;
};

enum class Charset { Unstated, Utf8, Cp1252 };

// The parameters that decide how a value is read.
struct ValueParams {
  bool quotedPrintable = false;
  Charset charset = Charset::Unstated;
  bool text = false;  // VALUE=text: a date in words
  bool omitYear = false;
  std::optional<int> omittedYear;  // X-APPLE-OMIT-YEAR's placeholder, where it names one
};

std::string_view Unquoted(std::string_view value) {
  value = Trim(value);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return Trim(value);
}

Charset CharsetNamed(std::string_view name) {
  static constexpr std::array<std::string_view, 2> kUtf8 = {"UTF-8", "UTF8"};
  // Latin-1 is read as Windows-1252, as browsers read it: Windows programs label their code page
  // ISO-8859-1, and the C1 controls Latin-1 has in place of its letters and signs stand in no name.
  static constexpr std::array<std::string_view, 7> kCp1252 = {
      "WINDOWS-1252", "CP1252", "ISO-8859-1", "ISO8859-1", "ISO_8859-1", "LATIN1", "LATIN-1"};
  const auto named = [name](std::string_view known) { return EqualsNoCase(name, known); };
  if (std::any_of(kUtf8.begin(), kUtf8.end(), named)) {
    return Charset::Utf8;
  }
  if (std::any_of(kCp1252.begin(), kCp1252.end(), named)) {
    return Charset::Cp1252;
  }
  return Charset::Unstated;  // an unknown one is read as if none were stated
}

// The parameters between a property's name and its colon, separated by semicolons outside double
// quotes: NAME=VALUE, or a bare value as 2.1 writes them (QUOTED-PRINTABLE).
ValueParams ReadParams(std::string_view params) {
  ValueParams result;
  while (!params.empty()) {
    std::size_t end = 0;
    for (bool quoted = false; end < params.size() && (quoted || params[end] != ';'); ++end) {
      quoted = params[end] == '"' ? !quoted : quoted;
    }
    const std::string_view param = params.substr(0, end);
    params.remove_prefix(std::min(end + 1, params.size()));
    std::size_t equals = 0;
    while (equals < param.size() && param[equals] != '=') {
      ++equals;
    }
    const std::string_view name = Trim(param.substr(0, equals));
    const std::string_view value =
        equals == param.size() ? std::string_view() : Unquoted(param.substr(equals + 1));
    // By length first: TYPE and the like, most of the parameters there are, cost no comparison.
    switch (name.size()) {
      case 5:
        if (EqualsNoCase(name, "VALUE")) {
          result.text = EqualsNoCase(value, "text");
        }
        break;
      case 7:
        if (EqualsNoCase(name, "CHARSET")) {
          result.charset = CharsetNamed(value);
        }
        break;
      case 8:
        if (EqualsNoCase(name, "ENCODING")) {
          result.quotedPrintable = EqualsNoCase(value, "QUOTED-PRINTABLE");
        }
        break;
      case 16:
        result.quotedPrintable |= equals == param.size() && EqualsNoCase(name, "QUOTED-PRINTABLE");
        break;
      case 17:
        if (EqualsNoCase(name, "X-APPLE-OMIT-YEAR")) {
          result.omitYear = true;
          if (value.size() == 4 && std::all_of(value.begin(), value.end(), IsDigit)) {
            result.omittedYear = (value[0] - '0') * 1000 + (value[1] - '0') * 100 +
                                 (value[2] - '0') * 10 + (value[3] - '0');
          }
        }
        break;
      default:
        break;
    }
  }
  return result;
}

// The parameters of a writer repeat from line to line and card to card (an Android phone's
// CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE, Apple's X-APPLE-OMIT-YEAR=1604): the last few read
// are kept with their text, which costs a comparison where reading them again costs far more.
class ParamsCache {
 public:
  const ValueParams& Read(std::string_view params) {
    for (const Entry& entry : entries_) {
      if (entry.text == params) {
        return entry.params;
      }
    }
    Entry& entry = entries_[next_];
    next_ = (next_ + 1) % entries_.size();
    entry.text.assign(params);
    entry.params = ReadParams(params);
    return entry.params;
  }

 private:
  struct Entry {
    std::string text;  // an empty one reads as no parameters, which it is
    ValueParams params;
  };
  std::array<Entry, 4> entries_;
  std::size_t next_ = 0;
};

// Finds where a property's name ends and the colon that ends its parameters, over a line that
// grows as its continuations are joined, scanning each byte once. Most properties are of no
// interest, and for them the name is enough.
struct HeadScan {
  std::size_t scanned = 0;
  std::size_t nameAt = 0;         // after the group and its dot
  std::size_t nameEnd = kNone;    // the first semicolon or colon
  std::size_t semicolon = kNone;  // the first, where the parameters begin
  std::size_t colon = kNone;
  bool inQuotes = false;
  std::optional<bool> quotedPrintable;

  // Names are short: a plain loop, which also finds the dot after a group, is faster here; but
  // first the line's first eight bytes as one word, which hold the whole name of most lines.
  void FeedName(std::string_view text) {
    if (nameEnd != kNone) {
      return;
    }
    if constexpr (std::endian::native == std::endian::little) {
      if (scanned == 0 && text.size() >= 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data(), sizeof word);
        const std::size_t stop = FirstOfThreeBytes(word, ';', ':', '.');
        if (stop < 8 && text[stop] != '.') {
          nameEnd = stop;
          (text[stop] == ':' ? colon : semicolon) = stop;
          scanned = stop + 1;
          return;
        }
      }
    }
    std::size_t at = scanned;
    std::size_t afterDot = nameAt;
    for (; at < text.size(); ++at) {
      const char c = text[at];
      if (c == ';' || c == ':') {
        break;
      }
      afterDot = c == '.' ? at + 1 : afterDot;
    }
    scanned = at;
    nameAt = afterDot;
    if (at < text.size()) {
      nameEnd = at;
      (text[at] == ':' ? colon : semicolon) = at;
      ++scanned;
    }
  }

  void Feed(std::string_view text) {
    FeedName(text);
    // A quote counts among the parameters only.
    while (nameEnd != kNone && colon == kNone && scanned < text.size()) {
      if (inQuotes) {
        scanned = FindEither(text, scanned, text.size(), '"', '"');
      } else {
        scanned = FindEither(text, scanned, text.size(), ':', '"');
        if (scanned < text.size() && text[scanned] == ':') {
          colon = scanned;
          break;
        }
      }
      if (scanned < text.size()) {
        inQuotes = !inQuotes;
        ++scanned;
      }
    }
  }

  std::string_view Name(std::string_view text) const {
    const std::string_view name = text.substr(nameAt, nameEnd - nameAt);
    // Blanks around a name are rare: most are not even looked for.
    return name.empty() || IsBlank(name.front()) || IsBlank(name.back()) ? Trim(name) : name;
  }
  std::string_view Group(std::string_view text) const {
    return nameAt == 0 ? std::string_view() : Trim(text.substr(0, nameAt - 1));
  }

  // Read once the colon is found, as a long value may end in many soft line breaks.
  bool QuotedPrintable(std::string_view text) {
    if (semicolon == kNone || colon == kNone) {
      return false;
    }
    if (!quotedPrintable) {
      const std::string_view params = text.substr(semicolon + 1, colon - semicolon - 1);
      // Most heads name no encoding: a Q is a cheap first test.
      quotedPrintable =
          std::any_of(params.begin(), params.end(), [](char c) { return c == 'Q' || c == 'q'; }) &&
          ReadParams(params).quotedPrintable;
    }
    return *quotedPrintable;
  }
};

// A content line, unfolded: [group.]name[;param...]:value.
struct Property {
  std::string_view group;
  std::string_view name;
  std::string_view params;  // after the semicolon that ends the name
  std::string_view value;
};

// A property whose head has been read to its colon.
Property SplitProperty(std::string_view line, const HeadScan& head) {
  Property property;
  property.name = head.Name(line);
  property.group = head.Group(line);
  property.value = line.substr(head.colon + 1);
  if (head.semicolon != kNone) {
    property.params = line.substr(head.semicolon + 1, head.colon - head.semicolon - 1);
  }
  return property;
}

bool IsCardLine(std::string_view line, std::string_view what) {
  line = Trim(line);
  const std::size_t colon = line.find(':');
  return colon != kNone && EqualsNoCase(Trim(line.substr(0, colon)), what) &&
         EqualsNoCase(Trim(line.substr(colon + 1)), "VCARD");
}

bool IsVCard(std::string_view value) {
  return EqualsNoCase(Trim(value), "VCARD");
}

enum class Version { Unknown, V21, V30, V40 };

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
};

bool ReadDigits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) {
    return false;
  }
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!IsDigit(text[i])) {
      return false;
    }
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// YYYYMMDD, YYYY-MM-DD, --MMDD or --MM-DD, then perhaps a time or a zone. Year 0 for none.
std::optional<Date> ParseDate(std::string_view text) {
  static constexpr std::array<int, 12> kDaysInMonth = {31, 29, 31, 30, 31, 30,
                                                       31, 31, 30, 31, 30, 31};
  Date date;
  std::size_t at = 2;
  if (!text.starts_with("--")) {
    if (!ReadDigits(text, 0, 4, date.year)) {
      return std::nullopt;
    }
    at = 4;
    at += at < text.size() && text[at] == '-' ? 1 : 0;
  }
  if (!ReadDigits(text, at, 2, date.month)) {
    return std::nullopt;
  }
  at += 2;
  at += at < text.size() && text[at] == '-' ? 1 : 0;
  if (!ReadDigits(text, at, 2, date.day)) {
    return std::nullopt;
  }
  at += 2;
  if (at < text.size()) {
    const char next = Lower(text[at]);
    if (next != 't' && next != 'z' && next != '+' && next != '-' && !IsBlank(next)) {
      return std::nullopt;
    }
  }
  if (date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > kDaysInMonth[static_cast<std::size_t>(date.month - 1)]) {
    return std::nullopt;
  }
  return date;
}

// What a property's name makes it to the reader.
enum class Role { Ignored, Begin, End, Agent, Version, FullName, Name, Uid, Date, AbDate, AbLabel };

struct KnownName {
  std::string_view name;
  Role role;
  ForeignKind kind = ForeignKind::Other;  // of a date
};

// By length, as Classify looks them up.
constexpr std::array<KnownName, 15> kKnownNames = {{
    {"N", Role::Name},
    {"FN", Role::FullName},
    {"END", Role::End},
    {"UID", Role::Uid},
    {"BDAY", Role::Date, ForeignKind::Birthday},
    {"BEGIN", Role::Begin},
    {"AGENT", Role::Agent},
    {"VERSION", Role::Version},
    {"X-ABDATE", Role::AbDate},
    {"DEATHDATE", Role::Date, ForeignKind::Deathday},
    {"X-ABLABEL", Role::AbLabel},
    {"ANNIVERSARY", Role::Date, ForeignKind::Anniversary},
    {"X-ANNIVERSARY", Role::Date, ForeignKind::Anniversary},
    {"X-EVOLUTION-ANNIVERSARY", Role::Date, ForeignKind::Anniversary},
    {"X-KADDRESSBOOK-X-ANNIVERSARY", Role::Date, ForeignKind::Anniversary},
}};
constexpr std::size_t kLongestKnownName = 28;

struct NameRange {
  std::size_t first = 0;
  std::size_t count = 0;
};

// For each length, where the known names of that length lie in kKnownNames.
constexpr std::array<NameRange, kLongestKnownName + 1> kKnownNamesByLength = [] {
  std::array<NameRange, kLongestKnownName + 1> ranges{};
  for (std::size_t i = kKnownNames.size(); i-- > 0;) {
    NameRange& range = ranges[kKnownNames[i].name.size()];
    range.first = i;
    ++range.count;
  }
  return ranges;
}();

// The first letter of each known name, in lower case: a look at it costs no load of the name.
constexpr std::array<char, kKnownNames.size()> kKnownFirstLetters = [] {
  std::array<char, kKnownNames.size()> letters{};
  for (std::size_t i = 0; i < kKnownNames.size(); ++i) {
    letters[i] = Lower(kKnownNames[i].name.front());
  }
  return letters;
}();

// Most of a card's names (TEL, EMAIL, ADR) cost a look at their length and their first letter.
KnownName Classify(std::string_view name) {
  if (!name.empty() && name.size() <= kLongestKnownName) {
    const NameRange range = kKnownNamesByLength[name.size()];
    const char first = Lower(name.front());
    for (std::size_t i = range.first; i < range.first + range.count; ++i) {
      if (kKnownFirstLetters[i] == first && EqualsNoCase(kKnownNames[i].name, name)) {
        return kKnownNames[i];
      }
    }
  }
  return {name, Role::Ignored};
}

// A property kept until the card ends, when its version is known; group and value lie in the
// file where the line was not folded, else in the card's arena.
struct Kept {
  Role role = Role::Ignored;
  ForeignKind kind = ForeignKind::Other;
  bool inFile = false;
  std::size_t groupAt = 0;
  std::size_t groupSize = 0;
  std::size_t valueAt = 0;
  std::size_t valueSize = 0;
  ValueParams params;
};

std::string_view OccasionOf(ForeignKind kind) {
  switch (kind) {
    case ForeignKind::Birthday:
      return kBirthdayText;
    case ForeignKind::Anniversary:
      return kAnniversaryText;
    case ForeignKind::Deathday:
      return kDeathdayText;
    case ForeignKind::Other:
      break;
  }
  return kUnlabelledDateText;
}

// Appends the text of a value in UTF-8 with its escapes undone: 2.1 escapes only the semicolon,
// 3.0 and 4.0 also the comma, the backslash and the line break; an escape not among them stays.
// Each control character (a line break, a tab) becomes a blank, as a name or an event text is one
// line.
void AppendText(std::string& out, std::string_view bytes, Charset charset, bool allEscapes) {
  const auto plain = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F && byte != '\\';
  };
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (plain(bytes[at])) {
      // Most of a name is printable ASCII: taken a run at a time.
      const std::size_t end = static_cast<std::size_t>(
          std::find_if_not(bytes.begin() + at, bytes.end(), plain) - bytes.begin());
      out.append(bytes.substr(at, end - at));
      at = end;
      continue;
    }
    if (byte == '\\' && at + 1 < bytes.size()) {
      const char next = bytes[at + 1];
      if (next == ';' || (allEscapes && (next == ',' || next == '\\'))) {
        out.push_back(next);
        at += 2;
      } else if (allEscapes && (next == 'n' || next == 'N')) {
        out.push_back(' ');
        at += 2;
      } else {
        out.push_back('\\');
        ++at;
      }
      continue;
    }
    char32_t code = byte;
    std::size_t length = 1;
    if (byte >= 0x80 && charset == Charset::Cp1252) {
      code = Cp1252ToUnicode(byte);
    } else if (byte >= 0x80) {
      const Utf8Char c = DecodeUtf8(bytes, at);
      code = c.valid ? c.code : kReplacementCharacter;
      length = c.length;
    }
    if (IsControlCharacter(code)) {
      out.push_back(' ');
    } else if (byte >= 0x80 && charset != Charset::Cp1252 && code != kReplacementCharacter) {
      out.append(bytes.substr(at, length));  // well-formed UTF-8 as it stands
    } else {
      AppendUtf8(out, code);
    }
    at += length;
  }
}

// Where a text lies in the reader's store of texts.
struct Span {
  std::size_t at = 0;
  std::size_t size = 0;
};

// An event read, its texts in the store, until the events are made at the end: small, so that the
// events' vector is allocated once and not moved as it grows.
struct Pending {
  ForeignKind kind = ForeignKind::Other;
  int month = 0;
  int day = 0;
  int year = 0;
  Span name;
  Span uid;
  bool labelled = false;  // occasion holds the label; else the event text is the kind's own
  Span occasion;
};

class VCardReader {
 public:
  explicit VCardReader(std::string_view bytes) : bytes_(bytes), lines_(bytes) {}

  ForeignFile Read() {
    while (NextContentLine()) {
      head_.FeedName(line_);
      const KnownName known = Classify(head_.Name(line_));
      if (known.role == Role::Ignored || (depth_ == 0 && known.role != Role::Begin)) {
        continue;  // a property of no interest, a blank line, junk, or 2.1's unindented base64
      }
      head_.Feed(line_);
      if (head_.colon == kNone && head_.inQuotes) {
        head_.colon = line_.find(':', head_.nameEnd);  // an unpaired quote: the first colon
      }
      if (head_.colon == kNone) {
        continue;
      }
      const Property property = SplitProperty(line_, head_);
      if (known.role == Role::Begin && property.group.empty() && IsVCard(property.value)) {
        Begin();
      } else if (depth_ > 0) {
        InCard(property, known);
      }
    }
    if (depth_ > 0) {
      Unreadable();
    }
    MakeEvents();
    return std::move(file_);
  }

  // Reads the next content line into line_ (in the file, or in buffer_ where it was folded) and
  // head_. A line beginning with a blank continues the one before: the line end and that one blank
  // go. A quoted-printable value ending in '=' continues on the next line as it stands.
  bool NextContentLine() {
    if (lines_.AtEnd()) {
      return false;
    }
    lineNumber_ = lines_.Number();
    line_ = lines_.Line();
    lines_.Next();
    head_ = HeadScan();
    bool buffered = false;
    std::size_t pieceAt = 0;  // where the last piece joined begins
    for (;;) {
      if (lines_.AtEnd()) {
        break;
      }
      const std::string_view next = lines_.Line();
      const bool softBreak =
          EndsInSoftBreak(pieceAt) && !IsCardLine(next, "END") && !IsCardLine(next, "BEGIN");
      if (!softBreak && (next.empty() || !IsBlank(next.front()))) {
        break;
      }
      if (!buffered) {
        buffer_.assign(line_);
        buffered = true;
      }
      if (softBreak) {
        buffer_.resize(buffer_.find_last_of('='));
        pieceAt = buffer_.size();
        buffer_.append(next);
      } else {
        pieceAt = buffer_.size();
        buffer_.append(next.substr(1));
      }
      lines_.Next();
      line_ = buffer_;
    }
    lineInFile_ = !buffered;
    return true;
  }

  // Whether the value is quoted-printable and ends in a soft line break, looking at the last piece
  // joined only: a piece of blanks alone cannot make one, and a line of many such pieces is read
  // in linear time. Only a line that ends in '=' has its head read here.
  bool EndsInSoftBreak(std::size_t pieceAt) {
    if (line_.size() == pieceAt || (line_.back() != '=' && !IsBlank(line_.back()))) {
      return false;  // most lines
    }
    std::size_t end = line_.size();
    while (end > pieceAt && IsBlank(line_[end - 1])) {
      --end;
    }
    if (end == pieceAt || line_[end - 1] != '=') {
      return false;
    }
    head_.Feed(line_);
    return head_.colon != kNone && end - 1 > head_.colon && head_.QuotedPrintable(line_);
  }

  void Begin() {
    if (depth_ == 0) {
      StartCard();
    } else if (agentPending_) {
      ++depth_;  // 2.1's AGENT: the card of the contact's agent, inside this one
      agentPending_ = false;
    } else {
      Unreadable();  // no END:VCARD before this card
      StartCard();
    }
  }

  void StartCard() {
    file_.recognised = true;
    depth_ = 1;
    cardLine_ = lineNumber_;
    agentPending_ = false;
    version_ = Version::Unknown;
    kept_.clear();
    arena_.clear();
    dates_ = 0;
    abDates_ = 0;
  }

  void Unreadable() {
    ++file_.unreadable;
    if (file_.firstUnreadableLine == 0) {
      file_.firstUnreadableLine = cardLine_;
    }
    depth_ = 0;
  }

  void InCard(const Property& property, const KnownName& known) {
    agentPending_ = false;
    switch (known.role) {
      case Role::End:
        if (IsVCard(property.value) && --depth_ == 0) {
          FinishCard();
        }
        return;
      case Role::Agent: {
        const std::string_view value = Trim(property.value);
        if (value.empty()) {
          agentPending_ = true;
        } else if (StartsWithNoCase(value, "BEGIN:VCARD") && !ContainsNoCase(value, "END:VCARD")) {
          ++depth_;  // the agent's card begins on the AGENT line itself
        }
        return;
      }
      case Role::Ignored:
      case Role::Begin:
        return;
      default:
        break;
    }
    if (depth_ > 1) {
      return;  // the agent's
    }
    if (known.role == Role::Version) {
      if (version_ == Version::Unknown) {
        const std::string_view value = Trim(property.value);
        version_ = value.starts_with('2')   ? Version::V21
                   : value.starts_with('3') ? Version::V30
                   : value.starts_with('4') ? Version::V40
                                            : Version::Unknown;
      }
      return;
    }
    // Filled where it stays: a copy of it from the stack stalls on its many small fields.
    Kept& kept = kept_.emplace_back();
    kept.role = known.role;
    kept.kind = known.kind;
    dates_ += known.role == Role::Date || known.role == Role::AbDate ? 1 : 0;
    abDates_ += known.role == Role::AbDate ? 1 : 0;
    if (!property.params.empty()) {
      kept.params = params_.Read(property.params);
    }
    const bool labelled = known.role == Role::AbDate || known.role == Role::AbLabel;
    kept.groupSize = labelled ? property.group.size() : 0;  // the only ones whose group matters
    kept.valueSize = property.value.size();
    if (lineInFile_) {
      // Most lines: the file outlives the reader, and the bytes need not be copied.
      kept.inFile = true;
      kept.groupAt = OffsetInFile(property.group);
      kept.valueAt = OffsetInFile(property.value);
      return;
    }
    if (labelled) {
      kept.groupAt = arena_.size();
      arena_.append(property.group);
    }
    kept.valueAt = arena_.size();
    arena_.append(property.value);
  }

  // Where a part of line_ lies in the file; an empty one, which may point nowhere, at its start.
  std::size_t OffsetInFile(std::string_view part) const {
    return part.empty() ? 0 : static_cast<std::size_t>(part.data() - bytes_.data());
  }

  std::string_view GroupOf(const Kept& kept) const {
    return (kept.inFile ? bytes_ : std::string_view(arena_)).substr(kept.groupAt, kept.groupSize);
  }
  std::string_view ValueOf(const Kept& kept) const {
    return (kept.inFile ? bytes_ : std::string_view(arena_)).substr(kept.valueAt, kept.valueSize);
  }

  void FinishCard() {
    ++file_.sources;
    if (dates_ == 0) {
      return;
    }
    const Span name = AppendCardName();
    const Span uid = AppendCardUid();
    if (abDates_ > 0) {
      IndexLabels();
    }
    for (const Kept& kept : kept_) {
      if (kept.role != Role::Date && kept.role != Role::AbDate) {
        continue;
      }
      std::optional<Date> date = DateOf(kept);
      if (!date) {
        continue;
      }
      // Filled where it stays, as Kept is.
      Pending& event = pending_.emplace_back();
      event.kind = kept.kind;
      event.name = name;
      event.uid = uid;
      event.month = date->month;
      event.day = date->day;
      event.year = date->year;
      if (kept.role == Role::AbDate) {
        LabelDate(kept, event);
      }
    }
  }

  // The events once every card is read, made in one allocation of the size they need.
  void MakeEvents() {
    file_.events.reserve(pending_.size());
    for (const Pending& pending : pending_) {
      // Made from its fields: an event made empty would first zero the whole of it, its record's
      // room included, only for the fields to be filled after. Braces, not emplace_back's
      // parentheses, which clang 14 cannot yet take for an aggregate.
      file_.events.push_back(ForeignEvent{
          pending.kind, std::string(TextAt(pending.name)),
          std::string(pending.labelled ? TextAt(pending.occasion) : OccasionOf(pending.kind)),
          pending.month, pending.day, pending.year, std::nullopt,
          std::string(TextAt(pending.uid))});
    }
  }

  // The date of a date property; nothing for none. A date in words, or one that cannot be read
  // as a day of the year, is counted in textDates; an empty value is no date at all.
  std::optional<Date> DateOf(const Kept& kept) {
    if (kept.params.text) {
      ++file_.textDates;
      return std::nullopt;
    }
    const std::string_view value = Trim(Decoded(ValueOf(kept), kept.params));
    if (value.empty()) {
      return std::nullopt;
    }
    std::optional<Date> date = ParseDate(value);
    if (!date) {
      ++file_.textDates;
      return std::nullopt;
    }
    if (date->year == kPlaceholderYear ||
        (kept.params.omitYear &&
         (!kept.params.omittedYear || *kept.params.omittedYear == date->year))) {
      date->year = 0;
    }
    return date;
  }

  // FN, else N's given name and family name, in texts_.
  Span AppendCardName() {
    const std::size_t at = texts_.size();
    for (const Kept& kept : kept_) {
      if (kept.role == Role::FullName) {
        const std::string_view value = Decoded(ValueOf(kept), kept.params);
        AppendTrimmedText(value, CharsetOf(value, kept.params));
        if (texts_.size() > at) {
          return {at, texts_.size() - at};
        }
      }
    }
    for (const Kept& kept : kept_) {
      if (kept.role == Role::Name) {
        AppendNameFromComponents(kept);
        if (texts_.size() > at) {
          return {at, texts_.size() - at};
        }
      }
    }
    return {at, 0};
  }

  // The first UID that holds more than blanks, in texts_, unescaped as a text value is: a server's
  // card names it in its own words, and the calendar's UIDs made of it stay as the card keeps it.
  Span AppendCardUid() {
    const std::size_t at = texts_.size();
    for (const Kept& kept : kept_) {
      if (kept.role == Role::Uid) {
        const std::string_view value = Decoded(ValueOf(kept), kept.params);
        AppendTrimmedText(value, CharsetOf(value, kept.params));
        if (texts_.size() > at) {
          return {at, texts_.size() - at};
        }
      }
    }
    return {at, 0};
  }

  // N is family;given;additional;prefixes;suffixes.
  void AppendNameFromComponents(const Kept& kept) {
    const std::string_view value = Decoded(ValueOf(kept), kept.params);
    const Charset charset = CharsetOf(value, kept.params);
    std::array<std::string_view, 2> components;  // family, given
    std::size_t component = 0;
    std::size_t from = 0;
    for (std::size_t at = 0; at <= value.size() && component < components.size(); ++at) {
      if (at == value.size() || value[at] == ';') {
        components[component++] = value.substr(from, at - from);
        from = at + 1;
      } else if (value[at] == '\\') {
        ++at;
      }
    }
    const std::size_t givenAt = texts_.size();
    AppendTrimmedText(components[1], charset);
    const bool given = texts_.size() > givenAt;
    if (given) {
      texts_.push_back(' ');
    }
    const std::size_t familyAt = texts_.size();
    AppendTrimmedText(components[0], charset);
    if (given && texts_.size() == familyAt) {
      texts_.pop_back();
    }
  }

  // Appends a text value's unescaped UTF-8 to texts_, without the blanks around it, and cut to
  // kMaxTextBytes where it is longer.
  void AppendTrimmedText(std::string_view value, Charset charset) {
    const std::size_t at = texts_.size();
    AppendText(texts_, value, charset, version_ != Version::V21);
    TrimFrom(at);
    if (texts_.size() - at > kMaxTextBytes) {
      std::size_t end = at + kMaxTextBytes;
      while (end > at && (static_cast<unsigned char>(texts_[end]) & 0xC0) == 0x80) {
        --end;  // not inside a character
      }
      texts_.resize(end);
      TrimFrom(at);
    }
  }

  // Removes the blanks around the text that begins at at and ends texts_.
  void TrimFrom(std::size_t at) {
    std::size_t end = texts_.size();
    while (end > at && texts_[end - 1] == ' ') {
      --end;
    }
    texts_.resize(end);
    std::size_t begin = at;
    while (begin < end && texts_[begin] == ' ') {
      ++begin;
    }
    texts_.erase(at, begin - at);
  }

  std::string_view TextAt(Span span) const {
    return std::string_view(texts_).substr(span.at, span.size);
  }

  // The bytes of a value with its quoted-printable encoding undone; in scratch_ where it had one.
  std::string_view Decoded(std::string_view raw, const ValueParams& params) {
    if (!params.quotedPrintable) {
      return raw;
    }
    scratch_.clear();
    for (std::size_t at = 0; at < raw.size(); ++at) {
      const std::size_t equals = std::min(raw.find('=', at), raw.size());
      scratch_.append(raw.substr(at, equals - at));
      at = equals;
      if (at == raw.size()) {
        break;
      }
      const bool code = at + 2 < raw.size();
      const int high = code ? HexValue(raw[at + 1]) : -1;
      const int low = code ? HexValue(raw[at + 2]) : -1;
      if (high >= 0 && low >= 0) {
        scratch_.push_back(static_cast<char>(high * 16 + low));
        at += 2;
      } else if (at + 1 < raw.size()) {
        scratch_.push_back('=');  // an '=' that starts no code stays; a last one is a break
      }
    }
    return scratch_;
  }

  Charset CharsetOf(std::string_view bytes, const ValueParams& params) const {
    if (params.charset != Charset::Unstated) {
      return params.charset;
    }
    if (version_ == Version::V30 || version_ == Version::V40) {
      return Charset::Utf8;
    }
    return IsValidUtf8(bytes) ? Charset::Utf8 : Charset::Cp1252;
  }

  // The X-ABLabel of each group, the first where there are several. A card has a few, which are
  // searched in turn; many are sorted and searched by halves, so that no card takes quadratic time.
  void IndexLabels() {
    labels_.clear();
    for (const Kept& kept : kept_) {
      if (kept.role == Role::AbLabel && kept.groupSize > 0) {
        labels_.push_back(&kept);
      }
    }
    if (labels_.size() > kLabelsSearchedInTurn) {
      // In card order within a group (the pointers' order), without stable_sort's buffer.
      std::sort(labels_.begin(), labels_.end(), [this](const Kept* a, const Kept* b) {
        const std::string_view x = GroupOf(*a);
        const std::string_view y = GroupOf(*b);
        return LessNoCase(x, y) || (!LessNoCase(y, x) && a < b);
      });
    }
  }

  const Kept* LabelOf(std::string_view group) const {
    if (labels_.size() <= kLabelsSearchedInTurn) {
      for (const Kept* label : labels_) {
        if (EqualsNoCase(GroupOf(*label), group)) {
          return label;
        }
      }
      return nullptr;
    }
    const auto label = std::lower_bound(labels_.begin(), labels_.end(), group,
                                        [this](const Kept* kept, std::string_view wanted) {
                                          return LessNoCase(GroupOf(*kept), wanted);
                                        });
    return label != labels_.end() && EqualsNoCase(GroupOf(**label), group) ? *label : nullptr;
  }

  // An X-ABDATE's kind and event text from the X-ABLabel of its group: Apple's built-in labels
  // come as _$!<Label>!$_.
  void LabelDate(const Kept& date, Pending& event) {
    const std::string_view group = GroupOf(date);
    const Kept* label = group.empty() ? nullptr : LabelOf(group);
    if (label == nullptr) {
      return;
    }
    const std::size_t at = texts_.size();
    const std::string_view value = Decoded(ValueOf(*label), label->params);
    AppendTrimmedText(value, CharsetOf(value, label->params));
    const std::string_view text = std::string_view(texts_).substr(at);
    if (text.size() >= 8 && text.starts_with("_$!<") && text.ends_with(">!$_")) {
      texts_.resize(texts_.size() - 4);
      texts_.erase(at, 4);
      TrimFrom(at);
    }
    const Span occasion = {at, texts_.size() - at};
    if (EqualsNoCase(TextAt(occasion), "Anniversary")) {
      event.kind = ForeignKind::Anniversary;
      texts_.resize(at);
    } else if (occasion.size > 0) {
      event.labelled = true;
      event.occasion = occasion;
    }
  }

  std::string_view bytes_;
  PhysicalLines lines_;
  ForeignFile file_;

  std::string_view line_;  // the content line just read
  std::size_t lineNumber_ = 0;
  HeadScan head_;
  std::string buffer_;      // a folded content line, joined
  bool lineInFile_ = true;  // line_ lies in bytes_, not in buffer_

  int depth_ = 0;  // 0 outside a card; more than 1 inside an agent's card
  std::size_t cardLine_ = 0;
  bool agentPending_ = false;
  Version version_ = Version::Unknown;
  std::vector<Kept> kept_;
  std::string arena_;
  std::size_t dates_ = 0;
  std::size_t abDates_ = 0;
  std::vector<const Kept*> labels_;
  std::string scratch_;
  ParamsCache params_;
  std::vector<Pending> pending_;
  std::string texts_;  // the names and labels of pending_
};

}  // namespace

ForeignFile ReadVCards(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) {
    bytes.remove_prefix(kUtf8Bom.size());
  }
  return VCardReader(bytes).Read();
}

}  // namespace jb
