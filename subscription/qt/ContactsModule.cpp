// The one entry of libjahresbote-kontakte.so: everything else of it stays inside (the build hides
// its symbols), so that its copies of our static libraries never stand in for the program's.

#include "subscription/qt/ContactsService.h"
#include "subscription/qt/SyncService.h"

extern "C" __attribute__((visibility("default"))) jb::ContactsService* jb_make_contacts_service(
    const char* workDir) {
  // The system's certificates, limits, Secret Service, clocks and watches.
  return new jb::SyncService(workDir, jb::SyncEnvironment{}, jb::SchedulerHooks{});
}

namespace {
// The program looks the factory up by this name; a mismatch fails the build, not a start.
[[maybe_unused]] constexpr jb::ContactsServiceFactory* kChecked = &jb_make_contacts_service;
}  // namespace
