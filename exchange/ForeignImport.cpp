#include "exchange/ForeignImport.h"

namespace jb {

// PLACEHOLDERS: replaced by the import.
std::string ReadForeignFile(const FileDescriptor&) {
  return {};
}
ForeignImportReport MergeForeignEvents(std::string_view, const ForeignFile&) {
  return {};
}
std::string ForeignImportSummary(const ForeignFile&, const ForeignImportReport&, ForeignSource) {
  return {};
}
bool ImportForeignFile(std::string_view, const ForeignFile&, ForeignSource, MessageBoxService&,
                       WaitCursor&) {
  return false;
}
bool ImportContacts(std::string_view, FileDescriptor, MessageBoxService&, WaitCursor&) {
  return false;
}

}  // namespace jb
