// The commit of each mode, the delete question, the failed check on commit, the automatic commit
// of a full change table, and the wait cursor on every way out.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/editor/EditorHarness.h"

namespace jb::test {
namespace {

// EventLine takes the month before the day, and the commit sorts by them. Each constant is named
// after its month, so the expected order of a result can be read from the names.
const std::string kMar = EventLine("03", "07", "0000", "Hochzeitstag", "Oma und Opa");
const std::string kJan = EventLine("01", "02", "1950", "Geburtstag", "Anna");
const std::string kNov = EventLine("11", "06", "1950", "Geburtstag", "Oma");
const std::string kJan2 = EventLine("01", "02", "1980", "Namenstag", "Bert");

class CommitTest : public EditorTest {
 protected:
  void SetUp() override {
    // The cursor never stands over a box.
    boxes.onShow = [this](const ScriptedBoxes::Box&) { depthAtBoxes.push_back(wait.depth); };
  }
  // Requires that the wait cursor was started at least once, that every start was matched by an
  // end, and that it was down at each box recorded by the hook. With no box shown, the loop has
  // nothing to check.
  void ExpectCursorEnded() {
    EXPECT_GE(wait.begun, 1);
    EXPECT_EQ(wait.depth, 0);
    for (int depth : depthAtBoxes) {
      EXPECT_EQ(depth, 0);
    }
  }
  // One entry per box shown: the nesting depth of the wait cursor at that moment.
  std::vector<int> depthAtBoxes;
};

TEST_F(CommitTest, UntouchedChangeCommitRewritesTheSameRecordsSorted) {
  Open(EditorMode::Change, kNov + kJan + kMar + kJan2);
  const EditorUpdate update = editor->CommitChanges();
  EXPECT_TRUE(update.closed);
  EXPECT_TRUE(editor->Closed());
  EXPECT_TRUE(editor->FileRewritten());
  EXPECT_EQ(Dat(), kJan + kJan2 + kMar + kNov);  // equal keys keep their order
  // The temporary file is still there after the commit, with the same bytes as the new
  // EREIGNIS.DAT.
  EXPECT_EQ(Tmp(), Dat());
  EXPECT_TRUE(boxes.boxes.empty());
  ExpectCursorEnded();
}

// Record 3 leaves more than one version in the table and record 1 has an edit still in the form.
// Both must reach the file exactly once, the second without any scroll step to store it. With its
// new December date, record 1 moves from the front of the file to its end.
TEST_F(CommitTest, ChangeModeWritesTheNewestVersionOfEachEditedRecordOnce) {
  Open(EditorMode::Change, kJan + kJan2 + kMar + kNov);
  EditTwice(3);
  To(1);
  Type("24.12.1950");  // edited and committed without scrolling
  editor->CommitChanges();
  EXPECT_EQ(Dat(), kJan2 + EventLine("03", "07", "0000", "Hochzeitstag", "Zweite Fassung") + kNov +
                       EventLine("12", "24", "1950", "Geburtstag", "Anna"));
}

// The numbers of new events follow the scroll position, and the three records in the file give
// three positions. Going back to 1 shows the first event again, so typing only a date keeps its
// name and occasion. Event 1 then has two versions, and only the one dated 4 April is appended,
// next to events 2 and 3.
TEST_F(CommitTest, NewModeAppendsEachNewEventOnceInItsNewestVersion) {
  Open(EditorMode::New, kNov + kMar + kJan);
  Type("5.5.1990", "Anna", "Namenstag");
  Down();
  Type("6.6.1991", "Bert", "Geburtstag");
  Down();
  Type("7.7.1992", "Cleo", "Geburtstag");
  Down();
  To(1);
  Type("4.4.1990");  // the first one corrected
  Down();
  editor->CommitChanges();
  EXPECT_EQ(Dat(), kJan + kMar + EventLine("04", "04", "1990", "Namenstag", "Anna") +
                       EventLine("06", "06", "1991", "Geburtstag", "Bert") +
                       EventLine("07", "07", "1992", "Geburtstag", "Cleo") + kNov);
  ExpectCursorEnded();
}

TEST_F(CommitTest, NewModeWithOneRecordAddsWhatWasEntered) {
  Open(EditorMode::New, kNov);
  Type("5.5.1990", "Anna", "Namenstag");
  Down();
  // A nullptr leaves that field as it is, whereas an empty string clears it. The date and occasion
  // typed before therefore survive into the expected record, which replaces the first version
  // instead of joining it.
  Type(nullptr, "Anna Maria");
  editor->CommitChanges();
  EXPECT_EQ(Dat(), EventLine("05", "05", "1990", "Namenstag", "Anna Maria") + kNov);
}

TEST_F(CommitTest, NewModeClearedFormNeverBlocksTheCommit) {
  Open(EditorMode::New, kNov + kJan);
  // The unfinished date would fail a check if it were still there at the commit. After both fields
  // are emptied, the form counts as no event: no box appears, nothing is appended, and the file is
  // merely sorted.
  Type("1.", "A");
  Type("", "");
  EXPECT_TRUE(editor->CommitChanges().closed);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(Dat(), kJan + kNov);
}

struct DeleteCase {
  BoxAnswer answer;
  bool deleted;
};

// Inherits the box hook of CommitTest, so the delete question is also checked for a wait cursor
// standing over it.
class DeleteTest : public CommitTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteTest, QuestionDecidesAboutTheShownRecord) {
  Open(EditorMode::Delete, kNov + kMar + kJan + kJan2);
  // Position 2 shows kMar, the record the question is about. The number refers to the unsorted
  // file, where kMar is second.
  To(2);
  boxes.answers = {GetParam().answer};
  EXPECT_TRUE(editor->CommitChanges().closed);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0],
            (ScriptedBoxes::Box{BoxOwner::Focus, "Wirklich l\xF6schen ?",
                                "Satz soll gel\xF6scht werden", BoxButtons::YesNo}));
  EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Question});
  // The answer No still commits: the dialog closes and the file is rewritten in sorted order, just
  // with all four records.
  EXPECT_EQ(Dat(), GetParam().deleted ? kJan + kJan2 + kNov : kJan + kJan2 + kMar + kNov);
  EXPECT_EQ(Tmp(), Dat());
  ExpectCursorEnded();
}

INSTANTIATE_TEST_SUITE_P(Answers, DeleteTest,
                         ::testing::Values(DeleteCase{BoxAnswer::Yes, true},
                                           DeleteCase{BoxAnswer::No, false}));

TEST_F(CommitTest, FailedCheckOnCommitWritesNothingAndKeepsTheDialog) {
  Open(EditorMode::Change, kNov + kJan);
  // Five digits in the year make the date fail its check.
  Type("6.11.19500");
  const EditorUpdate update = editor->CommitChanges();
  EXPECT_TRUE(update.checkFailed);
  EXPECT_FALSE(update.closed);
  EXPECT_FALSE(editor->Closed());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0], (ScriptedBoxes::Box{BoxOwner::Focus, "Bitte Eingabe korrigieren",
                                                "Fehler", BoxButtons::YesNo}));
  EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
  EXPECT_EQ(Dat(), kNov + kJan);
  // No temporary file exists, so the check ran before any writing began.
  EXPECT_FALSE(std::filesystem::exists(dir.File("EREIGNIS.TMP")));
  EXPECT_EQ(Date(), "6.11.19500");
  EXPECT_TRUE(editor->IsModified(EditorField::Date));
  ExpectCursorEnded();

  // The same editor must still be usable after the refusal. The corrected date and new name
  // replace kNov, and the occasion stays because it is not typed again.
  Type("6.11.1950", "Opa");
  EXPECT_TRUE(editor->CommitChanges().closed);
  EXPECT_EQ(Dat(), kJan + EventLine("11", "06", "1950", "Geburtstag", "Opa"));
}

TEST_F(CommitTest, HundredthEntryCommitsAtOnceAndClosesTheEditor) {
  const std::vector<std::string> lines = NumberedLines(150);
  Open(EditorMode::Change, Joined(lines));
  // Each round edits record i and steps on, which stores one entry. The table has room through the
  // 99th, so no step may close the editor, and the file must still be untouched after the loop.
  for (int i = 1; i <= 99; ++i) {
    Type(nullptr, ("Neu" + std::to_string(i)).c_str());
    const EditorUpdate update = Down();
    ASSERT_TRUE(update.fieldsShown);
    ASSERT_FALSE(update.closed);
  }
  EXPECT_EQ(Dat(), Joined(lines));
  Type(nullptr, "Neu100");
  const EditorUpdate update = Down();
  EXPECT_TRUE(update.closed);
  EXPECT_FALSE(update.fieldsShown);  // the step that filled the table does nothing further
  EXPECT_TRUE(editor->Closed());
  // The commit emptied the table, and the position stayed at 100 because the step to record 101
  // was not carried out.
  EXPECT_EQ(editor->ChangeCount(), 0);
  EXPECT_EQ(editor->CurrentIndex(), 100);

  std::vector<std::string> expected = lines;
  for (int i = 1; i <= 100; ++i) {
    // Record i stands at index i - 1. Its name field starts at byte 44 and is padded with blanks
    // to 36, so 44 + 36 + 2 for the line end gives back a record of 82 bytes.
    std::string& line = expected[static_cast<std::size_t>(i - 1)];
    std::string name = "Neu" + std::to_string(i);
    name.resize(36, ' ');
    line = line.substr(0, 44) + name + "\r\n";
  }
  EXPECT_EQ(Dat(), Joined(expected));  // NumberedLines is already in date order
  ExpectCursorEnded();

  // Closed: nothing more happens.
  Type(nullptr, "Zu spaet");
  // A closed editor goes on reporting closed for both calls, and the late edit does not reach the
  // file.
  EXPECT_TRUE(Down().closed);
  EXPECT_TRUE(editor->CommitChanges().closed);
  EXPECT_EQ(Dat(), Joined(expected));
}

// The commit itself stores the pending edit, and that entry is the one that fills the table. The
// full table must not start a commit of its own on top of the one under way: applying the same
// entries twice in this mode would append the event twice.
TEST_F(CommitTest, CommitButtonWithTheHundredthEntryCommitsOnce) {
  Open(EditorMode::New, kNov);
  for (int i = 1; i <= 99; ++i) {
    Type("1.1.1990", ("Neu" + std::to_string(i)).c_str(), "Geburtstag");
    // With one record in the file the thumb stays at 1: each entry is a new version of event 1.
    ASSERT_FALSE(Down().closed);
  }
  Type(nullptr, "Neu100");
  EXPECT_TRUE(editor->CommitChanges().closed);
  EXPECT_EQ(Dat(), EventLine("01", "01", "1990", "Geburtstag", "Neu100") + kNov);
  ExpectCursorEnded();
}

}  // namespace
}  // namespace jb::test
