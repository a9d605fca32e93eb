#pragma once
// Lines of EREIGNIS.DAT for tests and benchmarks, built from their fields.

#include <cstddef>
#include <string>
#include <string_view>

namespace jb::test {

// text cut or filled with blanks to width columns.
inline std::string Padded(std::string_view text, std::size_t width) {
  std::string field(text);
  field.resize(width, ' ');
  return field;
}

// One line of EREIGNIS.DAT in its regular form, 82 bytes: month and day in two digits each, the
// year in four columns (blanks where it is given as ""), the event text in 32 and the name in
// 36, separated by blanks and ended by CR LF.
inline std::string EventLine(int month, int day, std::string_view year, std::string_view occasion,
                             std::string_view name) {
  const auto twoDigits = [](int number) {
    std::string digits = std::to_string(number);
    return digits.size() < 2 ? "0" + digits : digits;
  };
  return twoDigits(month) + " " + twoDigits(day) + " " + Padded(year, 4) + " " +
         Padded(occasion, 32) + " " + Padded(name, 36) + "\r\n";
}

}  // namespace jb::test
