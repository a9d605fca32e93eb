#pragma once
// A lenient reader of the vCards that address books write (versions 2.1, 3.0 and 4.0): the
// birthdays, anniversaries and days of death of the contacts, with their names.

#include <string_view>

#include "exchange/ForeignEvents.h"

namespace jb {

// The events of every card in bytes, in the order of the cards. Never throws on bad input: what
// cannot be read is skipped and counted.
ForeignFile ReadVCards(std::string_view bytes);

}  // namespace jb
