#pragma once
// A stand-in for libcups, loaded by the printer in place of the real library, for the answers a
// real scheduler cannot be made to give on cue: a queue without a make and model, and a job that
// fails after it was created. It keeps the calls it gets and counts what it hands out.

#include <cups/cups.h>

#include <string>
#include <utility>
#include <vector>

namespace jb::test {

struct FakeLibcups {
  enum class Step { None, CopyDestInfo, CreateDestJob, StartDestDocument, Write, Finish };

  // The script.
  bool haveDest = true;
  bool haveMakeAndModel = true;
  std::string makeAndModel = "Local Raw Printer";
  ipp_status_t createStatus = IPP_STATUS_OK;  // when CreateDestJob does not fail
  Step failAt = Step::None;

  // What happened.
  std::vector<std::string> calls;
  cups_password_cb2_t passwordCallback = nullptr;
  std::string title;
  std::vector<std::pair<std::string, std::string>> jobOptions;
  std::string format;
  std::string document;
  int cancelledJob = 0;
  int liveDests = 0;  // handed out and not freed yet
  int liveInfos = 0;
  int liveOptionLists = 0;

  // A fresh script with nothing recorded; the live counts stay.
  void Reset() {
    const int dests = liveDests, infos = liveInfos, lists = liveOptionLists;
    *this = FakeLibcups();
    liveDests = dests;
    liveInfos = infos;
    liveOptionLists = lists;
  }
};

}  // namespace jb::test

// The one state of the library, for the test to script and read.
extern "C" jb::test::FakeLibcups* JbFakeLibcups();
