/*
 * Checks which dates have fixed melodies and in what order, including neighbouring dates and
 * swapped day and month.
 */
#include "announce/FixedDateMelodies.h"

#include <gtest/gtest.h>

#include <vector>

namespace jb {
namespace {

TEST(FixedDateMelodies, OnlyTheirDatesHaveMelodiesInTheirOrder) {
  struct Case {
    int day;
    int month;
    std::vector<int> melodies;
  };
  // Day comes before month: 21, 3 gives melody 1, while 3, 21 gives none. The {0} of 16 December
  // is one melody numbered 0, not an empty list.
  const std::vector<Case> cases = {
      {6, 11, {2, 1, 2}},
      {12, 2, {2, 5, 2}},
      {21, 3, {1}},
      {16, 12, {0}},
      // The days next to them, and day and month the other way round.
      {5, 11, {}},
      {7, 11, {}},
      {6, 12, {}},
      {11, 6, {}},
      {2, 12, {}},
      {3, 21, {}},
      {12, 16, {}},
      {15, 5, {}},
      {29, 2, {}},
      {0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.day << "." << c.month << ".");
    const std::span<const std::uint8_t> melodies = FixedDateMelodies(c.day, c.month);
    EXPECT_EQ(std::vector<int>(melodies.begin(), melodies.end()), c.melodies);
  }
}

}  // namespace
}  // namespace jb
