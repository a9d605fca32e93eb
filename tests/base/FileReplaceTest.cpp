/*
 * Checks how a file is replaced whole: the new content goes to a scratch file beside the target,
 * which is then renamed over it, so that a failure on the way leaves the old file as it was.
 * ReplaceFileWhole does this in one call, FileReplacement in steps from Begin through Write to
 * Commit or Abandon. FailingCalls records the system calls or makes a chosen one fail, which lets
 * the tests check the order of steps and the error of each. The last tests cover the removal of
 * scratch files whose process has ended.
 */
#include "base/FileReplace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fakes/DeadProcess.h"
#include "tests/fakes/ExpectIoError.h"
#include "tests/fakes/FailingCalls.h"
#include "tests/fakes/NotRegularFiles.h"
#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

namespace fs = std::filesystem;
using test::ExpectIoError;
using test::FailingCalls;
using test::ScratchName;
using test::TempDir;

// Each step gets a place of its own, so an error that names the wrong step cannot pass as the
// right one.
constexpr ReplacePlaces kPlaces{{9, 1}, {9, 2}, {9, 3}, {9, 4}, {9, 5}, {9, 6}};

// Returns the permission bits including set-id and sticky, without the file type. stat follows
// links, so for a link this is the mode of the file it leads to.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(ReplaceFileWhole, WritesANewFileWithTheUsualMode) {
  TempDir dir;
  const std::string path = dir.File("OPTIONS.DAT");
  // The mask decides the mode of a new file and belongs to the whole process, so it is fixed for
  // the call and then put back. With 022, 0666 becomes the expected 0644.
  const mode_t mask = ::umask(022);
  ReplaceFileWhole(path, "new", kPlaces);
  ::umask(mask);
  EXPECT_EQ(dir.Read("OPTIONS.DAT"), "new");
  EXPECT_EQ(ModeOf(path), 0644u);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"OPTIONS.DAT"});
}

TEST(ReplaceFileWhole, KeepsThePermissionBitsOfTheOldFile) {
  TempDir dir;
  const std::string path = dir.File("EREIGNIS.DAT");
  dir.Write("EREIGNIS.DAT", "old content");
  // 0640 differs from the 0644 a new file gets under the common mask, so the check below can tell
  // a kept mode from a default one.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ReplaceFileWhole(path, "new", kPlaces);
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), "new");
  EXPECT_EQ(ModeOf(path), 0640u);
}

TEST(ReplaceFileWhole, ReplacesTheFileALinkLeadsToAndKeepsTheLink) {
  TempDir dir;
  fs::create_directory(dir.File("real"));
  dir.Write("real/EREIGNIS.DAT", "old");
  ASSERT_EQ(::chmod(dir.File("real/EREIGNIS.DAT").c_str(), 0600), 0);
  fs::create_symlink("real/EREIGNIS.DAT", dir.File("hop"));
  // A chain of two links, EREIGNIS.DAT to hop to real/EREIGNIS.DAT: following only the first would
  // replace hop by a file.
  fs::create_symlink("hop", dir.File("EREIGNIS.DAT"));

  FailingCalls recorder;
  ReplaceFileWhole(dir.File("EREIGNIS.DAT"), "new", kPlaces);

  EXPECT_TRUE(fs::is_symlink(dir.File("EREIGNIS.DAT")));
  // The link must still name hop and not the file at the end of the chain.
  EXPECT_EQ(fs::read_symlink(dir.File("EREIGNIS.DAT")), "hop");
  EXPECT_EQ(dir.Read("real/EREIGNIS.DAT"), "new");
  EXPECT_EQ(ModeOf(dir.File("real/EREIGNIS.DAT")), 0600u);
  // The scratch file lay beside the real file, named for this process.
  const std::vector<FailingCalls::Record> calls = recorder.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().call, sys::Call::Open);
  const std::string scratch = calls.front().file;
  // A rename works only within one file system, and the link may lie on another one than the file,
  // so the scratch file has to be in the real file's directory.
  EXPECT_EQ(fs::path(scratch).parent_path(), fs::path(dir.File("real/EREIGNIS.DAT")).parent_path());
  // The process id in the name keeps two running programs apart and lets a later run tell whose
  // scratch file it finds.
  EXPECT_NE(scratch.find(std::to_string(::getpid())), std::string::npos) << scratch;
  EXPECT_EQ(dir.Entries("real"), std::vector<std::string>{"EREIGNIS.DAT"});
}

TEST(ReplaceFileWhole, ADanglingLinkGetsItsFileCreated) {
  TempDir dir;
  // The link's target is relative, so it counts from the link's own directory and the new file
  // appears there.
  fs::create_symlink("elsewhere.dat", dir.File("EREIGNIS.DAT"));
  ReplaceFileWhole(dir.File("EREIGNIS.DAT"), "new", kPlaces);
  EXPECT_TRUE(fs::is_symlink(dir.File("EREIGNIS.DAT")));
  EXPECT_EQ(dir.Read("elsewhere.dat"), "new");
}

TEST(ReplaceFileWhole, RefusesATargetThatIsNotARegularFile) {
  using namespace test::not_regular;
  // A rename would put a regular file in the place of a FIFO without any error, so the type has to
  // be checked before.
  for (const test::NotRegularFile& kind : {kDirectory, kFifo}) {
    SCOPED_TRACE(kind.name);
    TempDir dir;
    const std::string path = dir.File("EREIGNIS.DAT");
    kind.make(path);
    // symlink_status looks at the entry itself without opening it, which for a FIFO could block.
    const fs::file_type before = fs::symlink_status(path).type();
    ExpectIoError([&] { ReplaceFileWhole(path, "new", kPlaces); }, IoCode::AccessDenied,
                  kPlaces.create);
    EXPECT_EQ(fs::symlink_status(path).type(), before) << "left as it was";
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"EREIGNIS.DAT"});
  }
}

// The scratch file belongs in the missing directory, so the failure already comes at the create
// step.
TEST(ReplaceFileWhole, AMissingDirectoryIsAPathNotFound) {
  TempDir dir;
  ExpectIoError([&] { ReplaceFileWhole(dir.File("gone/EREIGNIS.DAT"), "new", kPlaces); },
                IoCode::PathNotFound, kPlaces.create);
}

// The user's files are flushed before the rename and the directory after it; a scratch copy of
// the program's own is replaced whole the same way, through a scratch file and a rename, but no
// flush waits for the disk.
TEST(ReplaceFileWhole, FlushesUnlessAskedNotTo) {
  struct Case {
    const char* name;
    Durability durability;
    bool flushed;
  };
  for (const Case& c : {Case{"flushed", Durability::Flushed, true},
                        Case{"unflushed", Durability::Unflushed, false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("EREIGNIS.TMP", "old content");
    FailingCalls recorder;
    ReplaceFileWhole(dir.File("EREIGNIS.TMP"), "new content", kPlaces, c.durability);
    const std::vector<FailingCalls::Record> calls = recorder.Calls();
    EXPECT_EQ(dir.Read("EREIGNIS.TMP"), "new content");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"EREIGNIS.TMP"});

    ASSERT_FALSE(calls.empty());
    // The flushes name their descriptors' files as the kernel does, so the names of the scratch
    // file and the directory are compared in that form.
    const std::string real = fs::canonical(dir.Path()).string();
    // The first recorded call opens the scratch file; its name is joined to the canonical
    // directory to match the names that the flushes record.
    const std::string scratch = real + "/" + fs::path(calls.front().file).filename().string();
    // The position of the first such call among all calls; calls.size() where there is none.
    auto at = [&](sys::Call call, const std::string& file) {
      return std::find_if(calls.begin(), calls.end(),
                          [&](const FailingCalls::Record& r) {
                            // An empty file name matches a call on any file, which the unflushed
                            // case uses to look for any flush at all.
                            return r.call == call && (file.empty() || r.file == file);
                          }) -
             calls.begin();
    };
    const auto none = static_cast<std::ptrdiff_t>(calls.size());
    // Unlike the flushes, the rename is recorded under the target's path as the caller gave it, so
    // that form is searched for.
    const std::ptrdiff_t rename = at(sys::Call::Rename, dir.File("EREIGNIS.TMP"));
    ASSERT_NE(rename, none) << "not renamed";
    if (c.flushed) {
      // A missing flush has the position calls.size(), which is greater than that of the rename,
      // so this one comparison also catches a flush that never came.
      EXPECT_LT(at(sys::Call::Fsync, scratch), rename) << "scratch file not flushed before";
      const std::ptrdiff_t dirFlush = at(sys::Call::Fsync, real);
      // Here the position of a missing flush would satisfy the comparison with the rename below,
      // so its presence is checked on its own.
      EXPECT_NE(dirFlush, none) << "directory not flushed";
      EXPECT_GT(dirFlush, rename);
    } else {
      const std::ptrdiff_t flush = at(sys::Call::Fsync, "");
      // The message is built only when the check fails, that is when flush is a valid index into
      // calls.
      EXPECT_EQ(flush, none) << "flushed: " << calls[static_cast<std::size_t>(flush)].file;
    }
  }
}

// Without the flush, a failure at each step that remains still keeps the old file.
TEST(ReplaceFileWhole, UnflushedFailingStepKeepsTheOldFile) {
  // Fsync is left out because an unflushed replacement never calls it, so a failure set for it
  // would not occur.
  for (sys::Call call : {sys::Call::Open, sys::Call::Write, sys::Call::Fchmod, sys::Call::Close,
                         sys::Call::Rename}) {
    SCOPED_TRACE(static_cast<int>(call));
    TempDir dir;
    dir.Write("EREIGNIS.TMP", "old content");
    {
      // Makes the first call of this kind fail. The object lives only in this block and is gone
      // when the directory is checked.
      FailingCalls failing(call, 1, EIO);
      EXPECT_THROW(
          ReplaceFileWhole(dir.File("EREIGNIS.TMP"), "new content", kPlaces, Durability::Unflushed),
          IoError);
      // Shows that the step was reached and was the one that failed; an IoError from elsewhere
      // would otherwise satisfy the check above.
      EXPECT_EQ(failing.Failed(), 1);
    }
    EXPECT_EQ(dir.Read("EREIGNIS.TMP"), "old content");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"EREIGNIS.TMP"});
  }
}

// A failure at any step before the rename leaves the old file and no scratch file; each step
// names its own place.
TEST(ReplaceFileWhole, EachFailingStepKeepsTheOldFileAndNamesItsPlace) {
  struct Case {
    const char* name;
    sys::Call call;
    int err;
    IoCode code;
    IoPlace place;
  };
  // Missing rights, EACCES or EPERM, are reported as AccessDenied, the other errors as WriteError.
  // The place tells apart steps that share a code, such as flush and close.
  const std::vector<Case> cases = {
      {"create", sys::Call::Open, EACCES, IoCode::AccessDenied, kPlaces.create},
      {"write", sys::Call::Write, ENOSPC, IoCode::WriteError, kPlaces.write},
      {"mode", sys::Call::Fchmod, EPERM, IoCode::AccessDenied, kPlaces.mode},
      {"flush", sys::Call::Fsync, EIO, IoCode::WriteError, kPlaces.flush},
      {"close", sys::Call::Close, EIO, IoCode::WriteError, kPlaces.close},
      {"rename", sys::Call::Rename, EXDEV, IoCode::WriteError, kPlaces.replace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("EREIGNIS.DAT", "old content");
    {
      FailingCalls failing(c.call, 1, c.err);
      ExpectIoError([&] { ReplaceFileWhole(dir.File("EREIGNIS.DAT"), "new content", kPlaces); },
                    c.code, c.place);
      EXPECT_EQ(failing.Failed(), 1);
    }
    EXPECT_EQ(dir.Read("EREIGNIS.DAT"), "old content");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"EREIGNIS.DAT"});
  }
}

// The content goes in pieces to a scratch file; the target changes only at the commit.
TEST(FileReplacement, ReplacesTheTargetOnlyAtTheCommit) {
  TempDir dir;
  const std::string path = dir.File("export.txt");
  dir.Write("export.txt", "old content");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  FileReplacement replacement;
  ASSERT_TRUE(replacement.Begin(path));
  // The caller gives the length of each piece, and the pieces are joined without anything between
  // them: 4 + 7 bytes make "new content".
  ASSERT_TRUE(replacement.Write("new ", 4));
  ASSERT_TRUE(replacement.Write("content", 7));
  EXPECT_EQ(dir.Read("export.txt"), "old content");
  // The target and the scratch file, side by side until the commit.
  EXPECT_EQ(dir.Entries().size(), 2u);
  replacement.Commit(kPlaces);
  EXPECT_EQ(dir.Read("export.txt"), "new content");
  // Only the path was passed to Begin, so the replacement itself has to take over the mode of the
  // old file.
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"export.txt"});
}

TEST(FileReplacement, WithoutACommitTheTargetStaysAndNoScratchFileIsLeft) {
  // Tries both ways to end without a commit: an explicit Abandon, and the destructor at the end of
  // the block.
  for (const bool abandon : {true, false}) {
    SCOPED_TRACE(abandon ? "abandoned" : "dropped");
    TempDir dir;
    dir.Write("export.txt", "old content");
    {
      FileReplacement replacement;
      ASSERT_TRUE(replacement.Begin(dir.File("export.txt")));
      ASSERT_TRUE(replacement.Write("new", 3));
      if (abandon) {
        replacement.Abandon();
        // After Abandon there is no open descriptor, which Fd shows as -1, the same value as after
        // a failed Begin.
        EXPECT_EQ(replacement.Fd(), -1);
      }
    }
    EXPECT_EQ(dir.Read("export.txt"), "old content");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"export.txt"});
  }
}

TEST(FileReplacement, ABeginInAMissingDirectoryFailsWithItsError) {
  TempDir dir;
  FileReplacement replacement;
  // Cleared so that a value left by an earlier call cannot pass for the error of Begin.
  errno = 0;
  EXPECT_FALSE(replacement.Begin(dir.File("gone/export.txt")));
  // A plain open in a missing directory would set ENOENT; Begin reports ENOTDIR, which keeps a
  // missing directory apart from a missing file.
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_EQ(replacement.Fd(), -1);
}

// What a killed run leaves: scratch files of the program's own files under a process id that no
// longer runs. Everything else of a name near theirs stays.
TEST(RemoveAbandonedScratchFiles, RemovesTheDataFilesScratchFilesOfProcessesThatAreGone) {
  TempDir dir;
  const pid_t dead = test::DeadProcessId();
  const std::string gone = std::to_string(dead);
  struct Case {
    std::string name;
    bool removed;
  };
  // The accepted form is a dot, the data file's name, the process id, a counter and ".tmp", joined
  // by dots. Each malformed name below departs from it in one point, such as a sign, a leading
  // zero or a second counter. Process id 0 names no single process, and 99999999999 does not fit
  // into a 32-bit id. Process 1 always runs, though an ordinary user may not signal it.
  const std::vector<Case> cases = {
      {ScratchName("EREIGNIS.DAT", dead), true},
      {ScratchName("EREIGNIS.TMP", dead, 7), true},
      {ScratchName("OPTIONS.DAT", dead, 12), true},
      {ScratchName("EREIGNIS.BAK", dead), true},
      {ScratchName("EREIGNIS.UTF8.BAK", dead, 3), true},
      {ScratchName("KONTAKTE.DAT", dead), true},
      {ScratchName("KONTAKTE.INI", dead, 2), true},
      // A process that runs, this one or one that may not be signalled, keeps its own.
      {ScratchName("EREIGNIS.DAT", ::getpid()), false},
      {ScratchName("OPTIONS.DAT", 1), false},
      // Not files the program replaces in its directory.
      {ScratchName("ANSAGE.TXT", dead), false},
      {ScratchName("liste.txt", dead), false},
      {ScratchName("ereignis.dat", dead), false},
      // Not names of that form.
      {"EREIGNIS.DAT." + gone + ".0.tmp", false},
      {ScratchName("EREIGNIS.DAT", dead) + "~", false},
      {".EREIGNIS.DAT." + gone + ".0.TMP", false},
      {".EREIGNIS.DAT." + gone + ".tmp", false},
      {".EREIGNIS.DAT." + gone + "..tmp", false},
      {".EREIGNIS.DAT.." + gone + ".0.tmp", false},
      {".EREIGNIS.DAT.+" + gone + ".0.tmp", false},
      {".EREIGNIS.DAT. " + gone + ".0.tmp", false},
      {".EREIGNIS.DAT.0" + gone + ".0.tmp", false},
      {".EREIGNIS.DAT." + gone + ".00.tmp", false},
      {".EREIGNIS.DAT." + gone + ".1x.tmp", false},
      {".EREIGNIS.DAT." + gone + ".0.1.tmp", false},
      {".EREIGNIS.DAT.0.0.tmp", false},
      {".EREIGNIS.DAT.99999999999.0.tmp", false},
  };
  // Each file holds its own name, so the check at the end notices a file that was lost or
  // overwritten by another.
  for (const char* name : {"EREIGNIS.DAT", "EREIGNIS.TMP", "OPTIONS.DAT", "ANSAGE.TXT"}) {
    dir.Write(name, name);
  }
  for (const Case& c : cases) {
    dir.Write(c.name, "scratch");
  }
  // Only files: a folder or a link of such a name is nobody's scratch file.
  fs::create_directory(dir.File(ScratchName("EREIGNIS.DAT", dead, 1)));
  // The name is well formed and the process is gone, so only its type keeps this link, like the
  // folder above, from being removed.
  fs::create_symlink("EREIGNIS.DAT", dir.File(ScratchName("EREIGNIS.DAT", dead, 2)));

  RemoveAbandonedDataScratchFiles(dir.Path());

  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(dir.File(c.name)), !c.removed) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(dir.File(ScratchName("EREIGNIS.DAT", dead, 1))));
  // is_symlink looks at the link itself, so it also notices a link that was replaced by a file.
  EXPECT_TRUE(fs::is_symlink(dir.File(ScratchName("EREIGNIS.DAT", dead, 2))));
  for (const char* name : {"EREIGNIS.DAT", "EREIGNIS.TMP", "OPTIONS.DAT", "ANSAGE.TXT"}) {
    EXPECT_EQ(dir.Read(name), name);
  }
}

// A data file that is a link is replaced beside the file it leads to, where its scratch files lie.
TEST(RemoveAbandonedScratchFiles, ALinkedDataFileHasItsScratchFilesBesideTheFileItLeadsTo) {
  TempDir dir;
  const pid_t dead = test::DeadProcessId();
  fs::create_directory(dir.File("daten"));
  fs::create_directory(dir.File("work"));
  dir.Write("daten/ereignisse", "events");
  // The file behind the link has another name and another folder, so a search that took either one
  // from the link would miss its scratch file.
  fs::create_symlink("../daten/ereignisse", dir.File("work/EREIGNIS.DAT"));
  for (const std::string& name :
       {"daten/" + ScratchName("ereignisse", dead), "daten/" + ScratchName("andere", dead),
        "daten/" + ScratchName("EREIGNIS.DAT", dead), "work/" + ScratchName("EREIGNIS.DAT", dead),
        "daten/" + ScratchName("ereignisse", ::getpid())}) {
    dir.Write(name, "scratch");
  }

  RemoveAbandonedDataScratchFiles(dir.File("work"));

  // Beside the real file the scratch file goes by that file's name, "ereignisse".
  EXPECT_FALSE(fs::exists(dir.File("daten/" + ScratchName("ereignisse", dead))));
  EXPECT_FALSE(fs::exists(dir.File("work/" + ScratchName("EREIGNIS.DAT", dead))));
  EXPECT_TRUE(fs::exists(dir.File("daten/" + ScratchName("andere", dead))));
  // In this folder EREIGNIS.DAT is not the name of the file the link leads to, so a scratch file
  // of that name is left alone, although the same name is removed from work.
  EXPECT_TRUE(fs::exists(dir.File("daten/" + ScratchName("EREIGNIS.DAT", dead))));
  EXPECT_TRUE(fs::exists(dir.File("daten/" + ScratchName("ereignisse", ::getpid()))));
  EXPECT_EQ(dir.Read("daten/ereignisse"), "events");
}

// Beside a file of the user's, only that file's own scratch files go.
TEST(RemoveAbandonedScratchFiles, BesideOneFileRemovesOnlyItsOwn) {
  TempDir dir;
  const pid_t dead = test::DeadProcessId();
  // "liste" is the beginning of "liste.txt", so the whole name has to match and not just a part of
  // it. EREIGNIS.DAT stays as well: the program's own data files get no special treatment here.
  for (const std::string& name : {ScratchName("liste.txt", dead), ScratchName("liste", dead),
                                  ScratchName("EREIGNIS.DAT", dead), ScratchName("brief.txt", dead),
                                  ScratchName("liste.txt", ::getpid())}) {
    dir.Write(name, "scratch");
  }
  RemoveAbandonedScratchFiles(dir.File("liste.txt"));
  // The order of the list counts in this comparison. It is byte order, in which capitals come
  // before small letters and the digits of the process id after "liste." before the "t" of "txt".
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{
                               ScratchName("EREIGNIS.DAT", dead), ScratchName("brief.txt", dead),
                               ScratchName("liste", dead), ScratchName("liste.txt", ::getpid())}));
}

}  // namespace
}  // namespace jb
