#pragma once
// A local folder of .vcf files as an address book (a vdir, as vdirsyncer and khard keep one): one
// card per file, the file's size, modification time and inode as its ETag, so that a check reads
// only the files that changed.

#include <string>

#include "subscription/ContactsSettings.h"
#include "subscription/ContactsStore.h"
#include "subscription/SyncFailure.h"

namespace jb {

// The changes of folder since the cards of settings: every *.vcf file directly in it (in any case
// of the extension; hidden files and subfolders passed over), read where its ETag is new. The
// result is always full (every card listed). A folder that does not exist or cannot be read is
// failure FolderUnreadable; a single file that cannot be read is left as the last check had it.
// Never throws.
struct VdirResult {
  bool ok = false;
  SyncFailure failure;   // where !ok
  CardChanges changes;   // where ok
  std::size_t read = 0;  // the files read in full, for the tests
};
VdirResult CheckVdir(const std::string& folder, const ContactsSettings& settings);

}  // namespace jb
