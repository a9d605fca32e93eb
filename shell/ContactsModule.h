#pragma once
// Opens libjahresbote-kontakte.so, the checks of the address book followed, the first time the
// program needs them: beside the running program (the build tree), else where the install puts
// it, the libdir's jahresbote/ reached from the bindir (JB_CONTACTS_MODULE_DIR, relative, so that
// an install to another prefix finds it as well).

#include <memory>
#include <string>
#include <vector>

#include "subscription/qt/ContactsService.h"

namespace jb {

// The places looked at in turn, for the program at exe (/proc/self/exe resolved).
std::vector<std::string> ContactsModuleCandidates(const std::string& exe);

// A new service following workDir, from the module; nullptr where it is missing or cannot be
// loaded, with why (German, UTF-8) in error. The module, once open, stays open to the end.
std::unique_ptr<ContactsService> LoadContactsService(const std::string& workDir,
                                                     std::string& error);

}  // namespace jb
