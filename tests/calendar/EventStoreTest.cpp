// Writing EREIGNIS.DAT and EREIGNIS.TMP whole, and a failure at any step of the sort's file step.

#include "calendar/EventStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "base/IoError.h"
#include "calendar/EventSort.h"
#include "tests/fakes/ExpectIoError.h"
#include "tests/fakes/FailingCalls.h"
#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

using test::ExpectIoError;

std::string Keyed(const std::string& monthDay, const std::string& name) {
  std::string record = monthDay + std::string(kEventLineWidth - monthDay.size(), ' ');
  record.replace(44, name.size(), name);
  return record + "\r\n";
}

TEST(ReplaceEventFile, CreatesAMissingFile) {
  test::TempDir dir;
  ReplaceEventFile(dir.Path(), Keyed("01 01", "a"));
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), Keyed("01 01", "a"));
}

// A rename needs no write permission on the file; one that may not be written is refused as
// rewriting it in place would be, with error 5, and stays.
TEST(ReplaceEventFile, FileThatMayNotBeWrittenIsErrorFive) {
  struct Target {
    const char* name;
    void (*replace)(std::string_view, std::string_view);
    IoPlace create;
  };
  for (const Target& target :
       {Target{"EREIGNIS.DAT", ReplaceEventFile, io_place::kEventReplaceCreate},
        Target{"EREIGNIS.TMP", ReplaceEventTemp, io_place::kTempCreate}}) {
    SCOPED_TRACE(target.name);
    test::TempDir dir;
    dir.Write(target.name, "old");
    test::FailingCalls refuse(sys::Call::Open, 0, EACCES, dir.File(target.name));
    ExpectIoError([&] { target.replace(dir.Path(), "new"); }, IoCode::AccessDenied, target.create);
    EXPECT_EQ(dir.Read(target.name), "old");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{target.name});
  }
}

// EREIGNIS.DAT reaches the disk before it replaces the old file; EREIGNIS.TMP, the program's
// scratch copy, is replaced whole as well, but nothing waits for it to reach the disk.
TEST(ReplaceEventFile, FlushesTheEventFileButNotTheScratchCopy) {
  struct Target {
    const char* name;
    void (*replace)(std::string_view, std::string_view);
    bool flushed;
  };
  for (const Target& target : {Target{"EREIGNIS.DAT", ReplaceEventFile, true},
                               Target{"EREIGNIS.TMP", ReplaceEventTemp, false}}) {
    SCOPED_TRACE(target.name);
    test::TempDir dir;
    dir.Write(target.name, "old");
    test::FailingCalls recorder;
    target.replace(dir.Path(), "new");
    const std::vector<test::FailingCalls::Record> calls = recorder.Calls();
    EXPECT_EQ(dir.Read(target.name), "new");
    const auto flushes = std::count_if(calls.begin(), calls.end(), [&](const auto& call) {
      return call.call == sys::Call::Fsync && call.file.find(target.name) != std::string::npos;
    });
    EXPECT_EQ(flushes > 0, target.flushed) << flushes << " flushes";
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const auto& call) { return call.call == sys::Call::Rename; }),
              1);
  }
}

// Without its owner's write bit the file counts as read-only, for root too.
TEST(ReplaceEventFile, FileWithoutTheOwnersWriteBitIsErrorFive) {
  test::TempDir dir;
  dir.Write("EREIGNIS.DAT", "old");
  ASSERT_EQ(::chmod(dir.File("EREIGNIS.DAT").c_str(), 0444), 0);
  ExpectIoError([&] { ReplaceEventFile(dir.Path(), "new"); }, IoCode::AccessDenied,
                io_place::kEventReplaceCreate);
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), "old");
}

// The sort's file step with a failure at each call on the event files: EREIGNIS.DAT is the old
// file or the sorted one, and a failure is reported exactly when it is the old one. The flushes
// reached are EREIGNIS.DAT's alone; EREIGNIS.TMP is not flushed.
TEST(SortEventFile, FailureAtAnyCallLeavesTheOldOrTheSortedFile) {
  const std::string oldDat = Keyed("05 05", "old");
  const std::string tmp = Keyed("12 24", "b") + Keyed("01 01", "a");
  const std::string sorted = Keyed("01 01", "a") + Keyed("12 24", "b");
  for (sys::Call call : {sys::Call::Open, sys::Call::Read, sys::Call::Write, sys::Call::Fsync,
                         sys::Call::Fchmod, sys::Call::Rename, sys::Call::Close}) {
    int seen = 0;
    for (int n = 0; n <= seen; ++n) {  // n = 0: count only
      SCOPED_TRACE("call " + std::to_string(static_cast<int>(call)) + " number " +
                   std::to_string(n));
      test::TempDir dir;
      dir.Write("EREIGNIS.DAT", oldDat);
      dir.Write("EREIGNIS.TMP", tmp);
      std::optional<IoError> error;
      {
        test::FailingCalls fault(call, n == 0 ? -1 : n, EIO, "EREIGNIS");
        try {
          SortEventFile(dir.Path());
        } catch (const IoError& e) {
          error = e;
        }
        if (n == 0) {
          seen = fault.Seen();
          ASSERT_FALSE(error.has_value());
          for (const test::FailingCalls::Record& record : fault.Calls()) {
            EXPECT_FALSE(record.call == sys::Call::Fsync &&
                         record.file.find("EREIGNIS.TMP") != std::string::npos)
                << "flushed: " << record.file;
          }
        }
      }
      const std::string dat = dir.Read("EREIGNIS.DAT");
      if (dat != sorted) {
        EXPECT_EQ(dat, oldDat);
        EXPECT_TRUE(error.has_value());
      }
      // Nothing that can fail comes after EREIGNIS.DAT's rename: a failure reported changed
      // nothing.
      if (error) {
        EXPECT_EQ(dat, oldDat) << error->what();
      }
      EXPECT_TRUE(dir.Read("EREIGNIS.TMP") == tmp || dir.Read("EREIGNIS.TMP") == sorted);
      EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"EREIGNIS.DAT", "EREIGNIS.TMP"}));
    }
  }
}

// Each way of storing sorted events replaces EREIGNIS.TMP first and EREIGNIS.DAT last: a failure
// at any step of EREIGNIS.TMP, as a full disk or a failing one gives, is reported with EREIGNIS.DAT
// as it was, so that the user who tries again does not store the change twice.
TEST(StoreSortedEvents, AFailureOfTheScratchCopyLeavesTheOldEventFile) {
  const std::string oldDat = Keyed("05 05", "old");
  const std::string records = Keyed("12 24", "b") + Keyed("01 01", "a");
  struct Store {
    const char* name;
    void (*store)(std::string_view workDir, const std::string& records);
  };
  const Store stores[] = {
      {"records",
       [](std::string_view workDir, const std::string& bytes) {
         StoreSortedEvents(workDir, EventRecordsFromBytes(bytes));
       }},
      {"bytes", [](std::string_view workDir,
                   const std::string& bytes) { StoreSortedEventBytes(workDir, bytes); }},
      {"buffer",
       [](std::string_view workDir, const std::string& bytes) {
         std::string buffer = bytes;
         StoreSortedEventBuffer(workDir, buffer);
       }},
  };
  for (const Store& store : stores) {
    for (const int err : {ENOSPC, EIO}) {
      for (sys::Call call : {sys::Call::Open, sys::Call::Write, sys::Call::Fchmod, sys::Call::Close,
                             sys::Call::Rename}) {
        SCOPED_TRACE(std::string(store.name) + ", call " + std::to_string(static_cast<int>(call)) +
                     ", errno " + std::to_string(err));
        test::TempDir dir;
        dir.Write("EREIGNIS.DAT", oldDat);
        std::optional<IoError> error;
        {
          test::FailingCalls fault(call, 1, err, "EREIGNIS.TMP");
          try {
            store.store(dir.Path(), records);
          } catch (const IoError& e) {
            error = e;
          }
          EXPECT_EQ(fault.Failed(), 1);
        }
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->Place().file, io_place::kTempCreate.file) << error->what();
        EXPECT_EQ(dir.Read("EREIGNIS.DAT"), oldDat);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"EREIGNIS.DAT"});
      }
    }
  }
}

}  // namespace
}  // namespace jb
