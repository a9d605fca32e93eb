#pragma once
// The line check of EREIGNIS.DAT and the text rules that turn the fixed-width fields of an event
// line into the words of an announcement sentence. All texts are Windows-1252 bytes.

#include <set>
#include <string>
#include <string_view>

namespace jb {

class MessageBoxService;

// Caption of the control-character warning, the program's own text.
inline constexpr std::string_view kLineCheckCaption =
    "   ***   Fehler in \\EREIGNIS.DAT ( Tabulator ?)   ***";

// The boxes the line check shows in one run at most. A damaged or binary EREIGNIS.DAT has control
// characters by the thousand, and every one of them would be a box before the window appears.
inline constexpr int kMaxLineWarnings = 20;

// What the line check remembers in one run: the lines it has warned about, and how many boxes it
// has shown.
struct LineWarnings {
  std::set<std::string> lines;
  int shown = 0;
};

// Warns with one box per character below 32 in line (the characters as read, at most 80); the
// boxes of a line are shown only the first time its bytes are checked. Once kMaxLineWarnings boxes
// have been shown, further characters count as warned about without a box.
void CheckEventLine(std::string_view line, MessageBoxService& boxes, LineWarnings& warned);

// The name without trailing blanks; a name of blanks only stays whole.
std::string TrimName(std::string_view name);

// The event text with its first word capitalised (first letter up, the rest of the word down) and
// its trailing blanks cut; a text of blanks only stays whole.
std::string NormalizeEvent(std::string_view occasion);

// Whether a trimmed name stands for more than one: it holds " und " or begins with "Alle ".
bool IsPlural(std::string_view trimmedName);

}  // namespace jb
