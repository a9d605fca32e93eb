// Every rewrite of EREIGNIS.DAT (the default event, the normalisation, the conversion of UTF-8
// lines, the commit) with a failure injected at each system call on the event files and on the
// copies kept before them: EREIGNIS.DAT is afterwards byte for byte the old file or, once the
// replacement was renamed into place, the new one, and no scratch file is left. Also the link, the
// permission bits and the refusal of a file that may not be written.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "base/IoError.h"
#include "tests/editor/EditorHarness.h"
#include "tests/fakes/ExpectIoError.h"
#include "tests/fakes/FailingCalls.h"

namespace jb::test {
namespace {

namespace fs = std::filesystem;

const std::string kNov = EventLine("11", "06", "1950", "Geburtstag", "Oma");
const std::string kJan = EventLine("01", "02", "1950", "Geburtstag", "Anna");
const std::string kShort = "03 07 0000 Hochzeitstag                     Oma und Opa\n";
const std::string kShortPadded =
    "03 07 0000 Hochzeitstag                     Oma und Opa" + std::string(25, ' ') + "\r\n";
// "Oma Müller" saved in UTF-8, by a line end of LF alone.
const std::string kUtf8 = kShort.substr(0, 48) + "M\xC3\xBCller\n";

struct Rewrite {
  const char* name;
  std::optional<std::string> before;  // EREIGNIS.DAT at the start; nothing: missing
  EditorMode mode;
  bool commit;  // the fault is injected into the commit, after a clean Setup
  std::string after;
  // Nothing that can fail follows the rename of EREIGNIS.DAT, so that any failure reported left
  // the old file (the setup still reads the new file after it).
  bool replacedLast;
  std::vector<std::string> copies;  // the copies kept before EREIGNIS.DAT is replaced
};

const Rewrite kRewrites[] = {
    {"DefaultEventForMissingFile",
     std::nullopt,
     EditorMode::Change,
     false,
     kDefaultEventBytes,
     false,
     {}},
    {"DefaultEventForEmptyFile", "", EditorMode::Change, false, kDefaultEventBytes, false, {}},
    {"Normalisation", kNov + kShort, EditorMode::Change, false, kNov + kShortPadded, false, {}},
    {"NormalisationThatCuts",
     kNov + kShort.substr(0, 55) + std::string(40, '+') + "\n",
     EditorMode::Change,
     false,
     kNov + kShortPadded.substr(0, 55) + std::string(25, '+') + "\r\n",
     false,
     {"EREIGNIS.BAK"}},
    {"Utf8Conversion",
     kNov + kUtf8,
     EditorMode::Change,
     false,
     kNov + EventLine("03", "07", "0000", "Hochzeitstag", "Oma M\xFCller"),
     false,
     {"EREIGNIS.UTF8.BAK"}},
    {"Utf8ConversionThatCuts",
     kUtf8 + "\x1A" + kJan,
     EditorMode::Change,
     false,
     EventLine("03", "07", "0000", "Hochzeitstag", "Oma M\xFCller"),
     false,
     {"EREIGNIS.UTF8.BAK", "EREIGNIS.BAK"}},
    {"Commit", kNov + kJan, EditorMode::Change, true, kJan + kNov, true, {}},
};
// The rewrites that write EREIGNIS.TMP on the way.
const Rewrite kTempRewrites[] = {kRewrites[2], kRewrites[6]};

bool IsCopy(const Rewrite& rewrite, const std::string& entry) {
  return std::find(rewrite.copies.begin(), rewrite.copies.end(), entry) != rewrite.copies.end();
}

void PrintTo(const Rewrite& rewrite, std::ostream* out) {
  *out << rewrite.name;
}

const sys::Call kCalls[] = {sys::Call::Open,  sys::Call::Read,   sys::Call::Write,
                            sys::Call::Fsync, sys::Call::Fchmod, sys::Call::Rename,
                            sys::Call::Close};

class RewriteFaultTest : public ::testing::TestWithParam<Rewrite> {
 protected:
  struct Run {
    std::optional<IoError> error;
    std::optional<std::string> dat;
    std::vector<std::string> entries;
    int seen = 0;                      // calls of the kind on the event files
    std::vector<std::string> flushed;  // the files of every flush, in order
  };

  // Runs the rewrite in a fresh directory, failing call number n of the kind on the files whose
  // name contains file (n = -1: none, only counting).
  Run RunWith(sys::Call call, int n, const std::string& file = "EREIGNIS") {
    const Rewrite& rewrite = GetParam();
    TempDir dir;
    if (rewrite.before) {
      dir.Write("EREIGNIS.DAT", *rewrite.before);
    }
    ScriptedBoxes boxes;
    CountingWaitCursor wait;
    TEventEditor editor(boxes, wait);
    Run run;
    std::optional<FailingCalls> fault;
    try {
      if (!rewrite.commit) {
        fault.emplace(call, n, EIO, file);
      }
      EXPECT_TRUE(editor.Setup(rewrite.mode, dir.Path()));
      if (rewrite.commit) {
        fault.emplace(call, n, EIO, file);
        editor.CommitChanges();
      }
    } catch (const IoError& error) {
      run.error = error;
    }
    run.seen = fault ? fault->Seen() : 0;
    if (fault) {
      for (const FailingCalls::Record& record : fault->Calls()) {
        if (record.call == sys::Call::Fsync) {
          run.flushed.push_back(record.file);
        }
      }
    }
    fault.reset();
    EXPECT_EQ(wait.depth, 0);
    if (fs::exists(dir.File("EREIGNIS.DAT"))) {
      run.dat = dir.Read("EREIGNIS.DAT");
    }
    run.entries = dir.Entries();
    return run;
  }
};

TEST_P(RewriteFaultTest, FailureAtAnyCallLeavesTheOldOrTheNewFile) {
  const Rewrite& rewrite = GetParam();
  std::vector<sys::Call> reached;
  std::vector<IoPlace> failedAt;
  for (sys::Call call : kCalls) {
    const Run clean = RunWith(call, -1);
    ASSERT_FALSE(clean.error.has_value()) << clean.error->what();
    ASSERT_EQ(clean.dat, rewrite.after);
    if (clean.seen > 0) {
      reached.push_back(call);
    }
    for (int n = 1; n <= clean.seen; ++n) {
      SCOPED_TRACE(std::string(CallName(call)) + " number " + std::to_string(n));
      const Run run = RunWith(call, n);
      if (run.error) {
        failedAt.push_back(run.error->Place());
      }
      // Once replaced, a later failure (of reading the new file) may still be reported where the
      // rewrite goes on after it; before, the failure must be.
      if (rewrite.replacedLast && run.error) {
        EXPECT_EQ(run.dat, rewrite.before) << "the new file was reported as a failure";
      }
      if (run.dat != rewrite.after) {
        EXPECT_EQ(run.dat, rewrite.before);
        ASSERT_TRUE(run.error.has_value()) << "a failure that left the old file was not reported";
        EXPECT_TRUE(run.error->Place().file == io_place::kEventOpen.file ||
                    run.error->Place().file == io_place::kTempCreate.file ||
                    run.error->Place().file == io_place::kBackupCreate.file ||
                    run.error->Place().file == io_place::kUtf8BackupCreate.file)
            << run.error->what();
      }
      // A copy that could not be written stops the rewrite before EREIGNIS.DAT is touched.
      if (run.error && (run.error->Place().file == io_place::kBackupCreate.file ||
                        run.error->Place().file == io_place::kUtf8BackupCreate.file)) {
        EXPECT_EQ(run.dat, rewrite.before) << run.error->what();
      }
      for (const std::string& entry : run.entries) {
        EXPECT_TRUE(entry == "EREIGNIS.DAT" || entry == "EREIGNIS.TMP" || IsCopy(rewrite, entry))
            << "left behind: " << entry;
      }
    }
  }
  // A failure reached every step of each copy: create, write, mode, flush, close, replace.
  for (const std::string& copy : rewrite.copies) {
    const std::uint16_t file =
        copy == "EREIGNIS.BAK" ? io_place::kBackupCreate.file : io_place::kUtf8BackupCreate.file;
    for (std::uint16_t step = 1; step <= 6; ++step) {
      EXPECT_NE(std::find(failedAt.begin(), failedAt.end(), IoPlace{file, step}), failedAt.end())
          << copy << " step " << step;
    }
  }
  // The writes, the flushes and the renames of EREIGNIS.DAT's replacement were all reached.
  for (sys::Call call : {sys::Call::Write, sys::Call::Fsync, sys::Call::Rename}) {
    EXPECT_NE(std::find(reached.begin(), reached.end(), call), reached.end()) << CallName(call);
  }
}

// EREIGNIS.TMP is replaced before EREIGNIS.DAT, whose rename is the moment the change is made: a
// failure at any step of the scratch copy (a full disk, a failing one) leaves the old file, and is
// reported.
using ScratchCopyFaultTest = RewriteFaultTest;

TEST_P(ScratchCopyFaultTest, AFailureOfTheScratchCopyLeavesTheOldFile) {
  const Rewrite& rewrite = GetParam();
  std::vector<sys::Call> reached;
  for (sys::Call call : kCalls) {
    const Run clean = RunWith(call, -1, "EREIGNIS.TMP");
    ASSERT_FALSE(clean.error.has_value()) << clean.error->what();
    if (clean.seen > 0) {
      reached.push_back(call);
    }
    for (int n = 1; n <= clean.seen; ++n) {
      SCOPED_TRACE(std::string(CallName(call)) + " number " + std::to_string(n));
      const Run run = RunWith(call, n, "EREIGNIS.TMP");
      ASSERT_TRUE(run.error.has_value());
      EXPECT_EQ(run.error->Place().file, io_place::kTempCreate.file) << run.error->what();
      EXPECT_EQ(run.dat, rewrite.before);
    }
  }
  for (sys::Call call : {sys::Call::Open, sys::Call::Write, sys::Call::Rename}) {
    EXPECT_NE(std::find(reached.begin(), reached.end(), call), reached.end()) << CallName(call);
  }
}

// EREIGNIS.DAT's replacement reaches the disk before the rename; EREIGNIS.TMP, the program's
// scratch copy, is written whole but not flushed, so no failing flush can reach it.
TEST_P(RewriteFaultTest, FlushesTheEventFileButNotTheScratchCopy) {
  const Run clean = RunWith(sys::Call::Fsync, -1);
  ASSERT_FALSE(clean.error.has_value()) << clean.error->what();
  EXPECT_TRUE(std::any_of(clean.flushed.begin(), clean.flushed.end(), [](const std::string& f) {
    return f.find("EREIGNIS.DAT") != std::string::npos;
  }));
  for (const std::string& file : clean.flushed) {
    EXPECT_EQ(file.find("EREIGNIS.TMP"), std::string::npos) << "flushed: " << file;
  }
  // Each copy reaches the disk before EREIGNIS.DAT's replacement does.
  const auto flushOf = [&](const std::string& name) {
    return std::find_if(clean.flushed.begin(), clean.flushed.end(),
                        [&](const std::string& f) { return f.find("/." + name + ".") != f.npos; });
  };
  for (const std::string& copy : GetParam().copies) {
    EXPECT_LT(flushOf(copy), flushOf("EREIGNIS.DAT")) << copy;
  }
}

INSTANTIATE_TEST_SUITE_P(Rewrites, RewriteFaultTest, ::testing::ValuesIn(kRewrites),
                         [](const auto& c) { return std::string(c.param.name); });
INSTANTIATE_TEST_SUITE_P(Rewrites, ScratchCopyFaultTest, ::testing::ValuesIn(kTempRewrites),
                         [](const auto& c) { return std::string(c.param.name); });

using RewriteTest = EditorTest;

TEST_F(RewriteTest, CommitReplacesTheTargetOfALinkAndKeepsItsMode) {
  fs::create_directory(dir.File("data"));
  dir.Write("data/events", kNov + kJan);
  ASSERT_EQ(::chmod(dir.File("data/events").c_str(), 0604), 0);
  fs::create_symlink("data/events", dir.File("EREIGNIS.DAT"));
  OpenAsItIs(EditorMode::Change);
  editor->CommitChanges();
  EXPECT_TRUE(fs::is_symlink(dir.File("EREIGNIS.DAT")));
  EXPECT_EQ(dir.Read("data/events"), kJan + kNov);
  struct stat info {};
  ASSERT_EQ(::stat(dir.File("data/events").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
}

TEST_F(RewriteTest, EventFileAndScratchFileAreNeverOneFile) {
  Open(EditorMode::Change, kNov + kJan);
  editor->CommitChanges();
  struct stat dat {};
  struct stat tmp {};
  ASSERT_EQ(::stat(dir.File("EREIGNIS.DAT").c_str(), &dat), 0);
  ASSERT_EQ(::stat(dir.File("EREIGNIS.TMP").c_str(), &tmp), 0);
  EXPECT_NE(dat.st_ino, tmp.st_ino);
  EXPECT_EQ(dat.st_nlink, 1u);
  EXPECT_EQ(tmp.st_nlink, 1u);
}

// A rename needs no write permission on the file itself; still, a file the user has made read-only
// is the fatal stop with error 5, and stays as it is.
TEST_F(RewriteTest, EventFileMadeReadOnlyIsErrorFive) {
  Open(EditorMode::Change, kNov + kJan);
  ASSERT_EQ(::chmod(dir.File("EREIGNIS.DAT").c_str(), 0444), 0);
  ExpectIoError([&] { editor->CommitChanges(); }, IoCode::AccessDenied,
                io_place::kEventReplaceCreate);
  EXPECT_EQ(Dat(), kNov + kJan);
  // The scratch copy, written first, holds the sorted records: a pass into EREIGNIS.DAT that could
  // not begin leaves them there.
  EXPECT_EQ(Tmp(), kJan + kNov);
  EXPECT_EQ(wait.depth, 0);
}

}  // namespace
}  // namespace jb::test
