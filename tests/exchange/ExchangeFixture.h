#pragma once
// A working directory with the scripted platform services that the exchange commands use.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/TempDir.h"

namespace jb::test {

class ExchangeFixture : public ::testing::Test {
 protected:
  bool Exists(std::string_view name) const {
    struct stat info;
    return ::lstat(dir.File(name).c_str(), &info) == 0;
  }

  TempDir dir;
  ScriptedBoxes boxes;
  CountingWaitCursor wait;
};

}  // namespace jb::test
