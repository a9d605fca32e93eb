#include "tests/exchange/ical/LibicalCalendar.h"

#include <libical/ical.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "calendar/DateStamp.h"
#include "exchange/ical/ICalendarWriter.h"

namespace jb::test {

namespace {

struct ComponentFree {
  void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

struct TextFree {
  void operator()(char* text) const { std::free(text); }
};

// libical tells a failed allocation by a null it returns.
template <typename T>
T* Made(T* made) {
  if (made == nullptr) {
    throw std::bad_alloc();
  }
  return made;
}

void Add(icalcomponent* component, icalproperty* property) {
  icalcomponent_add_property(component, Made(property));
}

void AddX(icalcomponent* component, std::string_view name, const std::string& value) {
  icalproperty* property = Made(icalproperty_new_x(value.c_str()));
  icalproperty_set_x_name(property, std::string(name).c_str());
  icalcomponent_add_property(component, property);
}

// component in iCalendar text, appended to out.
void AppendText(icalcomponent* component, std::string& out) {
  const std::unique_ptr<char, TextFree> text(Made(icalcomponent_as_ical_string_r(component)));
  out += text.get();
}

icaltimetype Date(int year, int month, int day) {
  icaltimetype date = icaltime_null_date();
  date.year = year;
  date.month = month;
  date.day = day;
  return date;
}

// The first day: 29 February of a common year is its day 60, 1 March.
icaltimetype FirstDay(const CalendarEntry& entry) {
  if (entry.leapDay && !IsLeapYear(static_cast<std::int16_t>(entry.startYear))) {
    return Date(entry.startYear, 3, 1);
  }
  return Date(entry.startYear, entry.month, entry.day);
}

icalrecurrencetype YearlyRule(const CalendarEntry& entry) {
  icalrecurrencetype rule;
  icalrecurrencetype_clear(&rule);
  rule.freq = ICAL_YEARLY_RECURRENCE;
  if (entry.leapDay) {
    rule.by_year_day[0] = 60;
  } else {
    rule.by_month[0] = static_cast<short>(entry.month);
    rule.by_month_day[0] = static_cast<short>(entry.day);
  }
  return rule;
}

// libical 3 writes CATEGORIES as the list it is given, its commas unescaped, so a comma of the
// event text separates categories; each is trimmed, and an empty one goes.
std::string CategoryList(std::string_view text) {
  std::string list;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    std::string_view part = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const std::size_t first = part.find_first_not_of(' ');
    if (first == std::string_view::npos) {
      continue;
    }
    part = part.substr(first, part.find_last_not_of(' ') + 1 - first);
    if (!list.empty()) {
      list += ',';
    }
    list += part;
  }
  return list;
}

Component Event(const CalendarEntry& entry, const icaltimetype& stamp) {
  Component event(Made(icalcomponent_new(ICAL_VEVENT_COMPONENT)));
  icalcomponent* e = event.get();
  Add(e, icalproperty_new_uid(entry.uid.c_str()));
  Add(e, icalproperty_new_dtstamp(stamp));
  const icaltimetype first = FirstDay(entry);
  icaltimetype end = first;
  icaltime_adjust(&end, 1, 0, 0, 0);
  Add(e, icalproperty_new_dtstart(first));
  Add(e, icalproperty_new_dtend(end));
  Add(e, icalproperty_new_rrule(YearlyRule(entry)));
  if (!entry.summary.empty()) {
    Add(e, icalproperty_new_summary(entry.summary.c_str()));
  }
  if (const std::string categories = CategoryList(entry.category); !categories.empty()) {
    Add(e, icalproperty_new_categories(categories.c_str()));
  }
  Add(e, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
  if (entry.unknownYear) {
    AddX(e, kUnknownYearProperty, "1");
  }
  AddX(e, kRecordProperty, Base64(entry.record));
  return event;
}

std::string ProductId(std::string_view version) {
  return "-//Jahresbote//Jahresbote " + std::string(version) + "//DE";
}

}  // namespace

std::string LibicalCalendarText(const CalendarPlan& plan, std::string_view version) {
  Component calendar(Made(icalcomponent_new(ICAL_VCALENDAR_COMPONENT)));
  Add(calendar.get(), icalproperty_new_version("2.0"));
  Add(calendar.get(), icalproperty_new_prodid(ProductId(version).c_str()));
  Add(calendar.get(), icalproperty_new_calscale("GREGORIAN"));
  AddX(calendar.get(), "X-WR-CALNAME", std::string(kCalendarName));
  std::string frame;
  AppendText(calendar.get(), frame);
  // The events go between the calendar's properties and its END line, each written on its own.
  constexpr std::string_view kEnd = "END:VCALENDAR\r\n";
  const std::size_t end = frame.rfind(kEnd);
  std::string text(frame, 0, end);
  const icaltimetype stamp = icaltime_from_timet_with_zone(static_cast<time_t>(plan.stamp), 0,
                                                           icaltimezone_get_utc_timezone());
  for (const CalendarEntry& entry : plan.entries) {
    AppendText(Event(entry, stamp).get(), text);
  }
  text += frame.substr(end);
  return text;
}

std::string MendedLibicalText(std::string text, std::string_view stampLine) {
  // libical drops every CR of a value, so a CR before a line end is the one of a line end that a
  // fold split, its LF on a line of its own: the 73 octets before it end their line.
  for (std::size_t at = 0; (at = text.find("\r\r\n \n", at)) != std::string::npos;) {
    text.replace(at, 5, "\r\n");
  }
  // libical's day arithmetic counts the years up to 1752 by the Julian calendar.
  static constexpr std::string_view kEnd = "DTEND;VALUE=DATE:";
  for (std::size_t at = 0; (at = text.find(kEnd, at)) != std::string::npos; at += kEnd.size()) {
    const std::size_t date = at + kEnd.size();
    if (text.compare(date + 4, 4, "0229") == 0 &&
        !IsLeapYear(static_cast<std::int16_t>(std::stoi(text.substr(date, 4))))) {
      text.replace(date + 4, 4, "0301");
    }
  }
  const std::string nullStamp = "DTSTAMP:00000000T000000\r\n";
  const std::string stamp = std::string(stampLine) + "\r\n";
  for (std::size_t at = 0; (at = text.find(nullStamp, at)) != std::string::npos;
       at += stamp.size()) {
    text.replace(at, nullStamp.size(), stamp);
  }
  return text;
}

}  // namespace jb::test
