#pragma once
// A fixed date for the program started as a child process. A test that writes an event for today
// and then starts tivola would see the day change under it in a run that crosses midnight; with
// libfaketime preloaded, the child's clock starts at kFixedChildTime instead and runs on from
// there, well inside the day. The in-process tests have their clock injected and need none of it.
//
// The build finds libfaketime (Debian package faketime) and passes its path as JB_LIBFAKETIME.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/fakes/ChildProcess.h"

#ifndef JB_LIBFAKETIME
#error "JB_LIBFAKETIME: the path of libfaketime, from the build"
#endif

// GCC names AddressSanitizer in a macro, clang in a feature.
#if defined(__SANITIZE_ADDRESS__)
#define JB_FIXED_DATE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JB_FIXED_DATE_ASAN 1
#endif
#endif

namespace jb::test {

// 15 March 2026, a Sunday, at ten in the morning local time.
inline constexpr int kFixedChildMonth = 3;
inline constexpr int kFixedChildDay = 15;
inline constexpr char kFixedChildTime[] = "@2026-03-15 10:00:00";

// Adds to set, the variables a test gives its child over this process's own, those that start the
// child's clock at kFixedChildTime. A variable already in set (ASAN_OPTIONS, LD_PRELOAD) is added
// to, not replaced. Where libfaketime is missing, the test fails and says why.
inline void FixTheDate(Environment& set) {
  const std::string library = JB_LIBFAKETIME;
  if (library.empty() || ::access(library.c_str(), R_OK) != 0) {
    ADD_FAILURE() << "libfaketime not found" << (library.empty() ? "" : " at " + library)
                  << ": install the Debian package faketime (scripts/install-deps.sh) and "
                     "configure the build again";
    return;
  }
  const auto inherited = [&set](const char* name) -> std::string {
    if (const auto found = set.find(name); found != set.end())
      return found->second;
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
  };
  const std::string preload = inherited("LD_PRELOAD");
  set["LD_PRELOAD"] = preload.empty() ? library : library + ":" + preload;
  set["FAKETIME"] = kFixedChildTime;
  // Qt's timers and the waits of the start run by the monotonic clock, which must keep its pace.
  set["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
#if defined(JB_FIXED_DATE_ASAN)
  // AddressSanitizer insists on coming first among the loaded libraries and ends the start where a
  // preloaded one comes before it.
  const std::string asan = inherited("ASAN_OPTIONS");
  set["ASAN_OPTIONS"] = (asan.empty() ? "" : asan + ":") + "verify_asan_link_order=0";
#endif
}

}  // namespace jb::test
