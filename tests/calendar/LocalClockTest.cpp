/*
 * Checks the conversion of a time_t into a local TDateStamp, and that the clock reads the present
 * moment. The fixture sets one fixed time zone for each test and puts the old one back, so the
 * expected local times hold on any machine.
 */
#include "calendar/LocalClock.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace jb {
namespace {

using namespace std::chrono;

// A time zone given in full in TZ, so that no zone file of the machine is read: Central European
// time, an hour ahead of UTC, two in summer.
constexpr char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";

class LocalClockTest : public testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string at once, because the setenv below may invalidate the pointer getenv
    // returned.
    if (const char* zone = std::getenv("TZ"))
      saved_ = zone;
    ::setenv("TZ", kCentralEurope, 1);
    ::tzset();
  }
  // A TZ that was not set is removed again, not left empty, since the two can mean different
  // zones.
  void TearDown() override {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// Builds the moment from UTC parts, without using the local zone under test.
std::time_t Utc(year_month_day day, int hour, int minute) {
  return system_clock::to_time_t(sys_days{day} + hours{hour} + minutes{minute});
}

TDateStamp Stamp(int year, int month, int day, int dayOfWeek, int hour, int minute) {
  TDateStamp stamp;
  stamp.Year = static_cast<std::int16_t>(year);
  stamp.Month = static_cast<std::int8_t>(month);
  stamp.Day = static_cast<std::int8_t>(day);
  // Counted from 0 for Sunday to 6 for Saturday.
  stamp.DayOfWeek = static_cast<std::int8_t>(dayOfWeek);
  stamp.Hour = static_cast<std::int8_t>(hour);
  stamp.Minute = static_cast<std::int8_t>(minute);
  return stamp;
}

TEST_F(LocalClockTest, GivesTheLocalDateAndTimeWithTheWeekCountedFromSunday) {
  struct Case {
    const char* name;
    std::time_t when;
    TDateStamp local;
  };
  // In winter 23:00 UTC on 26 December is 0:00 on the 27th here; in July 10:00 UTC is 12:00.
  const std::vector<Case> cases = {
      {"Sunday, at midnight", Utc(2026y / 12 / 26, 23, 0), Stamp(2026, 12, 27, 0, 0, 0)},
      {"Monday", Utc(2026y / 12 / 28, 8, 5), Stamp(2026, 12, 28, 1, 9, 5)},
      {"Saturday, a minute to midnight", Utc(2026y / 12 / 26, 22, 59),
       Stamp(2026, 12, 26, 6, 23, 59)},
      {"Thursday, the leap day", Utc(2024y / 2 / 29, 11, 30), Stamp(2024, 2, 29, 4, 12, 30)},
      {"Saturday, a new year that began here first", Utc(1999y / 12 / 31, 23, 0),
       Stamp(2000, 1, 1, 6, 0, 0)},
      {"summer time", Utc(2026y / 7 / 1, 10, 0), Stamp(2026, 7, 1, 3, 12, 0)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LocalDateStamp(c.when), c.local) << c.name;
}

TEST_F(LocalClockTest, ReadsTheMomentOfTheCall) {
  LocalClock clock;
  const std::time_t before = std::time(nullptr);
  const TDateStamp read = clock.Read();
  const std::time_t after = std::time(nullptr);
  // A minute may turn between the readings.
  EXPECT_TRUE(read == LocalDateStamp(before) || read == LocalDateStamp(after))
      << "read " << int{read.Hour} << ":" << int{read.Minute};
}

}  // namespace
}  // namespace jb
