#pragma once
// Lines of EREIGNIS.DAT for tests and benchmarks, built from their fields.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace jb::test {

// text cut or filled with blanks to width columns.
inline std::string Padded(std::string_view text, std::size_t width) {
  std::string field(text);
  field.resize(width, ' ');
  return field;
}

// A record's line as the file holds it: text cut or filled with blanks to the 80 columns of a
// record, then CR LF.
inline std::string PaddedLine(std::string_view text) {
  return Padded(text, 80) + "\r\n";
}

// The lines one after the other, as one file.
inline std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines)
    all += line;
  return all;
}

// One line of EREIGNIS.DAT, 82 bytes: the month and day columns as given (two each), the year in
// four (blanks where it is given as ""), the event text in 32 and the name in 36, separated by
// blanks and ended by CR LF. Text that does not fit is cut, so that every line keeps its columns.
inline std::string EventLine(std::string_view month, std::string_view day, std::string_view year,
                             std::string_view occasion, std::string_view name) {
  return Padded(month, 2) + " " + Padded(day, 2) + " " + Padded(year, 4) + " " +
         Padded(occasion, 32) + " " + Padded(name, 36) + "\r\n";
}

// The regular form, with month and day in two digits each.
inline std::string EventLine(int month, int day, std::string_view year, std::string_view occasion,
                             std::string_view name) {
  const auto twoDigits = [](int number) {
    std::string digits = std::to_string(number);
    return digits.size() < 2 ? "0" + digits : digits;
  };
  return EventLine(twoDigits(month), twoDigits(day), year, occasion, name);
}

}  // namespace jb::test
