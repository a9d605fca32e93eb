#pragma once
// The check that an operation stops with the IoError of a code at a place.

#include <gtest/gtest.h>

#include <functional>

#include "base/IoError.h"

namespace jb::test {

// run throws an IoError with code at place; a failure when it returns or the error differs.
inline void ExpectIoError(const std::function<void()>& run, IoCode code, IoPlace place) {
  try {
    run();
    ADD_FAILURE() << "no IoError";
  } catch (const IoError& error) {
    EXPECT_EQ(error.Code(), code) << error.what();
    EXPECT_EQ(error.Place(), place) << error.what();
  }
}

}  // namespace jb::test
