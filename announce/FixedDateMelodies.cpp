/*
 * Looks the date up in a constant table and returns a view into it, valid for the whole run.
 */
#include "announce/FixedDateMelodies.h"

#include <array>
#include <cstddef>

namespace jb {

namespace {

struct FixedDate {
  int day;
  int month;
  std::array<std::uint8_t, 3> melodies;
  // Bounds the view: unused slots hold 0, which is itself a melody number.
  std::size_t count;
};

// Only the first date that matches plays.
constexpr std::array<FixedDate, 4> kFixedDates{{
    {6, 11, {2, 1, 2}, 3},
    {12, 2, {2, 5, 2}, 3},
    {21, 3, {1}, 1},
    {16, 12, {0}, 1},
}};

}  // namespace

std::span<const std::uint8_t> FixedDateMelodies(int day, int month) {
  for (const FixedDate& date : kFixedDates) {
    if (day == date.day && month == date.month)
      return {date.melodies.data(), date.count};
  }
  return {};
}

}  // namespace jb
