#pragma once
// The printed event list as the byte stream a printer receives: numbered pages, each with a
// two-line header, event lines of 82 characters, CR LF after every line, pages ended by a line
// holding a form feed, and the end line "*** Ende der Liste ***". Bytes go out as stored.

#include <span>
#include <string>
#include <string_view>

#include "calendar/EventRecord.h"

namespace jb {

inline constexpr std::string_view kPageWord = "Seite ";
inline constexpr std::string_view kContinuedLine = "Fortsetzung...";
inline constexpr std::string_view kEndOfListLine = "*** Ende der Liste ***";
inline constexpr std::string_view kFormFeedLine = "\f\r\n";
// Hyphens above the date, the name and the event text of the event lines.
inline constexpr std::string_view kDashLine =
    "----------  ------------------------------------  --------------------------------";
// The line counter of a page; a page is full when it reaches this. The first page holds two
// fewer events, since its counter starts at 1 and its header counts.
inline constexpr int kPageLineLimit = 56;

// The header that opens page pageNumber: "Seite " and the number, then the dash line.
std::string PrintPageHeader(int pageNumber);

// The whole stream for records, in their order.
std::string BuildPrintStream(std::span<const TEventRecord> records);

}  // namespace jb
