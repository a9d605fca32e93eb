/*
 * Checks how a dialog laid out in design pixels is fitted to a font and how it ends.
 * DesignToPixels and DialogBaseUnits are tested alone first, then serve as the yardstick for
 * FinishResourceDialog. Build makes the unfinished dialog; the tests using it set a font or a long
 * text, call FinishResourceDialog, and only then read the geometry or press a button.
 */
#include "widgets/ResourceDialog.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <ostream>

#include "widgets/ExecDialog.h"

namespace jb {
namespace {

// ---------------------------------------------------------------------------------------------
// Design pixels (2 per dialog unit) to pixels of a font's units.

struct UnitCase {
  const char* name;
  QRect design;
  BaseUnits base;
  QRect expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const UnitCase& c, std::ostream* os) {
  *os << c.name;
}

class DesignToPixelsCases : public ::testing::TestWithParam<UnitCase> {};

// Two design pixels make one unit, so x = 290 is 145 units, and 145 * 11 / 4 = 398.75 becomes 399.
// An exact half goes up: width 330 is 165 units, and 165 * 6 / 4 = 247.5 becomes 248.
TEST_P(DesignToPixelsCases, ScaleByFourHorizontalAndEightVerticalUnits) {
  const UnitCase& c = GetParam();
  EXPECT_EQ(DesignToPixels(c.design, c.base), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesignToPixelsCases,
    ::testing::Values(
        // The classic system font: design pixels are pixels.
        UnitCase{"SystemFont", {36, 36, 304, 188}, {8, 16}, {36, 36, 304, 188}},
        // 18 units at 6 pixels per 4 is 27; 18 at 13 per 8 is 29.25, rounded to 29.
        UnitCase{"SmallerFontRounds", {36, 36, 330, 308}, {6, 13}, {27, 29, 248, 250}},
        // Odd design pixels are half units and count down to the whole unit.
        UnitCase{"HalfUnitsCountDown", {17, 9, 3, 1}, {8, 16}, {16, 8, 2, 0}},
        UnitCase{"LargeUnits", {290, 10, 18, 248}, {11, 22}, {399, 14, 25, 341}}),
    [](const ::testing::TestParamInfo<UnitCase>& param) { return param.param.name; });

TEST(DialogBaseUnits, AreTheAverageLetterWidthAndTheLineHeight) {
  const QFont font;
  const BaseUnits base = DialogBaseUnits(font);
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The tolerance is the half pixel that rounding the mean of the 52 letters can cost, plus a
  // little for floating-point error.
  EXPECT_NEAR(base.x, letters / 52.0, 0.5 + 1e-9);
  EXPECT_EQ(base.y, metrics.height());
}

// ---------------------------------------------------------------------------------------------
// A dialog as a .ui file gives it: at 18,34 units, 100 by 60, with a field, a text and three
// buttons.

struct Built {
  // Owns the widgets below as their Qt parent, so those pointers are valid only while the dialog
  // lives. Moving a Built leaves them valid, because the dialog itself stays where it is on the
  // heap.
  std::unique_ptr<ResourceDialog> dialog;
  QLineEdit* field;
  QLabel* text;
  QPushButton* ok;
  QPushButton* cancel;
  QPushButton* own;  // a button of the dialog's own, number 505
};

Built Build(QWidget* parent, const QString& labelText = QStringLiteral("Wort")) {
  Built b;
  b.dialog = std::make_unique<ResourceDialog>(parent);
  b.dialog->resize(200, 120);
  // In design pixels like the geometries: 36,68 stands for 18,34 units. The position is expected
  // relative to the parent, not to the screen.
  b.dialog->setProperty("origin", QPoint(36, 68));
  b.field = new QLineEdit(b.dialog.get());
  b.field->setGeometry(20, 10, 120, 24);
  b.text = new QLabel(labelText, b.dialog.get());
  b.text->setGeometry(20, 40, 40, 16);
  auto button = [&](int id, int x) {
    auto* made = new QPushButton(QStringLiteral("B"), b.dialog.get());
    made->setGeometry(x, 80, 40, 28);
    made->setProperty("controlId", id);
    return made;
  };
  b.ok = button(kIdOk, 10);
  b.cancel = button(kIdCancel, 70);
  b.own = button(505, 130);
  return b;
}

TEST(FinishResourceDialog, LaysTheControlsOutInTheDialogFontsUnitsAtItsOrigin) {
  QWidget parent;
  parent.move(100, 80);
  Built b = Build(&parent);
  // Set before finishing, so that the expected layout comes from the dialog's own font and not
  // from the application's.
  b.dialog->setFont(QFont(QFont().family(), 15));
  FinishResourceDialog(*b.dialog);

  const BaseUnits base = DialogBaseUnits(b.dialog->font());
  EXPECT_EQ(b.field->geometry(), DesignToPixels({20, 10, 120, 24}, base));
  EXPECT_EQ(b.own->geometry(), DesignToPixels({130, 80, 40, 28}, base));
  EXPECT_EQ(b.dialog->size(), DesignToPixels({0, 0, 200, 120}, base).size());
  // Equal limits mean that the user can't resize the dialog.
  EXPECT_EQ(b.dialog->minimumSize(), b.dialog->maximumSize());
  const QPoint origin = DesignToPixels({36, 68, 0, 0}, base).topLeft();
  EXPECT_EQ(b.dialog->pos(), parent.mapToGlobal(origin));
}

// The label starts at 40 design pixels against the field's 120, so the field must stay three times
// as wide. Half a pixel of rounding in the label counts threefold, and with the field's own half
// that makes the tolerance of 2.
TEST(FinishResourceDialog, WidensTheUnitsUntilEveryTextFits) {
  Built b = Build(nullptr, QStringLiteral("Ein viel zu langer Text"));
  FinishResourceDialog(*b.dialog);
  EXPECT_LE(b.text->fontMetrics().horizontalAdvance(b.text->text()), b.text->width());
  // All alike: the field keeps its proportion to the text.
  EXPECT_NEAR(b.field->width(), 3 * b.text->width(), 2);
}

TEST(ResourceDialog, ButtonsOneAndTwoEndItOthersAreTheDialogsOwn) {
  struct Case {
    const char* name;
    int press;  // 0: Escape, -1: the close box
    bool ends;
    // Compared only when the dialog ends, so the 0 given for button 505 is not checked.
    int code;
    // Whether onOk ran; of these five ways, only the OK button may call it.
    bool copiedBack;
  };
  for (const Case c :
       {Case{"OK", kIdOk, true, kIdOk, true}, Case{"cancel", kIdCancel, true, kIdCancel, false},
        Case{"505", 505, false, 0, false}, Case{"Escape", 0, true, kIdCancel, false},
        Case{"close box", -1, true, kIdCancel, false}}) {
    SCOPED_TRACE(c.name);
    // A fresh dialog for each case, so no visibility or result carries over from the one before.
    Built b = Build(nullptr);
    FinishResourceDialog(*b.dialog);
    bool copied = false;
    b.dialog->onOk = [&copied] { copied = true; };
    b.dialog->show();
    if (c.press == kIdOk)
      b.ok->click();
    else if (c.press == kIdCancel)
      b.cancel->click();
    else if (c.press == 505)
      b.own->click();
    else if (c.press == 0)
      QTest::keyClick(b.field, Qt::Key_Escape);
    else
      b.dialog->close();
    EXPECT_EQ(b.dialog->isVisible(), !c.ends);
    if (c.ends) {
      EXPECT_EQ(b.dialog->result(), c.code);
    }
    EXPECT_EQ(copied, c.copiedBack);
  }
}

}  // namespace
}  // namespace jb
