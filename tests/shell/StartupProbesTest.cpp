/*
 * Checks that noting the first paint ends the program with code 0 when the variable is "1", and
 * leaves it running when the variable is unset, "0" or empty. Each value is tried in a child
 * process of a death test, as the hook ends the whole process. Where it does nothing, a timer ends
 * the child with 7.
 */
#include "shell/StartupProbes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace jb {
namespace {

// Notes two paints, then runs the event loop for a while and ends with 7 unless the hook ended
// the process first.
[[noreturn]] void PaintTwiceThenWait(const char* value) {
  if (value) {
    setenv(kExitAfterFirstPaintVariable, value, 1);
  } else {
    unsetenv(kExitAfterFirstPaintVariable);
  }
  NoteFirstPaint();
  NoteFirstPaint();
  QTimer::singleShot(300, [] { std::_Exit(7); });
  QApplication::exec();
  // Reached only if the event loop returns before the timer fires; 8 matches no expected code, so
  // the case fails.
  std::_Exit(8);
}

struct HookCase {
  const char* name;
  const char* value;
  int exitCode;
};
void PrintTo(const HookCase& c, std::ostream* os) {
  *os << c.name;
}

class FirstPaintDeathTest : public ::testing::TestWithParam<HookCase> {};

TEST_P(FirstPaintDeathTest, EndsTheProgramOnlyWhenAskedTo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(PaintTwiceThenWait(GetParam().value), ::testing::ExitedWithCode(GetParam().exitCode),
              "");
}

INSTANTIATE_TEST_SUITE_P(Values, FirstPaintDeathTest,
                         ::testing::Values(HookCase{"Set", "1", 0}, HookCase{"Unset", nullptr, 7},
                                           HookCase{"Zero", "0", 7}, HookCase{"Empty", "", 7}),
                         [](const ::testing::TestParamInfo<HookCase>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace jb
