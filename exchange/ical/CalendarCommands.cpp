#include "exchange/ical/CalendarCommands.h"

namespace jb {

// PLACEHOLDERS: replaced by the adapter.
std::string CalendarText(std::string_view, CalendarExportReport&) {
  return {};
}
CalendarExportReport ExportCalendar(std::string_view, const std::string&) {
  return {};
}
std::string CalendarExportSummary(const CalendarExportReport&) {
  return {};
}
void ShowCalendarExportSummary(MessageBoxService&, const CalendarExportReport&) {}

}  // namespace jb
