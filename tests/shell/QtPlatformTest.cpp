/*
 * A child process registers an atexit handler and exits through RealProcessExit; its exit code and
 * stderr show whether the handler was skipped.
 */
#include "shell/QtPlatform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace jb {
namespace {

void ExitAfterRegisteringCleanup(int code) {
  // Keep this text in step with the HasSubstr below, or the test would pass even if the handler
  // ran.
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
