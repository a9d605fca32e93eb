#include "exchange/VCardReader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Cp1252.h"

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

constexpr std::size_t kNone = std::string_view::npos;

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) {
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

// The lines of the file as they stand: a CR LF, a lone CR or a lone LF ends one, and a last line
// without a line end counts when it holds a byte.
class PhysicalLines {
 public:
  explicit PhysicalLines(std::string_view bytes) : bytes_(bytes) { FindEnd(); }

  bool AtEnd() const { return at_ >= bytes_.size(); }
  std::string_view Line() const { return bytes_.substr(at_, end_ - at_); }
  std::size_t Number() const { return number_; }
  void Next() {
    at_ = next_;
    ++number_;
    FindEnd();
  }

 private:
  void FindEnd() {
    end_ = at_;
    while (end_ < bytes_.size() && bytes_[end_] != '\r' && bytes_[end_] != '\n') {
      ++end_;
    }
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
  static constexpr std::array<std::string_view, 8> kCp1252 = {
      "WINDOWS-1252", "CP1252", "ISO-8859-1", "ISO8859-1",
      "ISO_8859-1",   "LATIN1", "LATIN-1",    "ISO-8859-15"};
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
    bool quoted = false;
    while (end < params.size() && (quoted || params[end] != ';')) {
      quoted = params[end] == '"' ? !quoted : quoted;
      ++end;
    }
    const std::string_view param = Trim(params.substr(0, end));
    params.remove_prefix(std::min(end + 1, params.size()));
    const std::size_t equals = param.find('=');
    const std::string_view name = Trim(param.substr(0, equals));
    const std::string_view value = equals == kNone ? "" : Unquoted(param.substr(equals + 1));
    if (equals == kNone) {
      if (EqualsNoCase(name, "QUOTED-PRINTABLE")) {
        result.quotedPrintable = true;
      } else if (EqualsNoCase(name, "X-APPLE-OMIT-YEAR")) {
        result.omitYear = true;
      }
    } else if (EqualsNoCase(name, "ENCODING")) {
      result.quotedPrintable = EqualsNoCase(value, "QUOTED-PRINTABLE");
    } else if (EqualsNoCase(name, "CHARSET")) {
      result.charset = CharsetNamed(value);
    } else if (EqualsNoCase(name, "VALUE")) {
      result.text = EqualsNoCase(value, "text");
    } else if (EqualsNoCase(name, "X-APPLE-OMIT-YEAR")) {
      result.omitYear = true;
      if (value.size() == 4 && std::all_of(value.begin(), value.end(), IsDigit)) {
        result.omittedYear = (value[0] - '0') * 1000 + (value[1] - '0') * 100 +
                             (value[2] - '0') * 10 + (value[3] - '0');
      }
    }
  }
  return result;
}

// Finds the colon that ends a property's name and parameters, over a line that grows as its
// continuations are joined, scanning each byte once.
struct HeadScan {
  std::size_t scanned = 0;
  std::size_t colon = kNone;
  bool inParams = false;
  bool inQuotes = false;
  bool quotedPrintable = false;

  void Feed(std::string_view text) {
    for (; colon == kNone && scanned < text.size(); ++scanned) {
      const char c = text[scanned];
      if (inQuotes) {
        inQuotes = c != '"';
      } else if (c == ':') {
        colon = scanned;
        const std::string_view head = text.substr(0, colon);
        const std::size_t semicolon = head.find(';');
        quotedPrintable =
            semicolon != kNone && ReadParams(head.substr(semicolon + 1)).quotedPrintable;
      } else if (c == ';') {
        inParams = true;
      } else if (c == '"' && inParams) {
        inQuotes = true;
      }
    }
  }
};

// A content line, unfolded: [group.]name[;param...]:value.
struct Property {
  std::string_view group;
  std::string_view name;
  std::string_view params;  // after the semicolon that ends the name
  std::string_view value;
};

Property SplitProperty(std::string_view line, std::size_t colon) {
  Property property;
  const std::string_view head = line.substr(0, colon);
  property.value = line.substr(colon + 1);
  const std::size_t semicolon = head.find(';');
  const std::string_view name = Trim(head.substr(0, semicolon));
  if (semicolon != kNone) {
    property.params = head.substr(semicolon + 1);
  }
  const std::size_t dot = name.rfind('.');
  if (dot == kNone) {
    property.name = name;
  } else {
    property.group = name.substr(0, dot);
    property.name = name.substr(dot + 1);
  }
  return property;
}

bool IsCardLine(std::string_view line, std::string_view what) {
  line = Trim(line);
  const std::size_t colon = line.find(':');
  return colon != kNone && EqualsNoCase(Trim(line.substr(0, colon)), what) &&
         EqualsNoCase(Trim(line.substr(colon + 1)), "VCARD");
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

// What a property of a card is to the reader.
enum class Field { FullName, Name, Date, AbDate, AbLabel };

// A property kept until the card ends, when its version is known; group and value lie in the
// card's arena.
struct Kept {
  Field field = Field::Date;
  ForeignKind kind = ForeignKind::Other;
  std::size_t groupAt = 0;
  std::size_t groupSize = 0;
  std::size_t valueAt = 0;
  std::size_t valueSize = 0;
  ValueParams params;
};

struct DateProperty {
  std::string_view name;
  ForeignKind kind;
};

constexpr std::array<DateProperty, 6> kDateProperties = {{
    {"BDAY", ForeignKind::Birthday},
    {"ANNIVERSARY", ForeignKind::Anniversary},
    {"X-ANNIVERSARY", ForeignKind::Anniversary},
    {"X-EVOLUTION-ANNIVERSARY", ForeignKind::Anniversary},
    {"X-KADDRESSBOOK-X-ANNIVERSARY", ForeignKind::Anniversary},
    {"DEATHDATE", ForeignKind::Deathday},
}};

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

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const Utf8Char c = DecodeUtf8(bytes, at);
    if (!c.valid) {
      return false;
    }
    at += c.length;
  }
  return true;
}

// Appends bytes in UTF-8, each control character (a line break in a name, a tab) as a blank, as
// a name or an event text is one line.
void AppendText(std::string& out, std::string_view bytes, Charset charset) {
  const auto append = [&out](char32_t code) {
    if (IsControlCharacter(code)) {
      out.push_back(' ');
    } else if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else {
      AppendUtf8(out, code);
    }
  };
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) {
      append(byte);
      ++at;
    } else if (charset == Charset::Cp1252) {
      append(Cp1252ToUnicode(byte));
      ++at;
    } else {
      const Utf8Char c = DecodeUtf8(bytes, at);
      append(c.valid ? c.code : kReplacementCharacter);
      at += c.length;
    }
  }
}

std::string TrimmedText(std::string text) {
  const std::string_view trimmed = Trim(text);
  return std::string(trimmed);
}

class VCardReader {
 public:
  explicit VCardReader(std::string_view bytes) : lines_(bytes) {}

  ForeignFile Read() {
    while (NextContentLine()) {
      if (head_.colon == kNone) {
        continue;  // a blank line, junk, or the base64 lines 2.1 writes unindented
      }
      const Property property = SplitProperty(line_, head_.colon);
      if (property.group.empty() && EqualsNoCase(property.name, "BEGIN") &&
          EqualsNoCase(Trim(property.value), "VCARD")) {
        Begin();
      } else if (depth_ > 0) {
        InCard(property);
      }
    }
    if (depth_ > 0) {
      Unreadable();
    }
    return std::move(file_);
  }

 private:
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
    head_.Feed(line_);
    bool buffered = false;
    std::size_t pieceAt = 0;  // where the last piece joined begins
    for (;;) {
      if (lines_.AtEnd()) {
        break;
      }
      const std::string_view next = lines_.Line();
      const bool softBreak = head_.quotedPrintable && EndsInSoftBreak(pieceAt) &&
                             !IsCardLine(next, "END") && !IsCardLine(next, "BEGIN");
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
      head_.Feed(line_);
    }
    if (head_.colon == kNone && head_.inQuotes) {
      head_.colon = line_.find(':');  // an unpaired quote: the first colon ends the head
    }
    return true;
  }

  // Whether the value ends in a soft line break, looking at the last piece joined only: a piece
  // of blanks alone cannot make one, and a line of many such pieces is read in linear time.
  bool EndsInSoftBreak(std::size_t pieceAt) const {
    if (head_.colon == kNone) {
      return false;
    }
    const std::size_t from = std::max(pieceAt, head_.colon + 1);
    std::size_t end = line_.size();
    while (end > from && IsBlank(line_[end - 1])) {
      --end;
    }
    return end > from && line_[end - 1] == '=';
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
  }

  void Unreadable() {
    ++file_.unreadable;
    if (file_.firstUnreadableLine == 0) {
      file_.firstUnreadableLine = cardLine_;
    }
    depth_ = 0;
  }

  void InCard(const Property& property) {
    agentPending_ = false;
    if (EqualsNoCase(property.name, "END")) {
      if (EqualsNoCase(Trim(property.value), "VCARD") && --depth_ == 0) {
        FinishCard();
      }
      return;
    }
    if (EqualsNoCase(property.name, "AGENT")) {
      const std::string_view value = Trim(property.value);
      if (value.empty()) {
        agentPending_ = true;
      } else if (StartsWithNoCase(value, "BEGIN:VCARD") && !ContainsNoCase(value, "END:VCARD")) {
        ++depth_;  // the agent's card begins on the AGENT line itself
      }
      return;
    }
    if (depth_ == 1) {
      Keep(property);
    }
  }

  void Keep(const Property& property) {
    const std::string_view name = property.name;
    if (EqualsNoCase(name, "VERSION")) {
      if (version_ == Version::Unknown) {
        const std::string_view value = Trim(property.value);
        version_ = value.starts_with('2')   ? Version::V21
                   : value.starts_with('3') ? Version::V30
                   : value.starts_with('4') ? Version::V40
                                            : Version::Unknown;
      }
      return;
    }
    Kept kept;
    if (EqualsNoCase(name, "FN")) {
      kept.field = Field::FullName;
    } else if (EqualsNoCase(name, "N")) {
      kept.field = Field::Name;
    } else if (EqualsNoCase(name, "X-ABDATE")) {
      kept.field = Field::AbDate;
      ++dates_;
    } else if (EqualsNoCase(name, "X-ABLABEL")) {
      kept.field = Field::AbLabel;
    } else {
      const auto date = std::find_if(
          kDateProperties.begin(), kDateProperties.end(),
          [name](const DateProperty& known) { return EqualsNoCase(name, known.name); });
      if (date == kDateProperties.end()) {
        return;
      }
      kept.field = Field::Date;
      kept.kind = date->kind;
      ++dates_;
    }
    kept.params = ReadParams(property.params);
    kept.groupAt = arena_.size();
    kept.groupSize = property.group.size();
    arena_.append(property.group);
    kept.valueAt = arena_.size();
    kept.valueSize = property.value.size();
    arena_.append(property.value);
    kept_.push_back(kept);
  }

  std::string_view GroupOf(const Kept& kept) const {
    return std::string_view(arena_).substr(kept.groupAt, kept.groupSize);
  }
  std::string_view ValueOf(const Kept& kept) const {
    return std::string_view(arena_).substr(kept.valueAt, kept.valueSize);
  }

  void FinishCard() {
    ++file_.sources;
    if (dates_ == 0) {
      return;
    }
    const std::string name = CardName();
    IndexLabels();
    for (const Kept& kept : kept_) {
      if (kept.field != Field::Date && kept.field != Field::AbDate) {
        continue;
      }
      std::optional<Date> date = DateOf(kept);
      if (!date) {
        continue;
      }
      ForeignEvent event;
      event.kind = kept.kind;
      event.occasion = OccasionOf(kept.kind);
      if (kept.field == Field::AbDate) {
        LabelDate(kept, event);
      }
      event.name = name;
      event.month = date->month;
      event.day = date->day;
      event.year = date->year;
      file_.events.push_back(std::move(event));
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

  // FN, else N's given name and family name.
  std::string CardName() {
    for (const Kept& kept : kept_) {
      if (kept.field == Field::FullName) {
        std::string name = Text(ValueOf(kept), kept.params);
        if (!name.empty()) {
          return name;
        }
      }
    }
    for (const Kept& kept : kept_) {
      if (kept.field == Field::Name) {
        std::string name = NameFromComponents(kept);
        if (!name.empty()) {
          return name;
        }
      }
    }
    return {};
  }

  // N is family;given;additional;prefixes;suffixes.
  std::string NameFromComponents(const Kept& kept) {
    const std::string value(Decoded(ValueOf(kept), kept.params));
    const Charset charset = CharsetOf(value, kept.params);
    std::array<std::string_view, 2> components;  // family, given
    std::size_t component = 0;
    std::size_t from = 0;
    for (std::size_t at = 0; at <= value.size() && component < components.size(); ++at) {
      if (at == value.size() || value[at] == ';') {
        components[component++] = std::string_view(value).substr(from, at - from);
        from = at + 1;
      } else if (value[at] == '\\') {
        ++at;
      }
    }
    const std::string family = TrimmedText(Unescaped(components[0], charset));
    const std::string given = TrimmedText(Unescaped(components[1], charset));
    if (given.empty() || family.empty()) {
      return given + family;
    }
    return given + " " + family;
  }

  // A text value's decoded, unescaped and trimmed UTF-8.
  std::string Text(std::string_view raw, const ValueParams& params) {
    const std::string_view value = Decoded(raw, params);
    return TrimmedText(Unescaped(value, CharsetOf(value, params)));
  }

  // The bytes of a value with its quoted-printable encoding undone; in scratch_ where it had one.
  std::string_view Decoded(std::string_view raw, const ValueParams& params) {
    if (!params.quotedPrintable) {
      return raw;
    }
    scratch_.clear();
    for (std::size_t at = 0; at < raw.size(); ++at) {
      const bool code = raw[at] == '=' && at + 2 < raw.size();
      const int high = code ? HexValue(raw[at + 1]) : -1;
      const int low = code ? HexValue(raw[at + 2]) : -1;
      if (high >= 0 && low >= 0) {
        scratch_.push_back(static_cast<char>(high * 16 + low));
        at += 2;
      } else if (raw[at] != '=' || at + 1 < raw.size()) {
        scratch_.push_back(raw[at]);  // an '=' that starts no code stays; a last one is a break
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

  // The text of a value in UTF-8 with its escapes undone: 2.1 escapes only the semicolon, 3.0
  // and 4.0 also the comma, the backslash and the line break. An escape not among them stays.
  std::string Unescaped(std::string_view value, Charset charset) const {
    std::string bytes;
    bytes.reserve(value.size());
    for (std::size_t at = 0; at < value.size(); ++at) {
      const char next = at + 1 < value.size() ? value[at + 1] : '\0';
      if (value[at] != '\\' || next == '\0') {
        bytes.push_back(value[at]);
      } else if (next == ';' || (version_ != Version::V21 && (next == ',' || next == '\\'))) {
        bytes.push_back(next);
        ++at;
      } else if (version_ != Version::V21 && (next == 'n' || next == 'N')) {
        bytes.push_back('\n');
        ++at;
      } else {
        bytes.push_back(value[at]);
      }
    }
    std::string text;
    text.reserve(bytes.size());
    AppendText(text, bytes, charset);
    return text;
  }

  // The X-ABLabel of each group, the first where there are several, found by binary search so
  // that a card of many dates and labels stays fast.
  void IndexLabels() {
    labels_.clear();
    for (const Kept& kept : kept_) {
      if (kept.field == Field::AbLabel && kept.groupSize > 0) {
        labels_.push_back(&kept);
      }
    }
    std::stable_sort(labels_.begin(), labels_.end(), [this](const Kept* a, const Kept* b) {
      return LessNoCase(GroupOf(*a), GroupOf(*b));
    });
  }

  // An X-ABDATE's kind and event text from the X-ABLabel of its group: Apple's built-in labels
  // come as _$!<Label>!$_.
  void LabelDate(const Kept& date, ForeignEvent& event) {
    const std::string_view group = GroupOf(date);
    if (group.empty()) {
      return;
    }
    const auto label = std::lower_bound(labels_.begin(), labels_.end(), group,
                                        [this](const Kept* kept, std::string_view wanted) {
                                          return LessNoCase(GroupOf(*kept), wanted);
                                        });
    if (label == labels_.end() || !EqualsNoCase(GroupOf(**label), group)) {
      return;
    }
    std::string text = Text(ValueOf(**label), (*label)->params);
    if (text.starts_with("_$!<") && text.ends_with(">!$_")) {
      text = TrimmedText(text.substr(4, text.size() - 8));
    }
    if (EqualsNoCase(text, "Anniversary")) {
      event.kind = ForeignKind::Anniversary;
      event.occasion = kAnniversaryText;
    } else if (!text.empty()) {
      event.occasion = std::move(text);
    }
  }

  PhysicalLines lines_;
  ForeignFile file_;

  std::string_view line_;  // the content line just read
  std::size_t lineNumber_ = 0;
  HeadScan head_;
  std::string buffer_;  // a folded content line, joined

  int depth_ = 0;  // 0 outside a card; more than 1 inside an agent's card
  std::size_t cardLine_ = 0;
  bool agentPending_ = false;
  Version version_ = Version::Unknown;
  std::vector<Kept> kept_;
  std::string arena_;
  std::size_t dates_ = 0;
  std::vector<const Kept*> labels_;
  std::string scratch_;
};

}  // namespace

ForeignFile ReadVCards(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) {
    bytes.remove_prefix(kUtf8Bom.size());
  }
  return VCardReader(bytes).Read();
}

}  // namespace jb
