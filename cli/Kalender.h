#pragma once
// jahresbote-kalender: EREIGNIS.DAT as an iCalendar file of yearly all-day events, on standard
// output or in a file replaced whole, for a calendar that subscribes to it. The export of the
// window's "Als Kalender exportieren" writes it.

#include <string>
#include <vector>

namespace jb {

// Exit statuses, as jahresbote-ansage's: 2 for every error.
inline constexpr int kKalenderWritten = 0;  // the calendar was written, also without events
inline constexpr int kKalenderError = 2;    // a bad option, a file that cannot be read or written

struct KalenderResult {
  int status = kKalenderError;
  std::string out;  // the calendar for standard output (UTF-8, CR LF); empty with --out
  std::string err;  // messages, and what was left out, in UTF-8 lines
};

// Runs the command with args (without the program's name) in the working directory and
// environment of the process. Writes nothing to standard output or error itself: main prints the
// result. Only --out writes a file.
KalenderResult RunKalender(const std::vector<std::string>& args);

// The same, with the calendar for standard output written to outFd as it is made rather than held
// in out, which stays empty; where outFd cannot be written, the error of a failing standard
// output. What went out before a failure stays there, under the error's status.
KalenderResult RunKalender(const std::vector<std::string>& args, int outFd);

}  // namespace jb
