// One application object for all window tests: the program's own, as tivola makes it.

#include <gtest/gtest.h>

#include "shell/TReminderApp.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  jb::TReminderApp app(argc, argv);
  return RUN_ALL_TESTS();
}
