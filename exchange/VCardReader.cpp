#include "exchange/VCardReader.h"

namespace jb {

ForeignFile ReadVCards(std::string_view) {
  return {};  // PLACEHOLDER: replaced by the reader
}

}  // namespace jb
