#include "exchange/ical/CalendarCommands.h"

namespace jb {

// PLACEHOLDERS: replaced by the adapter.
ForeignFile ReadICalendar(std::string_view) {
  return {};
}
bool ImportCalendar(std::string_view, FileDescriptor, MessageBoxService&, WaitCursor&) {
  return false;
}

}  // namespace jb
