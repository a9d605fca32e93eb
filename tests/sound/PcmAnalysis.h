#pragma once
// Measures rendered 16-bit mono PCM: where the notes sound, at what pitch and how loud.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace jb::test {

// One stretch of sound: samples [begin, end).
struct Segment {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t size() const { return end - begin; }
};

// Stretches of sound separated by at least minGap silent samples. A single zero inside a note
// (the wave passing through zero) does not split it.
inline std::vector<Segment> SoundingSegments(std::span<const std::int16_t> pcm,
                                             std::size_t minGap = 24) {
  std::vector<Segment> segments;
  std::size_t i = 0;
  while (i < pcm.size()) {
    while (i < pcm.size() && pcm[i] == 0)
      ++i;
    if (i == pcm.size())
      break;
    Segment segment{i, i + 1};
    std::size_t zeros = 0;
    for (++i; i < pcm.size() && zeros < minGap; ++i) {
      if (pcm[i] == 0) {
        ++zeros;
      } else {
        zeros = 0;
        segment.end = i + 1;
      }
    }
    segments.push_back(segment);
  }
  return segments;
}

// Frequency in Hz from the sign changes of the wave, placed between samples by interpolation.
inline double Frequency(std::span<const std::int16_t> pcm, int sampleRate) {
  double first = -1;
  double last = -1;
  int crossings = 0;
  std::size_t previous = pcm.size();  // last non-zero sample
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    if (pcm[i] == 0)
      continue;
    if (previous != pcm.size() && (pcm[previous] < 0) != (pcm[i] < 0)) {
      const double a = pcm[previous];
      const double b = pcm[i];
      const double at =
          static_cast<double>(previous) + a / (a - b) * static_cast<double>(i - previous);
      if (crossings == 0)
        first = at;
      last = at;
      ++crossings;
    }
    previous = i;
  }
  if (crossings < 3)
    return 0;
  return (crossings - 1) / 2.0 / ((last - first) / sampleRate);
}

inline int Peak(std::span<const std::int16_t> pcm) {
  int peak = 0;
  for (std::int16_t s : pcm)
    peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

}  // namespace jb::test
