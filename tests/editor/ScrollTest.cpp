// Scrolling: the record shown at each thumb position, edits moved into the change table, and the
// failed check that keeps the user's text.

#include <gtest/gtest.h>

#include "tests/editor/EditorHarness.h"
#include "tests/fakes/FailingCalls.h"

namespace jb::test {
namespace {

std::string NameOf(int i) {
  std::string name = "Name" + std::to_string(i);
  name.resize(36, ' ');
  return name;
}

class ScrollTest : public EditorTest {
 protected:
  void OpenNumbered(EditorMode mode, int count) {
    file = Joined(NumberedLines(count));
    Open(mode, file);
  }
  void ExpectDateBoxes(std::size_t count) {
    ASSERT_EQ(boxes.boxes.size(), count);
    ASSERT_EQ(boxes.beeps.size(), count);
    EXPECT_EQ(boxes.boxes,
              std::vector<ScriptedBoxes::Box>(count, {BoxOwner::Focus, "Bitte Eingabe korrigieren",
                                                      "Fehler im Datum", BoxButtons::YesNo}));
    for (BeepKind beep : boxes.beeps) {
      EXPECT_EQ(beep, BeepKind::Exclamation);
    }
  }
  std::string file;
};

TEST_F(ScrollTest, EachStepShowsTheRecordAtTheThumbWithoutAddingChanges) {
  OpenNumbered(EditorMode::Change, 25);
  struct Step {
    ScrollAction action;
    std::int32_t position;
    std::int32_t shown;
  };
  const Step steps[] = {
      {ScrollAction::LineDown, 0, 2},  {ScrollAction::PageDown, 0, 12},
      {ScrollAction::PageDown, 0, 22}, {ScrollAction::PageDown, 0, 25},
      {ScrollAction::LineDown, 0, 25}, {ScrollAction::PageUp, 0, 15},
      {ScrollAction::LineUp, 0, 14},   {ScrollAction::Top, 0, 1},
      {ScrollAction::LineUp, 0, 1},    {ScrollAction::Bottom, 0, 25},
      {ScrollAction::Thumb, 7, 7},     {ScrollAction::Thumb, 0, 1},
      {ScrollAction::Thumb, 99, 25},
  };
  for (const Step& step : steps) {
    const EditorUpdate update = editor->ScrollMoved(step.action, step.position);
    EXPECT_TRUE(update.fieldsShown);
    EXPECT_FALSE(update.checkFailed);
    EXPECT_FALSE(update.closed);
    EXPECT_EQ(editor->ScrollPosition(), step.shown);
    EXPECT_EQ(editor->CurrentIndex(), step.shown);
    EXPECT_EQ(Name(), NameOf(step.shown));
  }
  EXPECT_EQ(editor->ChangeCount(), 0);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(Dat(), file);
}

TEST_F(ScrollTest, EditScrolledAwayAndBackIsShownAsChecked) {
  OpenNumbered(EditorMode::Change, 5);
  Type(" 6.11.50", "Omi");
  EXPECT_TRUE(editor->IsModified(EditorField::Date));
  EXPECT_TRUE(Down().fieldsShown);
  EXPECT_EQ(editor->ChangeCount(), 1);
  EXPECT_EQ(editor->Change(1).Key, 1);
  EXPECT_EQ(Name(), NameOf(2));
  EXPECT_FALSE(editor->IsModified(EditorField::Date));
  Up();
  EXPECT_EQ(Date(), "06.11.1950");
  EXPECT_EQ(Name(), "Omi" + std::string(33, ' '));
  EXPECT_EQ(Event(), "Geburtstag" + std::string(22, ' '));
  EXPECT_EQ(editor->ChangeCount(), 1);  // showing it again adds nothing
  EXPECT_EQ(Dat(), file);               // nothing is written while scrolling
}

TEST_F(ScrollTest, NewestEntryOfARecordWins) {
  OpenNumbered(EditorMode::Change, 5);
  EditTwice(3);
  EXPECT_EQ(editor->ChangeCount(), 2);
  To(3);
  EXPECT_EQ(Name(), "Zweite Fassung" + std::string(22, ' '));
}

TEST_F(ScrollTest, UnchangedStepAtAnEndStillMovesAnEditIntoTheTable) {
  OpenNumbered(EditorMode::Change, 3);
  Type(nullptr, "Omi");
  Up();  // the thumb stays at 1
  EXPECT_EQ(editor->ChangeCount(), 1);
  EXPECT_EQ(Name(), "Omi" + std::string(33, ' '));
  EXPECT_FALSE(editor->IsModified(EditorField::Name));
}

// A failed check keeps the text and its modified state, and returns the thumb; the next step
// checks again, and a corrected text goes through.
TEST_F(ScrollTest, FailedCheckKeepsTheUsersTextAndChecksAgain) {
  OpenNumbered(EditorMode::Change, 5);
  To(2);
  Type("32.1.1990", "Neuer Name");
  const EditorUpdate failed = To(5);
  EXPECT_TRUE(failed.checkFailed);
  EXPECT_FALSE(failed.fieldsShown);
  ExpectDateBoxes(1);
  EXPECT_EQ(editor->ScrollPosition(), 2);
  EXPECT_EQ(editor->CurrentIndex(), 2);
  EXPECT_EQ(Date(), "32.1.1990");
  EXPECT_EQ(Name(), "Neuer Name");
  EXPECT_TRUE(editor->IsModified(EditorField::Date));
  EXPECT_EQ(editor->ChangeCount(), 0);

  EXPECT_TRUE(Down().checkFailed);
  ExpectDateBoxes(2);
  EXPECT_EQ(editor->ScrollPosition(), 2);

  Type("31.1.1990");
  EXPECT_TRUE(Down().fieldsShown);
  EXPECT_EQ(editor->ChangeCount(), 1);
  EXPECT_EQ(editor->CurrentIndex(), 3);
  Up();
  EXPECT_EQ(Date(), "31.01.1990");
  EXPECT_EQ(Name(), "Neuer Name" + std::string(26, ' '));
  ExpectDateBoxes(2);
}

TEST_F(ScrollTest, NewModeNumbersTheNewEventsAndOffersAnEmptyFormAfterThem) {
  OpenNumbered(EditorMode::New, 5);
  Type("1.1.1990", "Anna", "Geburtstag");
  Down();
  EXPECT_EQ(editor->CurrentIndex(), 2);
  EXPECT_EQ(Date(), "");
  Type("2.2.1990", "Bert", "Geburtstag");
  Down();
  Type("3.3.1990", "Cleo", "Geburtstag");
  Down();
  EXPECT_EQ(editor->ChangeCount(), 3);
  EXPECT_EQ(editor->CurrentIndex(), 4);
  EXPECT_EQ(Name(), "");

  To(1);
  EXPECT_EQ(Name(), "Anna" + std::string(32, ' '));
  // A number without a pending new event leads to the empty form after the last one.
  To(5);
  EXPECT_EQ(editor->CurrentIndex(), 4);
  EXPECT_EQ(editor->ScrollPosition(), 4);
  EXPECT_EQ(Date(), "");
  EXPECT_EQ(Dat(), file);
}

TEST_F(ScrollTest, NewModeWithOneRecordCannotReachAnEmptyFormAgain) {
  OpenNumbered(EditorMode::New, 1);
  Type("1.1.1990", "Anna", "Geburtstag");
  Down();
  EXPECT_EQ(editor->ChangeCount(), 1);
  EXPECT_EQ(editor->ScrollPosition(), 1);
  EXPECT_EQ(Name(), "Anna" + std::string(32, ' '));
}

// In ModeNew a form whose fields were touched and cleared (or hold only blanks) is no entry: it
// is neither checked nor added, so it never blocks scrolling.
TEST_F(ScrollTest, NewModeClearedFormIsNoEntry) {
  OpenNumbered(EditorMode::New, 5);
  Type("1", "x");
  Type("", "  ", " ");
  EXPECT_TRUE(Down().fieldsShown);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(editor->ChangeCount(), 0);
  EXPECT_EQ(editor->CurrentIndex(), 1);

  // A name alone is an entry, and its empty date fails.
  Type(nullptr, "Anna");
  EXPECT_TRUE(Down().checkFailed);
  ExpectDateBoxes(1);
}

TEST_F(ScrollTest, DeleteModeScrollsTheFileAndNeverChecks) {
  OpenNumbered(EditorMode::Delete, 5);
  Type("kaputt");
  Down();
  Down();
  EXPECT_EQ(Name(), NameOf(3));
  EXPECT_EQ(editor->ChangeCount(), 0);
  EXPECT_TRUE(boxes.boxes.empty());
}

// A record with a pending change is shown from the table: the file is not read for it.
TEST_F(ScrollTest, PendingRecordIsShownWithoutReadingTheFile) {
  OpenNumbered(EditorMode::Change, 5);
  To(4);
  Type(nullptr, "Vierter");
  Down();
  FailingCalls reads(sys::Call::Read, 0, EIO, "EREIGNIS.DAT");
  EXPECT_TRUE(To(4).fieldsShown);
  EXPECT_EQ(Name(), "Vierter" + std::string(29, ' '));
  EXPECT_EQ(reads.Seen(), 0);
}

}  // namespace
}  // namespace jb::test
