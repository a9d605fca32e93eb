#include "exchange/ical/CalendarCommands.h"
