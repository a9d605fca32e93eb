/*
 * Builds the alarm, help and about dialogs and checks what they show, how they end and what they
 * leave behind. Most tests drive a dialog directly: make it, show it, send clicks or keys, then
 * read its result code while the test still owns it. Two tables feed the parameterised tests, one
 * of ways to end the alarm dialog and one describing each dialog's layout. The alarm dialog also
 * works on an EditBuffer owned by the caller, which has to outlive it. The last tests go through
 * ExecDialog, where a script prepared beforehand has to end the modal dialog.
 */
#include "shell/Dialogs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fakes/DialogChecks.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/ModalScript.h"
#include "tests/fakes/TypeKeys.h"

namespace jb {
namespace {

using test::Child;
using test::ExpectAtDialogUnits;
using test::ExpectControlsInOrder;
using test::ModalScript;
using test::ScriptedBoxes;
using test::ThrowingExit;
using test::TypeKeys;

// ---------------------------------------------------------------------------------------------
// Helpers for the dialogs.

EditBuffer Buffer(std::string_view text) {
  // The braces zero the whole buffer, so a shorter text ends with NUL without one being copied. A
  // text as long as the buffer or longer is cut to its size and leaves no NUL at all, which one of
  // the transfer cases relies on.
  EditBuffer buffer{};
  std::memcpy(buffer.data(), text.data(), std::min(text.size(), buffer.size()));
  return buffer;
}

// Reads up to the first NUL, or the full size if there is none; strnlen keeps an unterminated
// buffer from being read past its end.
std::string BufferText(const EditBuffer& buffer) {
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

// Follows Qt's focus chain, a ring that also holds widgets Tab skips, such as labels. Coming back
// to the start ends the search, so a widget with no other tab stop around it gets itself as the
// answer.
QWidget* NextTabStop(QWidget* widget) {
  QWidget* next = widget->nextInFocusChain();
  while (next != widget && !(next->focusPolicy() & Qt::TabFocus))
    next = next->nextInFocusChain();
  return next;
}

// ---------------------------------------------------------------------------------------------
// ALARM's transfer buffer: copied into field 601 at start, back only when the dialog ends with OK.

enum class Ending { OkButton, EnterInField, CancelButton, Escape, CloseBox };

// One run of the alarm dialog: fill the buffer, open, optionally clear, type, end, then compare
// the code and the buffer. The texts are raw Windows-1252 bytes, while typed is Unicode, so a case
// can also check the conversion between them.
struct TransferCase {
  const char* name;
  std::string initial;  // bytes of the buffer before the dialog
  bool clear;           // Backspace first, which removes the selected text
  QString typed;        // typed into the field, which starts with its text selected
  Ending ending;
  int expectedCode;
  std::string expected;  // bytes of the buffer afterwards
};
// GoogleTest finds this overload by argument type and prints the case's name in its messages
// instead of a dump of the struct's bytes.
void PrintTo(const TransferCase& c, std::ostream* os) {
  *os << c.name;
}

class AlarmTransfer : public ::testing::TestWithParam<TransferCase> {};

// The parent and the buffer are declared before the dialog and so destroyed after it. The other
// order would let the parent delete a child the unique_ptr still owns, and would leave the dialog
// with a dead buffer.
TEST_P(AlarmTransfer, CopiesBackOnlyOnOk) {
  const TransferCase& c = GetParam();
  EditBuffer buffer = Buffer(c.initial);
  QWidget parent;
  std::unique_ptr<QDialog> dialog = MakeAlarmDialog(&parent, buffer);
  ASSERT_NE(dialog, nullptr);
  // Without this the check for invisibility at the end would pass even if the chosen ending did
  // nothing.
  dialog->show();
  auto* edit = Child<QLineEdit>(*dialog, "edit601");
  ASSERT_NE(edit, nullptr);
  if (c.clear)
    QTest::keyClick(edit, Qt::Key_Backspace);
  // Typing replaces the selected start text: "2" with "5" typed gives "5", not "25". With clear
  // set the field is already empty at this point, so the typed text stands alone either way.
  TypeKeys(edit, c.typed);

  switch (c.ending) {
    case Ending::OkButton:
      Child<QPushButton>(*dialog, "okButton")->click();
      break;
    case Ending::EnterInField:
      QTest::keyClick(edit, Qt::Key_Return);
      break;
    case Ending::CancelButton:
      Child<QPushButton>(*dialog, "cancelButton")->click();
      break;
    case Ending::Escape:
      QTest::keyClick(edit, Qt::Key_Escape);
      break;
    case Ending::CloseBox:
      dialog->close();
      break;
  }
  EXPECT_FALSE(dialog->isVisible());
  // The dialog is closed but not destroyed, so its result can still be read here.
  EXPECT_EQ(dialog->result(), c.expectedCode);
  EXPECT_EQ(BufferText(buffer), c.expected);
}

// In Windows-1252 the bytes C4, DF, FC and 80 are Ä, ß, ü and the euro sign. The literal
// "Gr\xFC\xDF" is split before the "e" because a hex escape would otherwise take that letter as
// another digit. The emoji is two UTF-16 units but becomes a single question mark, hence "?x?" for
// three characters. Of 120 typed characters 99 stay, which leaves room for the NUL; a buffer of
// 100 digits without a NUL likewise comes back as 99.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmTransfer,
    ::testing::Values(
        TransferCase{"OkCopiesTheTypedText", "2", false, "5", Ending::OkButton, kIdOk, "5"},
        TransferCase{"EnterPressesOk", "2", false, "  7", Ending::EnterInField, kIdOk, "  7"},
        TransferCase{"OkWithAnEmptiedField", "2", true, "", Ending::OkButton, kIdOk, ""},
        TransferCase{"CancelKeepsTheBuffer", "2", false, "9", Ending::CancelButton, kIdCancel, "2"},
        TransferCase{"EscapeCancels", "2", true, "9", Ending::Escape, kIdCancel, "2"},
        TransferCase{"CloseBoxCancels", "-4", false, "9", Ending::CloseBox, kIdCancel, "-4"},
        TransferCase{"UmlautsSurviveTheRoundTrip", "\xC4rger \xDF\x80", false, "", Ending::OkButton,
                     kIdOk, "\xC4rger \xDF\x80"},
        TransferCase{"TypedUmlautsBecomeWindows1252", "", false,
                     QStringLiteral("Gr\u00FC\u00DFe \u20AC"), Ending::OkButton, kIdOk,
                     "Gr\xFC\xDF"
                     "e \x80"},
        TransferCase{"CharactersOutsideTheCodePageBecomeQuestionMarks", "", false,
                     QStringLiteral("\u03A9x\U0001F600"), Ending::OkButton, kIdOk, "?x?"},
        TransferCase{"TheFieldTakesAt99Characters", "", false, QString(120, u'x'), Ending::OkButton,
                     kIdOk, std::string(99, 'x')},
        TransferCase{"AnUnterminatedBufferShowsItsFirst99", std::string(100, '1'), false, "",
                     Ending::OkButton, kIdOk, std::string(99, '1')}),
    [](const ::testing::TestParamInfo<TransferCase>& param) { return param.param.name; });

// The buffer starts full of 'y', so the NUL expected at index 2 must have been written by OK;
// left-over content would show a 'y' there. The dialog is never shown, and click() works on it all
// the same.
TEST(AlarmDialog, ShowsTheBufferAndEndsTheBufferWithNul) {
  EditBuffer buffer = Buffer(std::string(99, 'y'));
  auto dialog = MakeAlarmDialog(nullptr, buffer);
  auto* edit = Child<QLineEdit>(*dialog, "edit601");
  EXPECT_EQ(edit->text(), QString(99, u'y'));
  EXPECT_EQ(edit->maxLength(), 99);
  edit->setText(QStringLiteral("12"));
  Child<QPushButton>(*dialog, "okButton")->click();
  EXPECT_EQ(buffer[0], '1');
  EXPECT_EQ(buffer[1], '2');
  EXPECT_EQ(buffer[2], '\0');
}

// ---------------------------------------------------------------------------------------------
// Captions, controls in their order, texts, default buttons and end codes.

using Maker = std::unique_ptr<QDialog> (*)(QWidget*);

// Maker has no parameter for a buffer, and the dialog writes to it after this function has
// returned, so it is static. All alarm cases of the table share it: OK writes the untouched "2"
// back, but a test that typed something before OK would change what later cases find.
std::unique_ptr<QDialog> MakeAlarm(QWidget* parent) {
  static EditBuffer buffer = Buffer("2");
  return MakeAlarmDialog(parent, buffer);
}

// An expected control. An empty text means that the exact wording is not compared; a label must
// still show something. The alignment is looked at for labels only.
struct Control {
  const char* name;
  const char* kind;  // class name
  QString text;
  QRect units;  // position and size in dialog units
  Qt::Alignment align = Qt::AlignLeft;
};

// Everything expected of one dialog. The default button must also appear in buttonCodes, because
// the Enter test looks up its end code there.
struct DialogCase {
  const char* name;
  Maker make;
  QString caption;
  QSize units;                    // size in dialog units
  std::vector<Control> controls;  // in their order in the dialog
  const char* defaultButton;
  std::vector<std::pair<const char*, int>> buttonCodes;
};
void PrintTo(const DialogCase& c, std::ostream* os) {
  *os << c.name;
}

// Built on the first call, so the table is ready whenever the instantiation below asks for it. The
// controls follow the dialog's own order, not their place on screen: the help dialog lists its
// button first although it lies below the texts.
const std::vector<DialogCase>& DialogCases() {
  static const std::vector<DialogCase> cases = {
      {"ALARM",
       MakeAlarm,
       QStringLiteral("DIALOG_1"),
       {152, 94},
       {
           {"promptText",
            "QLabel",
            QStringLiteral("Anzahl Tage vor und nach einem Ereignis"),
            {4, 11, 141, 8}},
           {"edit601", "QLineEdit", QStringLiteral("2"), {46, 32, 37, 12}},
           {"hintText", "QLabel", QStringLiteral("(Empfehlung : 2 bis 5 )"), {27, 55, 79, 8}},
           {"okButton", "QPushButton", QStringLiteral("OK"), {27, 74, 30, 14}},
           {"cancelButton", "QPushButton", QStringLiteral("Cancel"), {76, 74, 32, 14}},
       },
       "okButton",
       {{"okButton", kIdOk}, {"cancelButton", kIdCancel}}},
      {"HILFE",
       MakeHelpDialog,
       QStringLiteral("Hinweise zum Jahresbote"),
       {234, 134},
       {
           {"okButton", "QPushButton", QStringLiteral("Hilfe gelesen"), {71, 99, 53, 14}},
           {"helpText1",
            "QLabel",
            QStringLiteral(
                "Der Ereigniskalender EREIGNIS.DAT mu\u00DF im selben Verzeichnis sein."),
            {4, 9, 227, 8}},
           {"helpText2",
            "QLabel",
            QStringLiteral(
                "Einige Tage vor einem j\u00E4hrlichen Ereignis erfolgt ein Hinweiston."),
            {5, 28, 224, 8}},
           {"helpText3",
            "QLabel",
            QStringLiteral("Am Ereignistag wird synthetische Musik gespielt."),
            {6, 44, 215, 8}},
           {"helpText4",
            "QLabel",
            QStringLiteral("Geburtstag = Happy Birthday, sonst Song of Joy !"),
            {6, 66, 213, 8}},
       },
       "okButton",
       {{"okButton", kIdOk}}},
      {"ABOUT",
       MakeAboutDialog,
       QStringLiteral("\u00DCber"),
       {149, 104},
       {
           {"titleText", "QLabel", QStringLiteral("Jahresbote"), {30, 9, 82, 9}, Qt::AlignHCenter},
           {"writtenText", "QLabel", QString(), {6, 24, 129, 8}},
           {"projectText", "QLabel", QString(), {2, 40, 134, 10}, Qt::AlignHCenter},
           {"furtherText", "QLabel", QString(), {3, 58, 143, 8}},
           {"cancelButton", "QPushButton", QStringLiteral("gelesen"), {48, 83, 45, 14}},
       },
       "cancelButton",
       {{"cancelButton", kIdCancel}}},
  };
  return cases;
}

class DialogResource : public ::testing::TestWithParam<DialogCase> {};

// Needs no show(): captions, classes, texts and default flags are already set once the dialog is
// made.
TEST_P(DialogResource, HasItsCaptionControlsAndTexts) {
  const DialogCase& c = GetParam();
  auto dialog = c.make(nullptr);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), c.caption);
  EXPECT_TRUE(dialog->isModal());

  ExpectControlsInOrder(*dialog, c.controls);

  for (const Control& control : c.controls) {
    QWidget* widget = Child<QWidget>(*dialog, control.name);
    ASSERT_NE(widget, nullptr);
    // Compares the exact class name, so a subclass with its own meta-object would fail even though
    // the casts below accept it.
    EXPECT_STREQ(widget->metaObject()->className(), control.kind) << control.name;
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      text = label->text();
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << control.name;
      // The mask drops the vertical part, so a label that is left-aligned and vertically centred
      // still equals AlignLeft.
      EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, control.align) << control.name;
      // The lines left to us: German, present, no longer than the control holds.
      EXPECT_FALSE(text.isEmpty()) << control.name;
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      text = button->text();
      // Checked both ways: the named button has to be the default, and no other listed button may
      // be.
      EXPECT_EQ(button->isDefault(), std::strcmp(control.name, c.defaultButton) == 0)
          << control.name;
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      text = edit->text();
      EXPECT_TRUE(edit->hasFrame());
    }
    if (!control.text.isEmpty()) {
      EXPECT_EQ(text, control.text) << control.name;
    }
  }
}

TEST_P(DialogResource, KeepsTheProportionsOfItsDialogUnits) {
  const DialogCase& c = GetParam();
  QWidget parent;
  parent.move(100, 80);
  auto dialog = c.make(&parent);
  // At 18,18 dialog units from the parent's top left corner.
  ExpectAtDialogUnits(*dialog, parent, c.units, {18, 18}, c.controls);
  EXPECT_EQ(dialog->parentWidget(), &parent);
}

// Each ending gets a fresh dialog, since the one before has already been closed and holds its
// result.
TEST_P(DialogResource, ButtonsEndWithTheirNumberAndEscapeAndCloseCancel) {
  const DialogCase& c = GetParam();
  for (const auto& [name, code] : c.buttonCodes) {
    auto dialog = c.make(nullptr);
    dialog->show();
    Child<QPushButton>(*dialog, name)->click();
    EXPECT_EQ(dialog->result(), code) << name;
  }
  {
    auto dialog = c.make(nullptr);
    dialog->show();
    // Sent to the dialog itself, so it also covers the help dialog, which has no cancel button in
    // its list and must still end with kIdCancel.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), kIdCancel) << "Escape";
  }
  {
    auto dialog = c.make(nullptr);
    dialog->show();
    dialog->close();
    EXPECT_EQ(dialog->result(), kIdCancel) << "close box";
  }
  {
    // Enter presses the default button, wherever the focus is.
    auto dialog = c.make(nullptr);
    dialog->show();
    // Only the alarm dialog has an edit field, and there the key goes to the field; in the others
    // it goes to the dialog. For the about dialog the default is cancelButton, so Enter is
    // expected to give kIdCancel.
    QWidget* target = dialog->findChild<QLineEdit*>();
    QTest::keyClick(target ? target : dialog.get(), Qt::Key_Return);
    int defaultCode = 0;
    for (const auto& [name, code] : c.buttonCodes) {
      if (std::strcmp(name, c.defaultButton) == 0)
        defaultCode = code;
    }
    EXPECT_EQ(dialog->result(), defaultCode) << "Enter";
  }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogResource, ::testing::ValuesIn(DialogCases()),
                         [](const ::testing::TestParamInfo<DialogCase>& param) {
                           // The name becomes part of the test's name, where GoogleTest accepts
                           // only letters, digits and underscores; a case name with a space would
                           // be rejected.
                           return std::string(param.param.name);
                         });

// Selection and tab order are checked before the dialog is shown. The three stops form a ring,
// field to OK to Cancel and back to the field, with the labels skipped.
TEST(AlarmDialog, FieldComesFirstWithItsTextSelected) {
  EditBuffer buffer = Buffer("12");
  auto dialog = MakeAlarmDialog(nullptr, buffer);
  auto* edit = Child<QLineEdit>(*dialog, "edit601");
  EXPECT_EQ(edit->selectedText(), QStringLiteral("12"));
  EXPECT_EQ(NextTabStop(edit), Child<QPushButton>(*dialog, "okButton"));
  EXPECT_EQ(NextTabStop(Child<QPushButton>(*dialog, "okButton")),
            Child<QPushButton>(*dialog, "cancelButton"));
  EXPECT_EQ(NextTabStop(Child<QPushButton>(*dialog, "cancelButton")), edit);
}

TEST(AboutDialog, UsesBoldTenPointCourierNewOrAFixedPitchStandIn) {
  auto dialog = MakeAboutDialog(nullptr);
  const QFont font = Child<QLabel>(*dialog, "writtenText")->font();
  // QFont gives back the family that was asked for, not the face found on the system, so this
  // holds even where Courier New is missing.
  EXPECT_EQ(font.family(), QStringLiteral("Courier New"));
  EXPECT_EQ(font.pointSize(), 10);
  EXPECT_TRUE(font.bold());
  // What the reader sees of fixed pitch, whichever face stands in for Courier New here: narrow,
  // wide and punctuation characters all take the same room.
  const QFontMetrics metrics(font);
  // The width of the narrow 'i' is the measure for all the others; it must be above zero, or a
  // font without usable metrics would pass the comparison.
  const int advance = metrics.horizontalAdvance(QLatin1Char('i'));
  EXPECT_GT(advance, 0);
  for (const QChar c : QStringLiteral("WmlJ.1ü ")) {
    EXPECT_EQ(metrics.horizontalAdvance(c), advance)
        << QString(c).toStdString() << " in " << QFontInfo(font).family().toStdString();
  }
}

// ---------------------------------------------------------------------------------------------
// ExecDialog with the dialogs of the main window.

TEST(ExecDialog, RunsModallyReturnsTheEndCodeAndDisposesTheDialog) {
  ScriptedBoxes boxes;
  ThrowingExit exit;
  QPointer<QDialog> made;
  // Set up before ExecDialog is called, because that call returns only once the dialog has ended
  // and nothing after it could press the button.
  const ModalScript<QDialog> answer({[](QDialog* dialog) {
    dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
  }});
  const std::optional<int> code = ExecDialog(
      [&made] {
        auto dialog = MakeHelpDialog(nullptr);
        // Notes the dialog before ownership passes to ExecDialog. QPointer turns null when the
        // object is destroyed, which is how the test sees afterwards that the dialog is gone.
        made = dialog.get();
        return dialog;
      },
      boxes, exit);
  EXPECT_EQ(code, kIdOk);
  EXPECT_TRUE(made.isNull());
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST(ExecDialog, AlarmDialogRunThroughItTransfersOnEnter) {
  ScriptedBoxes boxes;
  ThrowingExit exit;
  EditBuffer buffer = Buffer("2");
  const ModalScript<QDialog> answer({[](QDialog* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("edit601"));
    QTest::keyClicks(edit, QStringLiteral("5"));
    // Key_Enter is the key on the number pad; the transfer cases above use Key_Return, so both
    // keys are covered. The typed "5" has replaced the selected "2" by then.
    QTest::keyClick(edit, Qt::Key_Enter);
  }});
  EXPECT_EQ(ExecDialog([&buffer] { return MakeAlarmDialog(nullptr, buffer); }, boxes, exit), kIdOk);
  // The buffer belongs to the test, so the transferred text can be read after the dialog has been
  // disposed of.
  EXPECT_EQ(BufferText(buffer), "5");
}

}  // namespace
}  // namespace jb
