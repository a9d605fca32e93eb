#include "desktop/DesktopEntry.h"

namespace jb {

std::string DesktopExecValue(std::string_view path) {
  bool plain = !path.empty();
  for (char c : path) {
    const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '/' || c == '.' || c == '_' || c == '+' || c == '-';
    plain = plain && safe;
  }
  std::string quoted;
  if (plain) {
    quoted = path;
  } else {
    quoted = "\"";
    for (char c : path) {
      if (c == '"' || c == '`' || c == '$' || c == '\\')
        quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  }
  // Then the rules of every value: % is a field code unless doubled, and a backslash, a line end
  // or a tab is written as an escape of the string value.
  std::string value;
  for (char c : quoted) {
    switch (c) {
      case '%':
        value += "%%";
        break;
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\r':
        value += "\\r";
        break;
      case '\t':
        value += "\\t";
        break;
      default:
        value += c;
    }
  }
  return value;
}

}  // namespace jb
