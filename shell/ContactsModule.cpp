/*
 * Looks for the contacts module on disk, opens it once per process and lets its factory make the
 * services. LoadContactsService goes through Module(), whose static initialiser walks the
 * candidate paths and keeps either the open library with its factory or a German error text. Later
 * calls share that result, so a failed first attempt is not repeated until the program restarts.
 */
#include "shell/ContactsModule.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "base/SharedLibrary.h"

#ifndef JB_CONTACTS_MODULE_DIR
#error "JB_CONTACTS_MODULE_DIR: the module's folder relative to the program's, from the build"
#endif

namespace jb {

namespace {

std::string RunningProgram() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  // An unreadable link gives an empty path, from which no candidates are made.
  return error ? std::string() : exe.string();
}

struct OpenModule {
  SharedLibrary library;
  ContactsServiceFactory* factory = nullptr;
  std::string error;
};

// Opened once: what the module's objects registered with Qt (their meta-types) outlives any one
// service, so the module is never unmapped (RTLD_NODELETE).
const OpenModule& Module() {
  static const OpenModule module = [] {
    OpenModule open;
    const std::vector<std::string> candidates = ContactsModuleCandidates(RunningProgram());
    std::string firstError;
    bool found = false;
    for (const std::string& candidate : candidates) {
      // A missing file is passed over without an error; found then decides whether the message
      // says the module is absent or cannot be loaded.
      if (::access(candidate.c_str(), F_OK) != 0)
        continue;
      found = true;
      SharedLibrary library(candidate, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE,
                            {{kContactsFactorySymbol, &open.factory}});
      if (library.IsOpen()) {
        open.library = std::move(library);
        return open;
      }
      if (firstError.empty())
        firstError = library.Error();
    }
    std::string why = std::string("Das Modul für Adressbücher (") + kContactsModuleName + ") ";
    if (!found) {
      why += "fehlt: ";
      if (candidates.empty())
        why += "der Ort des Programms ist unbekannt";
      for (std::size_t i = 0; i < candidates.size(); ++i)
        why += (i == 0 ? "gesucht als " : ", ") + candidates[i];
    } else {
      why += "lässt sich nicht laden: " + firstError;
    }
    open.error = why;
    return open;
  }();
  return module;
}

}  // namespace

std::vector<std::string> ContactsModuleCandidates(const std::string& exe) {
  if (exe.empty())
    return {};
  const std::filesystem::path folder = std::filesystem::path(exe).parent_path();
  const std::filesystem::path beside = folder / kContactsModuleName;
  // With /opt/a/bin/prog and a module folder of ../lib/x this gives /opt/a/lib/x/ plus the
  // module's name. The work is on the text alone, so symbolic links are not resolved here.
  const std::filesystem::path installed =
      (folder / JB_CONTACTS_MODULE_DIR / kContactsModuleName).lexically_normal();
  // A module folder of "." makes both paths equal; one entry then keeps the file from being tried
  // and named twice.
  if (installed == beside)
    return {beside.string()};
  return {beside.string(), installed.string()};
}

std::unique_ptr<ContactsService> LoadContactsService(const std::string& workDir,
                                                     std::string& error) {
  const OpenModule& module = Module();
  if (module.factory == nullptr) {
    error = module.error;
    return nullptr;
  }
  std::unique_ptr<ContactsService> service(module.factory(workDir.c_str()));
  if (!service)
    error = std::string("Das Modul für Adressbücher (") + kContactsModuleName + ") versagt";
  return service;
}

}  // namespace jb
