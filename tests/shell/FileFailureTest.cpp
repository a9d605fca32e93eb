// Failures of the program's own files, injected at their system calls underneath the real readers
// and writers: where the fatal stop comes (in the announcement at start-up or in the save at the
// close), its number and place, which melodies were asked for before it, and what OPTIONS.DAT
// holds afterwards: byte for byte its old content or the new.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/FailingCalls.h"
#include "tests/shell/WindowTestSupport.h"

namespace jb::test {
namespace {

// AlarmDays 2 and the frame 1, 1, 400 by 200, and two bytes the save leaves off.
const std::string kStoredOptions("\x02\x00\x01\x00\x01\x00\x90\x01\xC8\x00\xAA\xBB", 12);
const std::string kSavedOptions = kStoredOptions.substr(0, 10);

// Sentences of 42 bytes after a header of 81: the 16 KiB buffer goes to the disk before the
// sentences 389 and 779, and the rest at the close.
constexpr int kEvents = 1000;

enum class When { StartUp, Close };
enum class Content { Old, New, None };

struct Rule {
  sys::Call call;
  int n;  // 0: every such call
  int err;
  const char* name;  // a part of the file's path
};

struct Case {
  const char* what;
  When when;                // rules installed before the window is made, or before the save
  std::vector<Rule> rules;  // the later ones are asked first
  std::optional<When> stop;
  const char* text;  // of the fatal stop
  int melodies;      // asked for before the stop
  Content options;
  bool storedOptions = true;
};

// No scratch file can be created beside OPTIONS.DAT, as in a directory the user may not write.
constexpr Rule kNoScratch{sys::Call::Open, 0, EACCES, "/.OPTIONS.DAT."};

std::vector<Case> Cases() {
  using sys::Call;
  const When start = When::StartUp;
  const When close = When::Close;
  return {
      {"ANSAGE.TXT cannot be created",
       start,
       {{Call::Open, 1, EACCES, "ANSAGE.TXT"}},
       start,
       "Runtime error 5 at 0001:0001.",
       0,
       Content::Old},
      {"the disk is full at the first write of ANSAGE.TXT",
       start,
       {{Call::Write, 1, ENOSPC, "ANSAGE.TXT"}},
       start,
       "Runtime error 101 at 0001:0002.",
       388,
       Content::Old},
      {"the second write of ANSAGE.TXT fails",
       start,
       {{Call::Write, 2, EIO, "ANSAGE.TXT"}},
       start,
       "Runtime error 101 at 0001:0002.",
       778,
       Content::Old},
      {"the last write of ANSAGE.TXT, at its close, fails",
       start,
       {{Call::Write, 3, EIO, "ANSAGE.TXT"}},
       start,
       "Runtime error 101 at 0001:0002.",
       kEvents,
       Content::Old},
      {"cutting the longer old ANSAGE.TXT fails",
       start,
       {{Call::Ftruncate, 1, EIO, "ANSAGE.TXT"}},
       start,
       "Runtime error 101 at 0001:0003.",
       kEvents,
       Content::Old},
      {"closing ANSAGE.TXT fails",
       start,
       {{Call::Close, 1, EIO, "ANSAGE.TXT"}},
       start,
       "Runtime error 101 at 0001:0003.",
       kEvents,
       Content::Old},
      {"reading EREIGNIS.DAT fails",
       start,
       {{Call::Read, 1, EIO, "EREIGNIS.DAT"}},
       start,
       "Runtime error 100 at 0002:0002.",
       0,
       Content::Old},
      {"closing EREIGNIS.DAT fails",
       start,
       {{Call::Close, 1, EIO, "EREIGNIS.DAT"}},
       start,
       "Runtime error 100 at 0002:0003.",
       kEvents,
       Content::Old},

      {"nothing fails", close, {}, std::nullopt, "", kEvents, Content::New},
      {"writing the scratch file fails",
       close,
       {{Call::Write, 1, ENOSPC, "OPTIONS.DAT"}},
       close,
       "Runtime error 101 at 0003:0005.",
       kEvents,
       Content::Old},
      {"the scratch file cannot take the mode",
       close,
       {{Call::Fchmod, 1, EPERM, "OPTIONS.DAT"}},
       close,
       "Runtime error 5 at 0003:0008.",
       kEvents,
       Content::Old},
      {"flushing the scratch file fails",
       close,
       {{Call::Fsync, 1, EIO, "OPTIONS.DAT"}},
       close,
       "Runtime error 101 at 0003:0006.",
       kEvents,
       Content::Old},
      {"closing the scratch file fails",
       close,
       {{Call::Close, 1, EIO, "OPTIONS.DAT"}},
       close,
       "Runtime error 101 at 0003:0003.",
       kEvents,
       Content::Old},
      {"the rename over OPTIONS.DAT fails",
       close,
       {{Call::Rename, 1, EIO, "OPTIONS.DAT"}},
       close,
       "Runtime error 101 at 0003:0007.",
       kEvents,
       Content::Old},
      {"no scratch file and no OPTIONS.DAT: nothing is saved, silently",
       close,
       {kNoScratch},
       std::nullopt,
       "",
       kEvents,
       Content::None,
       false},

      // Written where it stands, OPTIONS.DAT cannot promise the old content or the new: here the
      // record written over is the same as the old, so the uncut file reads as the old one.
      {"no scratch file: OPTIONS.DAT is written in place",
       close,
       {kNoScratch},
       std::nullopt,
       "",
       kEvents,
       Content::New},
      {"in place, the open fails",
       close,
       {kNoScratch, {Call::Open, 1, EACCES, "/OPTIONS.DAT"}},
       close,
       "Runtime error 5 at 0003:0001.",
       kEvents,
       Content::Old},
      {"in place, the write fails",
       close,
       {kNoScratch, {Call::Write, 1, ENOSPC, "OPTIONS.DAT"}},
       close,
       "Runtime error 101 at 0003:0005.",
       kEvents,
       Content::Old},
      {"in place, the cut to one record fails",
       close,
       {kNoScratch, {Call::Ftruncate, 1, EIO, "OPTIONS.DAT"}},
       close,
       "Runtime error 101 at 0003:0009.",
       kEvents,
       Content::Old},
      {"in place, the flush fails",
       close,
       {kNoScratch, {Call::Fsync, 1, EIO, "OPTIONS.DAT"}},
       close,
       "Runtime error 101 at 0003:0006.",
       kEvents,
       Content::New},
      {"in place, the close fails",
       close,
       {kNoScratch, {Call::Close, 1, EIO, "OPTIONS.DAT"}},
       close,
       "Runtime error 101 at 0003:0003.",
       kEvents,
       Content::New},
  };
}

class FileFailureTest : public WindowTest {
 protected:
  void Prepare(const Case& c) {
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
      std::filesystem::remove_all(entry.path());
    }
    std::string events;
    char name[16];
    for (int i = 1; i <= kEvents; ++i) {
      std::snprintf(name, sizeof name, "Gast %04d", i);
      events += EventLine(5, 15, "1970", "Geburtstag", name);
    }
    WriteFile("EREIGNIS.DAT", events);
    // Left by a run that announced more, so that the announcement is cut at its close.
    WriteFile("ANSAGE.TXT", std::string(64 * 1024, 'x'));
    if (c.storedOptions) {
      WriteFile("OPTIONS.DAT", kStoredOptions);
    }
    boxes.boxes.clear();
    exit.codes.clear();
    sound.clear();
  }

  void Install(const Case& c, When when) {
    if (c.when != when) {
      return;
    }
    for (const Rule& rule : c.rules) {
      rules_.push_back(std::make_unique<FailingCalls>(rule.call, rule.n, rule.err, rule.name));
    }
  }

  void Uninstall() {
    while (!rules_.empty()) {
      rules_.pop_back();  // in the reverse order of their installation
    }
  }

  int Melodies() const {
    return static_cast<int>(std::count(sound.begin(), sound.end(), "play 4"));
  }

  std::vector<std::unique_ptr<FailingCalls>> rules_;
};

TEST_F(FileFailureTest, EachFailingCallStopsAtItsPlaceAndOptionsHoldTheOldOrTheNew) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    Prepare(c);
    std::optional<When> stopped;
    std::unique_ptr<TReminderWindow> window;
    Install(c, When::StartUp);
    try {
      window = Make();
      Install(c, When::Close);
      window->Done();
    } catch (const ExitCalled&) {
      stopped = window ? When::Close : When::StartUp;
    }
    Uninstall();
    window.reset();

    EXPECT_EQ(stopped, c.stop);
    if (c.stop) {
      ASSERT_FALSE(boxes.boxes.empty());
      EXPECT_EQ(boxes.boxes.back(), ScriptedBoxes::Fatal(c.text));
      ASSERT_EQ(exit.codes.size(), 1u);
      EXPECT_EQ(exit.codes[0], std::stoi(std::string(c.text).substr(14)));
    } else {
      EXPECT_TRUE(exit.codes.empty());
    }
    EXPECT_EQ(Melodies(), c.melodies);
    switch (c.options) {
      case Content::Old:
        EXPECT_EQ(ReadFile("OPTIONS.DAT"), kStoredOptions);
        break;
      case Content::New:
        EXPECT_EQ(ReadFile("OPTIONS.DAT"), kSavedOptions);
        break;
      case Content::None:
        EXPECT_FALSE(Exists("OPTIONS.DAT"));
        break;
    }
    // No scratch file is left behind.
    std::vector<std::string> expected = {"ANSAGE.TXT", "EREIGNIS.DAT"};
    if (c.options != Content::None) {
      expected.push_back("OPTIONS.DAT");
    }
    EXPECT_EQ(dir.Entries(), expected);
  }
}

// Where no stop comes, the announcement is whole and cut to its length.
TEST_F(FileFailureTest, TheAnnouncementIsCutToItsOwnLength) {
  Prepare(Case{});
  auto window = Make();
  const std::string announcement = ReadFile("ANSAGE.TXT");
  EXPECT_EQ(announcement.size(), 81u + 42u * kEvents);
  EXPECT_EQ(announcement.substr(announcement.size() - 42),
            "Gast 1000 hat heute 54sten Geburtstag.\r\n\r\n");
  window->Done();
  EXPECT_EQ(ReadFile("OPTIONS.DAT"), kSavedOptions);
}

}  // namespace
}  // namespace jb::test
