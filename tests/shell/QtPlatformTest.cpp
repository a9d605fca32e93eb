#include "shell/QtPlatform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDate>
#include <QTime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace jb {
namespace {

struct StampCase {
  QDate date;
  QTime time;
  int dayOfWeek;
};

TEST(DateStampFrom, CountsTheWeekFromSunday) {
  const std::vector<StampCase> cases = {
      {QDate(2026, 12, 27), QTime(0, 0), 0},    // Sunday
      {QDate(2026, 12, 28), QTime(9, 5), 1},    // Monday
      {QDate(2026, 12, 26), QTime(23, 59), 6},  // Saturday, "Sonnabend"
      {QDate(2024, 2, 29), QTime(12, 30), 4},   // Thursday
      {QDate(2000, 1, 1), QTime(6, 0), 6},      // Saturday
  };
  for (const StampCase& c : cases) {
    const TDateStamp stamp = DateStampFrom(c.date, c.time);
    EXPECT_EQ(stamp.Year, c.date.year());
    EXPECT_EQ(stamp.Month, c.date.month());
    EXPECT_EQ(stamp.Day, c.date.day());
    EXPECT_EQ(stamp.DayOfWeek, c.dayOfWeek) << c.date.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(stamp.Hour, c.time.hour());
    EXPECT_EQ(stamp.Minute, c.time.minute());
  }
}

// ---------------------------------------------------------------------------------------------

void ExitAfterRegisteringCleanup(int code) {
  std::atexit([] { std::fputs("clean-up ran\n", stderr); });
  RealProcessExit exit;
  exit.Exit(code);
}

TEST(RealProcessExitDeathTest, EndsAtOnceWithTheCodeAndRunsNoCleanUp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitAfterRegisteringCleanup(100), ::testing::ExitedWithCode(100),
              ::testing::Not(::testing::HasSubstr("clean-up ran")));
}

}  // namespace
}  // namespace jb
