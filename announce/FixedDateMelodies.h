#pragma once
// The melodies the start plays on a few dates of the year, before those of the announced events.

#include <cstdint>
#include <span>

namespace jb {

// The melodies to queue, in order, when the program starts on day.month; none on any other date.
std::span<const std::uint8_t> FixedDateMelodies(int day, int month);

}  // namespace jb
