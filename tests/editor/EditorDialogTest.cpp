// The dialogs EDITORNEW, EDITORCHANGE, EDITORDELETE and SEARCH as the user meets them: real
// widgets on the offscreen platform over a real editor and a real EREIGNIS.DAT, driven by key
// presses and mouse clicks. Each case ends with the bytes of EREIGNIS.DAT.

#include "editor/dialogs/EventEditorDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "editor/dialogs/SearchDialog.h"
#include "tests/editor/EditorHarness.h"
#include "tests/fakes/DialogChecks.h"
#include "tests/fakes/FailingCalls.h"
#include "tests/fakes/ModalScript.h"
#include "tests/fakes/TypeKeys.h"

namespace jb::test {
namespace {

// ---------------------------------------------------------------------------------------------
// Input as the user makes it.

QRect Part(QScrollBar* bar, QStyle::SubControl part) {
  // Fills the style option by hand, since the scroll bar's own method for it is protected. The
  // rectangle is in the bar's coordinates and reflects its present value, so the slider's
  // rectangle is out of date once the thumb has moved.
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.subControls = QStyle::SC_All;
  option.orientation = bar->orientation();
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.singleStep = bar->singleStep();
  option.pageStep = bar->pageStep();
  option.upsideDown = bar->invertedAppearance();
  return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

// The buttons argument is the state after the event: the left button for a press or a move, none
// for a release. A move names no button as its cause, so that argument is derived from the type.
// The event is delivered synchronously, so everything it triggers, boxes included, has finished
// when this returns.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void ClickPart(QScrollBar* bar, QStyle::SubControl part) {
  const QPoint at = Part(bar, part).center();
  SendMouse(bar, QEvent::MouseButtonPress, at, Qt::LeftButton);
  SendMouse(bar, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Answers the SEARCH dialog each time it opens as the active modal window, with the next step.
ModalScript<QDialog> SearchScript(std::vector<ModalScript<QDialog>::Step> steps) {
  // Only a dialog with this object name takes a step, so another modal window cannot use up an
  // answer meant for SEARCH.
  return ModalScript<QDialog>(std::move(steps), {.accepts = [](const QDialog& dialog) {
                                return dialog.objectName() == QLatin1String("SearchDialog");
                              }});
}

// ---------------------------------------------------------------------------------------------

QString Latin(const std::string& bytes) {
  // Latin-1 and Windows-1252 differ only in the bytes 0x80 to 0x9F, and the texts passed here have
  // none of those. Passing the size keeps the conversion from stopping at a NUL byte.
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Three events, not in date order.
const std::string kMax = EventLine("11", "06", "1950", "Geburtstag", "Max");
const std::string kAnna = EventLine("05", "16", "0000", "Hochzeitstag", "Anna");
const std::string kOtto = EventLine("02", "12", "1980", "Namenstag", "Otto");

class EditorDialogTest : public EditorTest {
 protected:
  ~EditorDialogTest() override {
    dialog.reset();  // before the editor it shows
  }

  // Writes EREIGNIS.DAT, loads it in an editor of mode and shows the mode's dialog.
  void Show(EditorMode mode, const std::string& file) {
    // Creates the editor first, because the dialog is built over it. A test that calls this
    // repeatedly resets the dialog before the next call.
    Open(mode, file);
    dialog = MakeEventEditorDialog(nullptr, *editor, boxes, exit);
    // ASSERT leaves only this helper, not the test that called it, but it does keep the lines
    // below from using a null dialog.
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    // Makes the dialog the active window, so that setting the focus and pressing keys work as they
    // would for a user.
    QApplication::setActiveWindow(dialog.get());
  }

  template <typename T>
  T* Child(const char* name) const {
    // The qualification is needed: inside the class, the plain name would find this member
    // template instead of the free function.
    return test::Child<T>(*dialog, name);
  }
  QLineEdit* DateEdit() const { return Child<QLineEdit>("dateEdit"); }
  QLineEdit* NameEdit() const { return Child<QLineEdit>("nameEdit"); }
  QLineEdit* EventEdit() const { return Child<QLineEdit>("eventEdit"); }
  QScrollBar* Bar() const { return Child<QScrollBar>("recordScrollBar"); }
  QPushButton* Button(const char* name) const { return Child<QPushButton>(name); }

  // What the three fields show.
  std::vector<QString> Shown() const {
    return {DateEdit()->text(), NameEdit()->text(), EventEdit()->text()};
  }
  // Gives the texts as the fields show a stored record: the name filled with blanks to 36
  // characters and the occasion to 32. The date is taken as is, so a record with the year 0000 has
  // to be written with four blanks, as in "16.05.    ".
  static std::vector<QString> Fields(const std::string& date, const std::string& name,
                                     const std::string& event) {
    return {Latin(date), Latin(Padded(name, 36)), Latin(Padded(event, 32))};
  }
  void ExpectClosedByTheCommit() const {
    EXPECT_FALSE(dialog->isVisible());
    // A commit ends the dialog with result 0, while cancelling gives 2, so the two ways out can be
    // told apart.
    EXPECT_EQ(dialog->result(), 0);
    EXPECT_EQ(wait.depth, 0) << "the wait cursor outlives the commit";
    EXPECT_GE(wait.begun, 1) << "no wait cursor during the commit";
  }
  // Every box records whether the wait cursor stood over it.
  void WatchTheCursorAtBoxes() {
    // The hook belongs to the boxes object, so it must be installed again whenever a test assigns
    // a new ScriptedBoxes.
    boxes.onShow = [this](const ScriptedBoxes::Box&) { cursorAtBoxes.push_back(wait.depth); };
  }

  ThrowingExit exit;
  std::unique_ptr<QDialog> dialog;
  std::vector<int> cursorAtBoxes;
};

// ---------------------------------------------------------------------------------------------
// Change: typed edits collect while the user steps through the records, and "Sichern" writes them.

TEST_F(EditorDialogTest, ChangeTypeStepWithTheScrollBarAndPageDownThenSave) {
  // The records are numbered in file order, which is not date order, so sorting shows up only in
  // the bytes after the save. Along the way each kind of step is used once: a page key in a field,
  // an arrow key on the bar and a click on its arrow.
  Show(EditorMode::Change, kMax + kAnna + kOtto);
  EXPECT_EQ(Shown(), Fields("06.11.1950", "Max", "Geburtstag"));
  EXPECT_EQ(Bar()->minimum(), 1);
  EXPECT_EQ(Bar()->maximum(), 3);
  EXPECT_EQ(Bar()->value(), 1);

  // Record 1 gets a new name; Page Down in that field moves the edit into the table.
  Retype(NameEdit(), QStringLiteral("Moritz"));
  QTest::keyClick(NameEdit(), Qt::Key_PageDown);
  EXPECT_EQ(Bar()->value(), 2);
  EXPECT_EQ(Shown(), Fields("16.05.    ", "Anna", "Hochzeitstag"));

  // The scroll bar's own keys, with the focus on it.
  Bar()->setFocus();
  QTest::keyClick(Bar(), Qt::Key_Down);
  EXPECT_EQ(Bar()->value(), 3);
  EXPECT_EQ(Shown(), Fields("12.02.1980", "Otto", "Namenstag"));

  // Record 3 gets another date; the arrow above the thumb steps back to record 2.
  Retype(DateEdit(), QStringLiteral("3.4.1981"));
  // The step back has to store the edit of record 3 first. The form then shows record 2 with no
  // trace of the typed date.
  ClickPart(Bar(), QStyle::SC_ScrollBarSubLine);
  EXPECT_EQ(Bar()->value(), 2);
  EXPECT_EQ(Shown(), Fields("16.05.    ", "Anna", "Hochzeitstag"));
  // And Page Up in the event field back to record 1, in its edited version.
  QTest::keyClick(EventEdit(), Qt::Key_PageUp);
  EXPECT_EQ(Bar()->value(), 1);
  EXPECT_EQ(Shown(), Fields("06.11.1950", "Moritz", "Geburtstag"));
  EXPECT_TRUE(boxes.boxes.empty());

  Button("commitButton")->click();
  ExpectClosedByTheCommit();
  // Typed as day.month.year, "3.4.1981" is stored as month 04, day 03 with leading zeros. That
  // puts Otto in April, ahead of Anna in May and Moritz in November.
  EXPECT_EQ(Dat(), EventLine("04", "03", "1981", "Namenstag", "Otto") + kAnna +
                       EventLine("11", "06", "1950", "Geburtstag", "Moritz"));
}

TEST_F(EditorDialogTest, PageUpAndPageDownStepOneRecordInEveryField) {
  // Read-only fields must pass the page keys on just as editable ones do, so the same steps run in
  // both modes.
  for (const EditorMode mode : {EditorMode::Change, EditorMode::Delete}) {
    Show(mode, kMax + kAnna + kOtto);
    for (const char* name : {"dateEdit", "nameEdit", "eventEdit"}) {
      SCOPED_TRACE(name);
      QLineEdit* field = Child<QLineEdit>(name);
      QTest::keyClick(field, Qt::Key_PageDown);
      EXPECT_EQ(Bar()->value(), 2);
      EXPECT_EQ(Shown(), Fields("16.05.    ", "Anna", "Hochzeitstag"));
      QTest::keyClick(field, Qt::Key_PageUp);
      EXPECT_EQ(Bar()->value(), 1);
      EXPECT_EQ(Shown(), Fields("06.11.1950", "Max", "Geburtstag"));
    }
    // The scroll bar's page keys step ten, its Home and End go to the ends.
    Bar()->setFocus();
    QTest::keyClick(Bar(), Qt::Key_End);
    EXPECT_EQ(Shown(), Fields("12.02.1980", "Otto", "Namenstag"));
    QTest::keyClick(Bar(), Qt::Key_Home);
    EXPECT_EQ(Shown(), Fields("06.11.1950", "Max", "Geburtstag"));
    // Ten steps from record 1 would lead to 11, and the bar stops at its maximum of 3.
    QTest::keyClick(Bar(), Qt::Key_PageDown);
    EXPECT_EQ(Bar()->value(), 3);
    Child<QPushButton>("cancelButton")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), 2);
    // The next round opens another editor, so the dialog over the present one has to go first.
    dialog.reset();
  }
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(Dat(), kMax + kAnna + kOtto) << "stepping and cancelling write nothing";
}

TEST_F(EditorDialogTest, TheScrollRangeHoldsMoreThan32767Records) {
  // 40000 exceeds the largest signed 16-bit number, so a position squeezed into 16 bits anywhere
  // between the bar and the editor would show the wrong record.
  const std::string file = Joined(NumberedLines(40000));
  Show(EditorMode::Change, file);
  EXPECT_EQ(Bar()->maximum(), 40000);
  Bar()->setFocus();
  QTest::keyClick(Bar(), Qt::Key_End);
  EXPECT_EQ(Bar()->value(), 40000);
  EXPECT_EQ(Shown()[1], Latin(Padded("Name40000", 36)));
  // The page step is ten: 40000 - 10 = 39990. The name carries the record's number, which proves
  // that the form followed the bar.
  QTest::keyClick(Bar(), Qt::Key_PageUp);
  EXPECT_EQ(Bar()->value(), 39990);
  EXPECT_EQ(Shown()[1], Latin(Padded("Name39990", 36)));
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_EQ(Dat(), file);
}

// ---------------------------------------------------------------------------------------------
// New: each new event on an empty form; Enter in a field presses "Sichern".

TEST_F(EditorDialogTest, NewTwoEventsThenEnter) {
  Show(EditorMode::New, kMax + kAnna + kOtto);
  EXPECT_EQ(Shown(), (std::vector<QString>{QString(), QString(), QString()}));
  // The range comes from the three records in the file, even though the form starts out empty. The
  // bar can therefore step to a second new event.
  EXPECT_EQ(Bar()->maximum(), 3);

  TypeKeys(DateEdit(), QStringLiteral("24.12.1990"));
  TypeKeys(NameEdit(), QStringLiteral("Christkind"));
  TypeKeys(EventEdit(), QStringLiteral("Geburtstag"));
  // Page Down stores the first event under number 1 and gives an empty form for number 2.
  QTest::keyClick(EventEdit(), Qt::Key_PageDown);
  EXPECT_EQ(Bar()->value(), 2);
  EXPECT_EQ(Shown(), (std::vector<QString>{QString(), QString(), QString()}));

  // A date without a year is accepted and stored with the year 0000.
  TypeKeys(DateEdit(), QStringLiteral("1.1."));
  TypeKeys(NameEdit(), QStringLiteral("alle"));
  TypeKeys(EventEdit(), QStringLiteral("Neujahr"));
  // The second event is still only in the form. Enter activates the default button, and the commit
  // must pick the event up from there.
  QTest::keyClick(NameEdit(), Qt::Key_Return);
  ExpectClosedByTheCommit();
  EXPECT_EQ(Dat(), EventLine("01", "01", "0000", "Neujahr", "alle") + kOtto + kAnna + kMax +
                       EventLine("12", "24", "1990", "Geburtstag", "Christkind"));
}

// ---------------------------------------------------------------------------------------------
// Delete: the fields cannot be changed; "Löschen" asks about the record shown.

TEST_F(EditorDialogTest, DeleteAsksAboutTheRecordShownAndNoKeepsIt) {
  for (const BoxAnswer answer : {BoxAnswer::Yes, BoxAnswer::No}) {
    SCOPED_TRACE(answer == BoxAnswer::Yes ? "Ja" : "Nein");
    // Assigning in place gives each round clean records of boxes and cursor. It has to come before
    // the watch is installed, since the assignment also replaces the onShow hook.
    boxes = ScriptedBoxes();
    boxes.answers = {answer};
    wait = CountingWaitCursor();
    cursorAtBoxes.clear();
    WatchTheCursorAtBoxes();
    Show(EditorMode::Delete, kMax + kAnna + kOtto);

    // Neither typed letters nor Backspace may alter a read-only field.
    TypeKeys(NameEdit(), QStringLiteral("Moritz"));
    QTest::keyClick(NameEdit(), Qt::Key_Backspace);
    EXPECT_EQ(Shown(), Fields("06.11.1950", "Max", "Geburtstag")) << "read-only";
    // Moves from Max to Anna, so the question and the deletion must concern the record shown now,
    // not the one the dialog opened with.
    QTest::keyClick(DateEdit(), Qt::Key_PageDown);
    EXPECT_EQ(Shown(), Fields("16.05.    ", "Anna", "Hochzeitstag"));

    Button("commitButton")->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0],
              (ScriptedBoxes::Box{BoxOwner::Focus, "Wirklich l\xF6schen ?",
                                  "Satz soll gel\xF6scht werden", BoxButtons::YesNo}));
    EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Question});
    // Exactly one entry with the value 0: one box was shown, and the wait cursor was not up at
    // that moment.
    EXPECT_EQ(cursorAtBoxes, std::vector<int>{0}) << "the wait cursor stood over the question";
    ExpectClosedByTheCommit();
    EXPECT_EQ(Dat(), answer == BoxAnswer::Yes ? kOtto + kMax : kOtto + kAnna + kMax);
    dialog.reset();
  }
}

// ---------------------------------------------------------------------------------------------
// Search: SEARCH asks for the term; the same term again goes on, Escape keeps it, no wrap-around.

TEST_F(EditorDialogTest, SearchFindsMaxThenMaxThenNothingAndTheFoundRecordIsSaved) {
  // The file places Anna at 1, Max at 2, Otto at 3, Ute at 4 and max at 5. Each search begins
  // behind the record shown: from 1 it finds 2, from 2 it finds 5, and from 5 it finds nothing,
  // although record 2 would match again. The match ignores case, since the typed "max" finds
  // "Max".
  const std::string kLowerMax = EventLine("09", "30", "1999", "Jubil\xE4um", "max");
  const std::string file = kAnna + EventLine("03", "01", "1970", "Geburtstag", "Max") + kOtto +
                           EventLine("07", "07", "1977", "Namenstag", "Ute") + kLowerMax;
  Show(EditorMode::Change, file);
  // Collects the term offered by each opening of SEARCH. The steps hold a reference to it, so it
  // is declared before the script.
  std::vector<QString> offered;
  const ModalScript<QDialog> searches = SearchScript({
      [&offered](QDialog* search) {
        auto* field = search->findChild<QLineEdit*>(QStringLiteral("searchEdit"));
        offered.push_back(field->text());
        QTest::keyClicks(field, QStringLiteral("max"));
        QTest::keyClick(field, Qt::Key_Return);
      },
      [&offered](QDialog* search) {
        offered.push_back(search->findChild<QLineEdit*>()->text());
        // Escape does not call off the search. It goes on with the term offered, and that is how
        // record 5 is reached.
        QTest::keyClick(search, Qt::Key_Escape);  // keeps the term offered
      },
      [&offered](QDialog* search) {
        offered.push_back(search->findChild<QLineEdit*>()->text());
        search->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
      },
  });

  Button("searchButton")->click();
  EXPECT_EQ(Bar()->value(), 2);
  EXPECT_EQ(Shown(), Fields("01.03.1970", "Max", "Geburtstag"));

  Button("searchButton")->click();
  EXPECT_EQ(Bar()->value(), 5);
  EXPECT_EQ(Shown(), Fields("30.09.1999", "max", "Jubil\xE4um"));

  Button("searchButton")->click();
  // The first opening offers an empty field, and the later two offer the term typed in the first.
  EXPECT_EQ(offered,
            (std::vector<QString>{QString(), QStringLiteral("max"), QStringLiteral("max")}));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0],
            (ScriptedBoxes::Box{BoxOwner::Focus, "Nicht gefunden", "Suche", BoxButtons::YesNo}));
  EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
  EXPECT_EQ(Bar()->value(), 5) << "the record shown stays";

  // An edit made after the fruitless search must land in record 5, the one still shown. Record 2,
  // with the same name in other case, has to come out unchanged.
  Retype(NameEdit(), QStringLiteral("Maximilian"));
  Button("commitButton")->click();
  ExpectClosedByTheCommit();
  EXPECT_EQ(Dat(), kOtto + EventLine("03", "01", "1970", "Geburtstag", "Max") + kAnna +
                       EventLine("07", "07", "1977", "Namenstag", "Ute") +
                       EventLine("09", "30", "1999", "Jubil\xE4um", "Maximilian"));
}

TEST_F(EditorDialogTest, NewHasNoSearchButton) {
  Show(EditorMode::New, kMax);
  // Looks the button up directly, because here a null result is the expected one.
  EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("searchButton")), nullptr);
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_EQ(dialog->result(), 2);
  EXPECT_EQ(Dat(), kMax);
}

// ---------------------------------------------------------------------------------------------
// A failed date check while scrolling: one box for one user action, the user's text stays.

TEST_F(EditorDialogTest, AFailedCheckEndsTheDragAndTheHeldArrowWithOneBoxEach) {
  // Twenty records give the bar enough range for a drag to cross several of them, so a check
  // repeated on each move would show up as additional boxes.
  std::vector<std::string> lines = NumberedLines(20);
  Show(EditorMode::Change, Joined(lines));
  Retype(DateEdit(), QStringLiteral("32.1.1990"));

  // Dragging the thumb down: the first move checks, fails and ends the drag.
  QScrollBar* bar = Bar();
  const QRect groove = Part(bar, QStyle::SC_ScrollBarGroove);
  // The grab point is taken while the bar stands at 1. It can be used again for the second drag
  // because the failed attempts leave the bar at 1.
  const QPoint grab = Part(bar, QStyle::SC_ScrollBarSlider).center();
  SendMouse(bar, QEvent::MouseButtonPress, grab, Qt::LeftButton);
  EXPECT_TRUE(bar->isSliderDown());
  // Goes on moving after the failure, five steps of an eighth of the groove each. Since the first
  // move has ended the drag, the other four must not cause another check.
  for (int step = 1; step <= 5; ++step) {
    SendMouse(bar, QEvent::MouseMove, grab + QPoint(0, step * groove.height() / 8), Qt::LeftButton);
  }
  SendMouse(bar, QEvent::MouseButtonRelease, grab + QPoint(0, groove.height() / 2), Qt::NoButton);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  // While scrolling, the caption is "Fehler im Datum". The same message on a save has the caption
  // "Fehler".
  EXPECT_EQ(boxes.boxes[0], (ScriptedBoxes::Box{BoxOwner::Focus, "Bitte Eingabe korrigieren",
                                                "Fehler im Datum", BoxButtons::YesNo}));
  EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
  // The thumb counts as released although the mouse button was still down, and the bar is back at
  // the record whose date failed.
  EXPECT_FALSE(bar->isSliderDown());
  EXPECT_EQ(bar->value(), 1);
  EXPECT_EQ(DateEdit()->text(), QStringLiteral("32.1.1990")) << "the user's text stays";

  // Holding the arrow below the thumb: the first step checks and fails, and no repeat follows,
  // neither while the box waits (its event loop runs the arrow's timer) nor after it. A scroll bar
  // of no dialog, its arrow held from the same moment, shows when a repeat would have come: each
  // wait lasts until it has repeated twice.
  QScrollBar held(Qt::Vertical);
  // The range is far larger than the few repeats waited for, so the comparison bar cannot reach
  // its end and stop.
  held.setRange(0, 1000);
  held.resize(bar->size());
  const QPoint heldArrow = Part(&held, QStyle::SC_ScrollBarAddLine).center();
  // Waits until the comparison bar has moved two further steps and returns false if that takes
  // longer than ten seconds. Counting its repeats instead of sleeping for a fixed time keeps the
  // test independent of the style's repeat delays and of a slow machine.
  const auto twoRepeats = [&held] {
    const int from = held.value();
    return QTest::qWaitFor([&] { return held.value() >= from + 2; }, 10000);
  };
  bool repeatedDuringTheBox = false;
  // Runs inside the box, that is, while the press on the dialog's bar is still being handled.
  // Waiting there runs the event loop, so a repeat timer left active would fire.
  boxes.onShow = [&](const ScriptedBoxes::Box&) { repeatedDuringTheBox = twoRepeats(); };
  const QPoint arrow = Part(bar, QStyle::SC_ScrollBarAddLine).center();
  // Pressed before the dialog's bar, so its hold is already running when the box appears and the
  // wait in the hook can succeed.
  SendMouse(&held, QEvent::MouseButtonPress, heldArrow, Qt::LeftButton);
  SendMouse(bar, QEvent::MouseButtonPress, arrow, Qt::LeftButton);
  // The press returned only after the box was done, so the hook has served. Removing it also drops
  // its references to local variables of this test.
  boxes.onShow = nullptr;
  EXPECT_TRUE(repeatedDuringTheBox);
  // Waits once more with the arrow still pressed but the box gone, the second situation in which a
  // repeat could come.
  EXPECT_TRUE(twoRepeats());
  SendMouse(bar, QEvent::MouseButtonRelease, arrow, Qt::NoButton);
  SendMouse(&held, QEvent::MouseButtonRelease, heldArrow, Qt::NoButton);
  // One box from the drag and one from the held arrow. Any repeat would have checked the bad date
  // again and raised the number.
  EXPECT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(bar->value(), 1);

  // Corrected, the drag goes through with one check; the edit is one entry.
  Retype(DateEdit(), QStringLiteral("31.1.1990"));
  SendMouse(bar, QEvent::MouseButtonPress, grab, Qt::LeftButton);
  // Four eighths take the thumb half a groove down, well past the fifth of twenty records.
  for (int step = 1; step <= 4; ++step) {
    SendMouse(bar, QEvent::MouseMove, grab + QPoint(0, step * groove.height() / 8), Qt::LeftButton);
  }
  SendMouse(bar, QEvent::MouseButtonRelease, grab + QPoint(0, groove.height() / 2), Qt::NoButton);
  EXPECT_EQ(boxes.boxes.size(), 2u);
  EXPECT_GT(bar->value(), 5);
  // The drag passes several records but stores the edit of record 1 a single time, on leaving it.
  // The records passed on the way were not edited and add nothing.
  EXPECT_EQ(editor->ChangeCount(), 1);
  EXPECT_EQ(Shown()[1], Latin(Padded("Name" + std::to_string(bar->value()), 36)));

  Button("commitButton")->click();
  ExpectClosedByTheCommit();
  // 31 January sorts after the other nineteen days of January.
  EXPECT_EQ(Dat(), Joined(std::vector<std::string>(lines.begin() + 1, lines.end())) +
                       EventLine("01", "31", "1990", "Geburtstag", "Name1"));
}

TEST_F(EditorDialogTest, AFailedCheckOnSaveKeepsTheDialogAndWritesNothing) {
  WatchTheCursorAtBoxes();
  Show(EditorMode::Change, kMax + kAnna);
  // A blank inside the year makes the date fail its check.
  Retype(DateEdit(), QStringLiteral("6.11.19 5"));
  Button("commitButton")->click();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Fehler");
  EXPECT_EQ(cursorAtBoxes, std::vector<int>{0});
  EXPECT_EQ(wait.depth, 0);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(DateEdit()->text(), QStringLiteral("6.11.19 5"));
  EXPECT_EQ(Dat(), kMax + kAnna);
  // The check comes before any writing, so not even the temporary file has been created.
  EXPECT_FALSE(std::filesystem::exists(dir.File("EREIGNIS.TMP")));
}

// ---------------------------------------------------------------------------------------------
// Field contents: Windows-1252 both ways; what the code page cannot hold cannot be typed.

TEST_F(EditorDialogTest, ACharacterOutsideWindows1252CannotBeTyped) {
  // The literals are split behind \xDF because a hexadecimal escape takes in every hex digit that
  // follows, and the letter e would become part of it. The same holds for \xF3 before the letter d
  // further down.
  Show(EditorMode::Change, EventLine("12", "06", "1960",
                                     "Gr\xFC\xDF"
                                     "e",
                                     "M\xFCller"));
  EXPECT_EQ(Shown(), Fields("06.12.1960", "M\xFCller",
                            "Gr\xFC\xDF"
                            "e"));
  QLineEdit* name = NameEdit();
  // Three of the typed characters have no place in Windows-1252: U+0141, U+017A and the emoji,
  // which is a surrogate pair and must vanish as a whole. The accented o, the euro sign and the S
  // with caron do have one, so the field keeps those and everything in plain ASCII.
  Retype(name, QStringLiteral("\u0141\u00F3d\u017A \u20AC\U0001F600 \u0160ir"));
  EXPECT_EQ(name->text(), QStringLiteral("\u00F3d \u20AC \u0160ir"));
  // The editor receives single bytes: 0xF3 for the accented o, 0x80 for the euro sign and 0x8A for
  // the S with caron. The last two lie in the range where Windows-1252 differs from Latin-1, so a
  // Latin-1 conversion would fail here.
  EXPECT_EQ(editor->FieldText(EditorField::Name),
            "\xF3"
            "d \x80 \x8Air");
  for (QLineEdit* field : {DateEdit(), NameEdit(), EventEdit()}) {
    // The limit on typing is 99 characters in every field, more than the 36 and 32 characters a
    // record stores for name and occasion.
    EXPECT_EQ(field->maxLength(), 99);
  }
  Button("commitButton")->click();
  ExpectClosedByTheCommit();
  EXPECT_EQ(Dat(), EventLine("12", "06", "1960",
                             "Gr\xFC\xDF"
                             "e",
                             "\xF3"
                             "d \x80 \x8Air"));
}

TEST_F(EditorDialogTest, AFieldShowsTheBytesUpToTheFirstNul) {
  std::string line = EventLine("03", "03", "1933", "Fest", "Oma");
  line[44 + 3] = '\0';  // behind "Oma"
  // The name field starts at byte 44, so this x is its sixth character, behind the NUL. It must
  // not be shown, yet it must still be in the file after Escape.
  line[44 + 5] = 'x';
  Show(EditorMode::Change, line);
  EXPECT_EQ(NameEdit()->text(), QStringLiteral("Oma"));
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_EQ(Dat(), line);
}

// ---------------------------------------------------------------------------------------------
// An input/output error in a slot goes to the fatal stop there.

TEST_F(EditorDialogTest, AnIoErrorInASlotIsTheFatalStopThere) {
  enum class Failing { ScrollRead, CommitReplace };
  struct Case {
    const char* name;
    Failing failing;
    std::string expectedBox;
  };
  // Both cases end in a box and an exit whose code is the number in the box: 100 for the failed
  // read and 101 for the failed replace.
  for (const Case& c : {Case{"a record that can no longer be read while scrolling",
                             Failing::ScrollRead, "Runtime error 100 at 0002:0002."},
                        Case{"the replace of EREIGNIS.DAT in the commit", Failing::CommitReplace,
                             "Runtime error 101 at 0002:000A."}}) {
    SCOPED_TRACE(c.name);
    boxes = ScriptedBoxes();
    Show(EditorMode::Change, kMax + kAnna + kOtto);
    // Filled only in the commit case. It lives outside the try block so that it can be ended at a
    // chosen point after the exception.
    std::optional<FailingCalls> fault;
    // The notifications themselves, not the input that leads to them: the stop ends the program
    // in the slot, and in a test, where the exit throws, nothing of Qt's input handling lies
    // between the slot and the test.
    try {
      if (c.failing == Failing::ScrollRead) {
        // Cuts the file behind the editor's back to 122 bytes: record 1 whole and 40 bytes of
        // record 2. The editor still counts three records, so the step to the second one runs into
        // the short read.
        std::filesystem::resize_file(dir.File("EREIGNIS.DAT"), 82 + 40);
        Bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      } else {
        // Makes the rename of EREIGNIS.DAT fail with an input/output error. The commit gets as far
        // as replacing the file, and the old contents must survive.
        fault.emplace(sys::Call::Rename, 1, EIO, "EREIGNIS.DAT");
        emit Button("commitButton")->clicked();
      }
      // Reached only when the slot returned normally. The exit used here throws, so a proper stop
      // jumps over this line.
      ADD_FAILURE() << "no fatal stop";
    } catch (const ExitCalled& called) {
      EXPECT_EQ(called.code, c.failing == Failing::ScrollRead ? 100 : 101);
    }
    // Ends the injected fault before the file is read back and before the next case opens its own.
    fault.reset();
    ASSERT_FALSE(boxes.boxes.empty());
    // Compares the last box, so boxes shown earlier would not disturb the check.
    EXPECT_EQ(boxes.boxes.back(), ScriptedBoxes::Fatal(c.expectedBox));
    EXPECT_EQ(Dat(), c.failing == Failing::ScrollRead ? (kMax + kAnna + kOtto).substr(0, 122)
                                                      : kMax + kAnna + kOtto)
        << "EREIGNIS.DAT as it was";
    dialog.reset();
  }
}

// ---------------------------------------------------------------------------------------------
// The templates: caption, controls in their order with their texts, where they stand in dialog
// units, the tab order and the default button.

struct Control {
  const char* name;
  const char* kind;
  const char* text;  // Windows-1252; nullptr: not compared
  // Position and size in dialog units, which scale with the dialog's font. ExpectAtDialogUnits
  // compares them with the real widgets.
  QRect units;
};

struct TemplateCase {
  const char* name;
  // Decides which factory builds the dialog, and also whether the template's own font or the
  // default one is expected.
  std::optional<EditorMode> mode;  // none: SEARCH
  QString caption;
  QPoint origin;
  QSize units;
  std::vector<Control> controls;
  // Kept apart from the controls because the two orders differ: the scroll bar, for example, is
  // the sixth control but the fourth stop of the Tab key.
  std::vector<const char*> tabOrder;
  const char* defaultButton;
  // Applies to every line edit of the dialog and is true for EDITORDELETE alone.
  bool readOnly;
};
void PrintTo(const TemplateCase& c, std::ostream* os) {
  *os << c.name;
}

// The order of the list is part of what is tested. The three editor dialogs differ only in the
// text of the commit button and in the search button, which comes last where there is one.
std::vector<Control> EditorControls(const char* commit, bool search) {
  std::vector<Control> controls = {
      {"dateEdit", "QLineEdit", nullptr, {8, 29, 53, 12}},
      {"nameEdit", "QLineEdit", nullptr, {10, 73, 99, 12}},
      {"eventEdit", "QLineEdit", nullptr, {9, 115, 100, 12}},
      {"amText", "QLabel", "Am", {12, 9, 16, 8}},
      {"verbText", "QLabel", "hat/haben", {10, 52, 39, 8}},
      {"recordScrollBar", "QScrollBar", nullptr, {145, 5, 9, 124}},
      {"commitButton", "QPushButton", commit, {5, 134, 38, 14}},
      {"cancelButton", "QPushButton", "Abbrechen", {55, 135, 48, 14}},
      {"occasionText", "QLabel", "das Ereignis", {10, 97, 44, 8}},
  };
  if (search)
    controls.push_back({"searchButton", "QPushButton", "Suchen", {118, 136, 36, 14}});
  return controls;
}

// Only widgets that take the focus appear here, so the labels are left out. The search button
// again comes last.
std::vector<const char*> EditorTabs(bool search) {
  std::vector<const char*> order = {"dateEdit",        "nameEdit",     "eventEdit",
                                    "recordScrollBar", "commitButton", "cancelButton"};
  if (search)
    order.push_back("searchButton");
  return order;
}

const std::vector<TemplateCase>& TemplateCases() {
  // Built on the first call and then shared, so the list does not depend on the order in which
  // objects at namespace scope are initialized.
  static const std::vector<TemplateCase> cases = {
      {"EDITORNEW",
       EditorMode::New,
       QStringLiteral("Ereignisse"),
       {18, 18},
       {165, 154},
       EditorControls("Sichern", false),
       EditorTabs(false),
       "commitButton",
       false},
      {"EDITORCHANGE",
       EditorMode::Change,
       QStringLiteral("Ereignisse"),
       {18, 18},
       {165, 154},
       EditorControls("Sichern", true),
       EditorTabs(true),
       "commitButton",
       false},
      {"EDITORDELETE",
       EditorMode::Delete,
       QStringLiteral("Ereignisse"),
       {18, 18},
       {165, 154},
       EditorControls("L\xF6schen", true),
       EditorTabs(true),
       "commitButton",
       true},
      {"SEARCH",
       std::nullopt,
       QStringLiteral("Suchen"),
       {18, 34},
       {142, 63},
       {{"promptText", "QLabel", "Suchbegriff :", {44, 10, 53, 8}},
        {"searchEdit", "QLineEdit", nullptr, {16, 24, 110, 12}},
        {"okButton", "QPushButton", "OK", {59, 42, 24, 14}}},
       {"searchEdit", "okButton"},
       "okButton",
       false},
  };
  return cases;
}

class DialogTemplate : public EditorDialogTest, public ::testing::WithParamInterface<TemplateCase> {
 protected:
  // The dialog of the case, child of parent.
  void Make(QWidget* parent) {
    const TemplateCase& c = GetParam();
    // A case with a mode needs an editor over a file first. SEARCH needs neither and gets the term
    // to offer along with the place for its result.
    if (c.mode) {
      Open(*c.mode, kMax + kAnna);
      dialog = MakeEventEditorDialog(parent, *editor, boxes, exit);
    } else {
      dialog = MakeSearchDialog(parent, "Max", typed);
    }
    ASSERT_NE(dialog, nullptr);
  }
  // Result of the SEARCH dialog. It stays empty unless the dialog was ended with OK.
  std::optional<std::string> typed;
};

TEST_P(DialogTemplate, HasItsCaptionControlsTextsAndObjectNamesInOrder) {
  const TemplateCase& c = GetParam();
  Make(nullptr);
  EXPECT_EQ(dialog->windowTitle(), c.caption);
  EXPECT_TRUE(dialog->isModal());
  ExpectControlsInOrder(*dialog, c.controls);

  for (const Control& control : c.controls) {
    SCOPED_TRACE(control.name);
    QWidget* widget = Child<QWidget>(control.name);
    ASSERT_NE(widget, nullptr);
    // Compares the exact class name. A subclass without the Q_OBJECT macro still reports the name
    // of its Qt base and would pass, while one with the macro would not.
    EXPECT_STREQ(widget->metaObject()->className(), control.kind);
    // Stays empty for line edits and scroll bars. Their cases carry a nullptr as text, so the
    // comparison at the end skips them.
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      text = label->text();
      EXPECT_EQ(label->textFormat(), Qt::PlainText);
      EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      text = button->text();
      // Checked on each button, so the named one must be the default and the others must not be.
      EXPECT_EQ(button->isDefault(), std::string(control.name) == c.defaultButton);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      EXPECT_TRUE(edit->hasFrame());
      EXPECT_EQ(edit->maxLength(), 99);
      // Every field needs a validator, the search field included, because it is what keeps out
      // characters that the code page lacks.
      EXPECT_NE(edit->validator(), nullptr);
      EXPECT_EQ(edit->isReadOnly(), c.readOnly);
    } else if (auto* bar = qobject_cast<QScrollBar*>(widget)) {
      EXPECT_EQ(bar->orientation(), Qt::Vertical);
      EXPECT_EQ(bar->singleStep(), 1);
      EXPECT_EQ(bar->pageStep(), 10);
    }
    if (control.text != nullptr) {
      EXPECT_EQ(text, Latin(control.text));
    }
  }
}

TEST_P(DialogTemplate, StandsWhereItsDialogUnitsPutItInItsFont) {
  const TemplateCase& c = GetParam();
  // The parent stands away from the screen's corner, so a dialog placed relative to the screen
  // instead of the parent would be noticed. It lives on the stack and deletes its children when
  // the test ends, while the fixture's pointer owns the dialog as well. That is why the dialog is
  // released at the end of the test, before the parent goes.
  QWidget parent;
  parent.move(100, 80);
  Make(&parent);
  if (c.mode) {
    // The template's Times New Roman at 12 points, the desktop's serif face where it is missing.
    const QFont font = dialog->font();
    // family() returns the name that was asked for, not the face the system found, so this holds
    // on a machine without Times New Roman too.
    EXPECT_EQ(font.family(), QStringLiteral("Times New Roman"));
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_EQ(font.styleHint(), QFont::Serif);
    EXPECT_EQ(Child<QLineEdit>("nameEdit")->font(), font);
  } else {
    EXPECT_EQ(dialog->font(), QApplication::font(dialog.get())) << "the default dialog font";
  }
  ExpectAtDialogUnits(*dialog, parent, c.units, c.origin, c.controls);
  dialog.reset();  // before its parent
}

TEST_P(DialogTemplate, TabsInTheTemplatesOrderFromTheFirstField) {
  const TemplateCase& c = GetParam();
  Make(nullptr);
  dialog->show();
  QApplication::setActiveWindow(dialog.get());
  // Focus changes take effect only in an active window, so without this wait the focus checks
  // below could fail by chance.
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(c.tabOrder.front()));
  // The modulo closes the circle: with seven stops, the one after index 6 is index 0, so Tab on
  // the last control must lead back to the first.
  for (std::size_t i = 0; i < c.tabOrder.size(); ++i) {
    QWidget* from = Child<QWidget>(c.tabOrder[i]);
    QWidget* next = Child<QWidget>(c.tabOrder[(i + 1) % c.tabOrder.size()]);
    // Sets the starting point anew each time, so one wrong step does not make the following ones
    // fail as well.
    from->setFocus(Qt::TabFocusReason);
    QTest::keyClick(from, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << "after " << c.tabOrder[i];
  }
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  if (c.mode) {
    EXPECT_EQ(Dat(), kMax + kAnna);
  } else {
    EXPECT_EQ(typed, std::nullopt) << "Escape keeps the term offered";
  }
}

INSTANTIATE_TEST_SUITE_P(Templates, DialogTemplate, ::testing::ValuesIn(TemplateCases()),
                         [](const ::testing::TestParamInfo<TemplateCase>& param) {
                           return std::string(param.param.name);
                         });

// An empty result means that the caller keeps the term it offered, which differs from a result
// equal to that term: Enter on the unchanged field gives "Max", while Escape and the close box
// give nothing.
TEST(SearchDialog, OkTakesTheFieldAndEscapeOrTheCloseBoxKeepTheTermOffered) {
  struct Case {
    const char* name;
    // Ends the dialog in the manner of the case. It gets the dialog and its field, and the dialog
    // must be hidden when it returns.
    std::function<void(QDialog*, QLineEdit*)> end;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"Enter takes the offered term",
       [](QDialog*, QLineEdit* f) { QTest::keyClick(f, Qt::Key_Return); }, "Max"},
      {"typing replaces it",
       [](QDialog* d, QLineEdit* f) {
         // The offered term is selected when the dialog opens, so typing takes its place. The
         // result comes back as Windows-1252, with the u umlaut as the single byte 0xFC.
         TypeKeys(f, QStringLiteral("J\u00FCrgen"));
         d->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
       },
       "J\xFCrgen"},
      {"Escape",
       [](QDialog*, QLineEdit* f) {
         // The typed letter has already changed the field, and Escape must still discard it.
         QTest::keyClicks(f, QStringLiteral("x"));
         QTest::keyClick(f, Qt::Key_Escape);
       },
       std::nullopt},
      {"the close box", [](QDialog* d, QLineEdit*) { d->close(); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the dialog, which writes its result here, so it also outlives it. Each case
    // starts with an empty one.
    std::optional<std::string> typed;
    auto dialog = MakeSearchDialog(nullptr, "Max", typed);
    dialog->show();
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("searchEdit"));
    EXPECT_EQ(field->text(), QStringLiteral("Max"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("Max"));
    c.end(dialog.get(), field);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(typed, c.expected);
  }
}

}  // namespace
}  // namespace jb::test
