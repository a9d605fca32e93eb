// Reading iCalendar files: the yearly events of every VEVENT, whichever program wrote it.
//
// The structure of the file is read here, line by line: unfolding, BEGIN and END, and which lines
// belong to which VEVENT. libical reads each content line that matters on its own (its parameters,
// value, escapes, dates and recurrence rule). Feeding it single lines rather than the whole file
// keeps the physical line of every VEVENT known, keeps libical's memory at one line however large
// the file, and keeps it from nesting components a broken file never closes (its component tree
// is freed recursively, and a file of BEGIN lines would run that recursion out of stack).

#include <libical/ical.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Cp1252.h"
#include "base/WaitScope.h"
#include "calendar/EventRecord.h"
#include "exchange/ForeignImport.h"
#include "exchange/ical/CalendarCommands.h"

namespace jb {
namespace {

// libical's own parser drops longer lines; one that long here cannot be read either.
constexpr std::size_t kMaxContentLine = 8191;

// The year Apple's address book and iOS give a date whose year is not known.
constexpr int kAppleNoYear = 1604;

// The program's own export: the record's 80 columns in base64, and the mark of a blank year.
constexpr std::string_view kRecordProperty = "X-JAHRESBOTE-RECORD";
// Any of these with a value other than 0 says that the year of DTSTART is a stand-in.
constexpr std::array<std::string_view, 3> kUnknownYearMarks = {
    "X-JAHRESBOTE-UNKNOWN-YEAR", "X-APPLE-OMIT-YEAR", "X-NEXTCLOUD-BC-UNKNOWN-YEAR"};
// Nextcloud's calendar of the contacts' dates starts every event before 1970 in 1970 (1972 for
// 29 February) and keeps the real year here; the field type says which date of the card it is.
constexpr std::string_view kNextcloudYear = "X-NEXTCLOUD-BC-YEAR";
constexpr std::string_view kNextcloudFieldType = "X-NEXTCLOUD-BC-FIELD-TYPE";

// The properties an event is read from; every other line is passed over unparsed.
constexpr std::array<std::string_view, 11> kReadProperties = {"DTSTART",
                                                              "RRULE",
                                                              "SUMMARY",
                                                              "CATEGORIES",
                                                              "RECURRENCE-ID",
                                                              kRecordProperty,
                                                              kUnknownYearMarks[0],
                                                              kUnknownYearMarks[1],
                                                              kUnknownYearMarks[2],
                                                              kNextcloudYear,
                                                              kNextcloudFieldType};

char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

// ---- Dates -------------------------------------------------------------------------------------

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
  friend auto operator<=>(const Date&, const Date&) = default;
};

struct MonthDay {
  int month = 0;
  int day = 0;
  friend auto operator<=>(const MonthDay&, const MonthDay&) = default;
};

// The days a month has in a leap year: 29 February is a day of the year that exists.
int LongestMonth(int month) {
  constexpr std::array<int, 12> kDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[static_cast<std::size_t>(month - 1)];
}

bool IsCalendarDay(int month, int day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= LongestMonth(month);
}

// The day counted from the start of the year (1 = 1 January) or from its end (-1 = 31 December),
// where it is the same day every year: up to 28 February from the start, up to 1 March from the
// end. Day 60 is 29 February, as the program's own export writes it.
std::optional<MonthDay> FixedYearDay(int yearDay) {
  constexpr std::array<int, 12> kCommonYear = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (yearDay == 60)
    return MonthDay{2, 29};
  if (yearDay >= 1 && yearDay < 60) {
    int month = 1;
    int day = yearDay;
    for (; day > kCommonYear[static_cast<std::size_t>(month - 1)]; ++month)
      day -= kCommonYear[static_cast<std::size_t>(month - 1)];
    return MonthDay{month, day};
  }
  constexpr int kFromMarch = 306;  // 1 March to 31 December
  if (yearDay <= -1 && yearDay >= -kFromMarch) {
    int month = 12;
    int day = kCommonYear[11] + 1 + yearDay;
    for (; day < 1; --month)
      day += kCommonYear[static_cast<std::size_t>(month - 2)];
    return MonthDay{month, day};
  }
  return std::nullopt;
}

// ---- libical, one content line at a time -------------------------------------------------------

struct PropertyFree {
  void operator()(icalproperty* property) const { icalproperty_free(property); }
};
using Property = std::unique_ptr<icalproperty, PropertyFree>;

// libical reports what it cannot read as X-LIC-ERROR properties put in place of the property;
// icalproperty_new_from_string gives no property then. Empty stands for a line too long to read.
Property ParseProperty(const std::string& line, icalproperty_kind kind) {
  if (line.empty())
    return nullptr;
  Property property(icalproperty_new_from_string(line.c_str()));
  if (property && icalproperty_isa(property.get()) != kind)
    return nullptr;
  return property;
}

std::optional<std::string> TextValue(const std::string& line, icalproperty_kind kind) {
  const Property property = ParseProperty(line, kind);
  if (!property)
    return std::nullopt;
  const icalvalue* value = icalproperty_get_value(property.get());
  const char* text = value != nullptr ? icalvalue_get_text(value) : nullptr;
  if (text == nullptr)
    return std::nullopt;
  return std::string(text);
}

std::optional<std::string> XValue(const std::string& line) {
  const Property property = ParseProperty(line, ICAL_X_PROPERTY);
  if (!property)
    return std::nullopt;
  char* text = icalproperty_get_value_as_string_r(property.get());
  if (text == nullptr)
    return std::nullopt;
  std::string value(text);
  icalmemory_free_buffer(text);
  return value;
}

// DTSTART as written, a DATE or a DATE-TIME in any zone: the day it names where it was written.
std::optional<Date> StartDate(const std::string& line) {
  const Property property = ParseProperty(line, ICAL_DTSTART_PROPERTY);
  if (!property)
    return std::nullopt;
  const icaltimetype start = icalproperty_get_dtstart(property.get());
  if (icaltime_is_null_time(start) || !IsCalendarDay(start.month, start.day))
    return std::nullopt;
  return Date{start.year, start.month, start.day};
}

// What the reader needs of an RRULE, in its own terms: libical 4 holds the BY lists otherwise.
struct Rule {
  bool everyYear = false;  // FREQ=YEARLY, INTERVAL=1, Gregorian, no day of the week, week, position
  int count = 0;           // 0: no COUNT
  std::optional<Date> until;
  std::vector<int> months;
  std::vector<int> monthDays;
  std::vector<int> yearDays;
};

template <std::size_t N>
std::vector<int> ByList(const short (&list)[N]) {
  std::vector<int> values;
  for (std::size_t i = 0; i < N && list[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
    values.push_back(list[i]);
  return values;
}

std::optional<Rule> ReadRule(const std::string& line) {
  const Property property = ParseProperty(line, ICAL_RRULE_PROPERTY);
  if (!property)
    return std::nullopt;
  const icalrecurrencetype recurrence = icalproperty_get_rrule(property.get());
  if (recurrence.freq == ICAL_NO_RECURRENCE)
    return std::nullopt;
  Rule rule;
  rule.count = recurrence.count;
  if (!icaltime_is_null_time(recurrence.until))
    rule.until = Date{recurrence.until.year, recurrence.until.month, recurrence.until.day};
  rule.months = ByList(recurrence.by_month);
  rule.monthDays = ByList(recurrence.by_month_day);
  rule.yearDays = ByList(recurrence.by_year_day);
  const bool gregorian =
      recurrence.rscale == nullptr || EqualsIgnoringCase(recurrence.rscale, "GREGORIAN");
  // libical takes a 13th month and leap months (5L) for the calendars that have them; the
  // Gregorian has none.
  if (gregorian && std::any_of(rule.months.begin(), rule.months.end(),
                               [](int month) { return month < 1 || month > 12; }))
    return std::nullopt;
  rule.everyYear = recurrence.freq == ICAL_YEARLY_RECURRENCE && recurrence.interval == 1 &&
                   gregorian && ByList(recurrence.by_day).empty() &&
                   ByList(recurrence.by_week_no).empty() && ByList(recurrence.by_set_pos).empty();
  return rule;
}

// ---- Rules to days -----------------------------------------------------------------------------

// The days of the year a yearly rule falls on, from start; nullopt where one of them is not the
// same day every year (the last day of February, the 100th day of the year). Days no month has
// (30 February, 31 April) never occur and are left out.
std::optional<std::set<MonthDay>> FixedDays(const Rule& rule, const Date& start) {
  std::set<MonthDay> days;
  if (!rule.yearDays.empty()) {
    // With a month or a day of the month as well the set is another one; no exporter writes that.
    if (!rule.months.empty() || !rule.monthDays.empty())
      return std::nullopt;
    for (int yearDay : rule.yearDays) {
      const std::optional<MonthDay> day = FixedYearDay(yearDay);
      if (!day)
        return std::nullopt;
      days.insert(*day);
    }
    return days;
  }
  const std::vector<int> months = rule.months.empty() ? std::vector<int>{start.month} : rule.months;
  const std::vector<int> monthDays =
      rule.monthDays.empty() ? std::vector<int>{start.day} : rule.monthDays;
  for (int month : months) {
    if (month < 1 || month > 12)  // not read as a Gregorian rule
      return std::nullopt;
    for (int monthDay : monthDays) {
      int day = monthDay;
      if (monthDay < 0) {
        if (month == 2) {
          // The last day of February is 29 February for an event that began on one.
          if (monthDay != -1 || start.month != 2 || start.day != 29)
            return std::nullopt;
          day = 29;
        } else {
          day = LongestMonth(month) + 1 + monthDay;
        }
      }
      if (IsCalendarDay(month, day))
        days.insert(MonthDay{month, day});
    }
  }
  return days;
}

// A yearly rule whose COUNT or UNTIL lets it occur once at most: an event of one day.
bool OccursOnceAtMost(const Rule& rule, const Date& start) {
  if (rule.count == 1)
    return true;
  return rule.until && *rule.until < Date{start.year + 1, start.month, start.day};
}

// ---- Texts -------------------------------------------------------------------------------------

struct Occasion {
  ForeignKind kind = ForeignKind::Other;
  std::string text;
};

// The event text for a category, or for the program's own event text: the words of birthdays,
// anniversaries and days of death in German, any other as it stands.
Occasion OccasionOf(std::string_view category) {
  if (category.empty())
    return {ForeignKind::Other, "Jahrestag"};
  if (EqualsIgnoringCase(category, "Birthday") || EqualsIgnoringCase(category, "Geburtstag"))
    return {ForeignKind::Birthday, "Geburtstag"};
  if (EqualsIgnoringCase(category, "Anniversary") || EqualsIgnoringCase(category, "Hochzeitstag"))
    return {ForeignKind::Anniversary, "Hochzeitstag"};
  if (EqualsIgnoringCase(category, "Todestag"))
    return {ForeignKind::Deathday, "Todestag"};
  return {ForeignKind::Other, std::string(category)};
}

std::optional<Occasion> NextcloudOccasion(std::string_view fieldType) {
  if (fieldType == "BDAY")
    return OccasionOf("Geburtstag");
  if (fieldType == "ANNIVERSARY")
    return OccasionOf("Hochzeitstag");
  if (fieldType == "DEATHDATE")
    return OccasionOf("Todestag");
  return std::nullopt;
}

// Nextcloud titles a birthday "🎂 Name (1935)" and an anniversary "💍 Name (1980)", the year
// being the one it keeps in X-NEXTCLOUD-BC-YEAR; the name is what stands between. Its title of a
// day of death is a translated sentence and stays whole.
std::string NextcloudName(std::string name, std::string_view fieldType,
                          const std::optional<std::string>& year) {
  std::string_view prefix;
  if (fieldType == "BDAY")
    prefix = "\xF0\x9F\x8E\x82 ";  // U+1F382 BIRTHDAY CAKE
  else if (fieldType == "ANNIVERSARY")
    prefix = "\xF0\x9F\x92\x8D ";  // U+1F48D RING
  else
    return name;
  if (name.starts_with(prefix))
    name.erase(0, prefix.size());
  if (year) {
    const std::string suffix = " (" + *year + ")";
    if (name.size() > suffix.size() && name.ends_with(suffix))
      name.erase(name.size() - suffix.size());
  }
  return name;
}

// The 80 columns of X-JAHRESBOTE-RECORD, where its value is base64 of exactly that many bytes.
std::optional<std::array<char, kEventLineWidth>> DecodeRecord(std::string_view text) {
  std::string bytes;
  unsigned bits = 0;
  int bitCount = 0;
  std::size_t at = 0;
  for (; at < text.size() && text[at] != '='; ++at) {
    const char c = text[at];
    unsigned sextet = 0;
    if (c >= 'A' && c <= 'Z')
      sextet = static_cast<unsigned>(c - 'A');
    else if (c >= 'a' && c <= 'z')
      sextet = static_cast<unsigned>(c - 'a' + 26);
    else if (c >= '0' && c <= '9')
      sextet = static_cast<unsigned>(c - '0' + 52);
    else if (c == '+')
      sextet = 62;
    else if (c == '/')
      sextet = 63;
    else
      return std::nullopt;
    bits = (bits << 6 | sextet) & 0xFFFFu;
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      bytes.push_back(static_cast<char>((bits >> bitCount) & 0xFFu));
      if (bytes.size() > kEventLineWidth)
        return std::nullopt;
    }
  }
  const std::size_t padding = text.size() - at;
  if (padding > 2 || text.substr(at).find_first_not_of('=') != std::string_view::npos ||
      bitCount >= 6 || bytes.size() != kEventLineWidth)
    return std::nullopt;
  std::array<char, kEventLineWidth> record{};
  std::copy(bytes.begin(), bytes.end(), record.begin());
  return record;
}

// ---- Events ------------------------------------------------------------------------------------

// The lines of one VEVENT that it is read from, as they stand but for their names in upper case.
struct PendingEvent {
  std::size_t line = 0;     // where its BEGIN:VEVENT stands, from 1
  std::size_t depth = 0;    // of its BEGIN, counting every component open around it
  bool occurrence = false;  // RECURRENCE-ID: one changed day of a series, read in its own VEVENT
  std::vector<std::string> rules;
  std::map<std::string, std::string, std::less<>> first;  // the first line of each other name

  const std::string* Line(std::string_view name) const {
    const auto found = first.find(name);
    return found != first.end() ? &found->second : nullptr;
  }
};

void CountUnreadable(ForeignFile& file, std::size_t line) {
  if (file.unreadable++ == 0)
    file.firstUnreadableLine = line;
}

bool MarksUnknownYear(const PendingEvent& event) {
  return std::any_of(kUnknownYearMarks.begin(), kUnknownYearMarks.end(), [&](auto mark) {
    const std::string* line = event.Line(mark);
    const std::optional<std::string> value = line ? XValue(*line) : std::nullopt;
    return value && !value->empty() && *value != "0" && !EqualsIgnoringCase(*value, "FALSE");
  });
}

// A year Nextcloud kept: digits only, 1 to 9999.
std::optional<int> NextcloudYear(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->size() > 4 ||
      text->find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int year = std::stoi(*text);
  return year > 0 ? std::optional<int>(year) : std::nullopt;
}

void ReadEvent(const PendingEvent& event, ForeignFile& file) {
  if (event.occurrence)
    return;
  ++file.sources;
  if (event.rules.empty()) {
    ++file.notYearly;
    return;
  }
  std::vector<Rule> rules;
  for (const std::string& line : event.rules) {
    std::optional<Rule> rule = ReadRule(line);
    if (!rule) {
      CountUnreadable(file, event.line);
      return;
    }
    rules.push_back(std::move(*rule));
  }
  if (std::any_of(rules.begin(), rules.end(), [](const Rule& rule) { return !rule.everyYear; })) {
    ++file.notYearly;
    return;
  }
  const std::string* startLine = event.Line("DTSTART");
  const std::optional<Date> start = startLine ? StartDate(*startLine) : std::nullopt;
  if (!start) {
    CountUnreadable(file, event.line);
    return;
  }
  std::set<MonthDay> days;
  for (const Rule& rule : rules) {
    const std::optional<std::set<MonthDay>> ruleDays = FixedDays(rule, *start);
    if (!ruleDays || OccursOnceAtMost(rule, *start)) {
      ++file.notYearly;
      return;
    }
    days.insert(ruleDays->begin(), ruleDays->end());
  }
  if (days.empty()) {
    ++file.notYearly;
    return;
  }

  const auto xValue = [&](std::string_view name) {
    const std::string* line = event.Line(name);
    return line ? XValue(*line) : std::nullopt;
  };
  const auto textValue = [&](std::string_view name, icalproperty_kind kind) {
    const std::string* line = event.Line(name);
    return line ? TextValue(*line, kind) : std::nullopt;
  };
  const std::optional<std::string> fieldType = xValue(kNextcloudFieldType);
  const std::optional<std::string> keptYear = xValue(kNextcloudYear);

  ForeignEvent read;
  if (start->year == kAppleNoYear || MarksUnknownYear(event))
    read.year = 0;
  else
    read.year = NextcloudYear(keptYear).value_or(start->year);
  read.name = textValue("SUMMARY", ICAL_SUMMARY_PROPERTY).value_or("");
  if (fieldType)
    read.name = NextcloudName(std::move(read.name), *fieldType, keptYear);
  const std::string category = textValue("CATEGORIES", ICAL_CATEGORIES_PROPERTY).value_or("");
  std::optional<Occasion> nextcloud;
  if (category.empty() && fieldType)
    nextcloud = NextcloudOccasion(*fieldType);
  Occasion occasion = nextcloud ? std::move(*nextcloud) : OccasionOf(category);
  if (const std::optional<std::string> recordText = xValue(kRecordProperty)) {
    read.record = DecodeRecord(*recordText);
    if (read.record) {
      // The merge stores the record itself; the texts agree with it for whoever looks.
      const std::string_view columns(read.record->data(), read.record->size());
      const TEventRecord fields = EventRecordFromBytes(std::string(columns) + "\r\n");
      const std::string_view ownText =
          TrimTrailingBlanks({fields.Occasion.data(), fields.Occasion.size()});
      occasion = {OccasionOf(ownText).kind, Cp1252ToUtf8(ownText)};
      read.name = Cp1252ToUtf8(TrimTrailingBlanks({fields.Name.data(), fields.Name.size()}));
    }
  }
  read.kind = occasion.kind;
  read.occasion = std::move(occasion.text);
  for (const MonthDay& day : days) {
    read.month = day.month;
    read.day = day.day;
    file.events.push_back(read);
  }
}

// ---- The file, line by line --------------------------------------------------------------------

class CalendarReader {
 public:
  explicit CalendarReader(ForeignFile& file) : file_(file) {}

  // One physical line, without its LF (a CR before it is cut here), numbered from 1.
  void PhysicalLine(std::string_view line, std::size_t number) {
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (started_ && !line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      Append(line.substr(1));
      return;
    }
    Flush();
    started_ = true;
    logical_.clear();
    overlong_ = false;
    logicalStart_ = number;
    Append(line);
  }

  void End() {
    Flush();
    FinishEvent();
  }

 private:
  // A line beyond kMaxContentLine keeps its start, which names it.
  void Append(std::string_view part) {
    if (overlong_)
      return;
    if (logical_.size() + part.size() > kMaxContentLine) {
      overlong_ = true;
      part = part.substr(0, kMaxContentLine - logical_.size());
    }
    logical_.append(part);
  }

  // The logical line is whole: unfolded, the line after it not a continuation.
  void Flush() {
    if (!started_)
      return;
    std::string_view line = logical_;
    // libical reads a line as the C string it is handed: up to a NUL.
    line = line.substr(0, line.find('\0'));
    line = TrimTrailingBlanks(line);
    const std::size_t nameEnd = line.find_first_of(";:");
    if (nameEnd == std::string_view::npos)
      return;
    std::string name(TrimTrailingBlanks(line.substr(0, nameEnd)));
    std::transform(name.begin(), name.end(), name.begin(), AsciiUpper);
    const bool component = name == "BEGIN" || name == "END";
    if (overlong_) {
      // Not read, as libical's own parser would not read it: a property of that name that
      // cannot be read, or no BEGIN or END.
      if (!component)
        Keep(name, "");
      return;
    }
    std::string_view value = line.substr(nameEnd + 1);
    value = TrimTrailingBlanks(value.substr(0, value.find(',')));
    if (name == "BEGIN")
      Begin(value);
    else if (name == "END")
      EndComponent(value);
    else
      // libical knows its X- properties by upper-case names only; names are case-insensitive.
      Keep(name, name + std::string(line.substr(name.size())));
  }

  void Begin(std::string_view component) {
    ++depth_;
    if (EqualsIgnoringCase(component, "VCALENDAR"))
      file_.recognised = true;
    if (EqualsIgnoringCase(component, "VEVENT")) {
      // A VEVENT never holds another: the one still open lost its END.
      file_.recognised = true;
      FinishEvent();
      event_ = std::make_unique<PendingEvent>();
      event_->line = logicalStart_;
      event_->depth = depth_;
    }
  }

  void EndComponent(std::string_view component) {
    if (event_ && EqualsIgnoringCase(component, "VEVENT")) {
      depth_ = event_->depth - 1;
      FinishEvent();
      return;
    }
    if (depth_ > 0)
      --depth_;
    if (event_ && depth_ < event_->depth)
      FinishEvent();
  }

  // A property line: kept where it is one of the open event's own that it is read from.
  void Keep(const std::string& name, std::string line) {
    if (!event_ || depth_ != event_->depth ||
        std::find(kReadProperties.begin(), kReadProperties.end(), name) == kReadProperties.end())
      return;
    if (name == "RECURRENCE-ID")
      event_->occurrence = true;
    else if (name == "RRULE")
      event_->rules.push_back(std::move(line));
    else
      event_->first.try_emplace(name, std::move(line));
  }

  void FinishEvent() {
    if (!event_)
      return;
    ReadEvent(*event_, file_);
    event_.reset();
  }

  ForeignFile& file_;
  std::string logical_;
  bool started_ = false;
  bool overlong_ = false;
  std::size_t logicalStart_ = 0;
  std::size_t depth_ = 0;
  std::unique_ptr<PendingEvent> event_;  // the VEVENT whose lines are being read
};

}  // namespace

ForeignFile ReadICalendar(std::string_view bytes) {
  // A libical built with ICAL_ERRORS_ARE_FATAL would abort on the first malformed value.
  icalerror_set_errors_are_fatal(0);
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (bytes.starts_with(kByteOrderMark))
    bytes.remove_prefix(kByteOrderMark.size());
  ForeignFile file;
  CalendarReader reader(file);
  std::size_t number = 1;
  for (std::size_t at = 0; at < bytes.size(); ++number) {
    const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
    reader.PhysicalLine(bytes.substr(at, end - at), number);
    at = end + 1;
  }
  reader.End();
  return file;
}

bool ImportCalendar(std::string_view workDir, FileDescriptor file, MessageBoxService& boxes,
                    WaitCursor& wait) {
  WaitScope reading(wait);
  const ForeignFile parsed = ReadICalendar(ReadForeignFile(file));
  reading.Lift();
  return ImportForeignFile(workDir, parsed, ForeignSource::Calendar, boxes, wait);
}

}  // namespace jb
