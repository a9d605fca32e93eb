#pragma once
// Looking into a dialog made from a template: its controls by name, in their order, and where they
// stand in dialog units.

#include <gtest/gtest.h>

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

namespace jb::test {

// The child of parent named name; a failure when there is none.
template <typename T>
T* Child(const QWidget& parent, const char* name) {
  T* child = parent.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// The dialog's direct children are the controls of the table, named as there and in its order
// (each control has a member name).
template <typename Controls>
void ExpectControlsInOrder(const QDialog& dialog, const Controls& controls) {
  std::vector<std::string> names;
  for (const QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    names.push_back(child->objectName().toStdString());
  std::vector<std::string> expected;
  for (const auto& control : controls)
    expected.push_back(control.name);
  EXPECT_EQ(names, expected);
}

// The dialog has a fixed size, units wide and high in dialog units, and stands origin units from
// the top left corner of parent; each control of the table (with members name and units, its
// place and size in dialog units) stands where its units put it, and no label is cut off.
// Rounding to whole pixels allows one pixel either way, and one more for a control's far edge.
template <typename Controls>
void ExpectAtDialogUnits(const QDialog& dialog, const QWidget& parent, QSize units, QPoint origin,
                         const Controls& controls) {
  const QSize size = dialog.size();
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "fixed size";
  auto expectAt = [&](int pixels, int unitsAt, int total, int pixelTotal, int slack,
                      const char* what, const std::string& name) {
    EXPECT_NEAR(pixels, static_cast<double>(unitsAt) * pixelTotal / total, slack)
        << name << ' ' << what;
  };
  for (const auto& control : controls) {
    const QWidget* widget = Child<QWidget>(dialog, control.name);
    if (widget == nullptr)
      continue;
    const QRect g = widget->geometry();
    const QRect& u = control.units;
    expectAt(g.x(), u.x(), units.width(), size.width(), 1, "x", control.name);
    expectAt(g.y(), u.y(), units.height(), size.height(), 1, "y", control.name);
    expectAt(g.width(), u.width(), units.width(), size.width(), 2, "width", control.name);
    expectAt(g.height(), u.height(), units.height(), size.height(), 2, "height", control.name);
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), g.width())
          << control.name << " is cut off";
    }
  }
  const QPoint offset = dialog.pos() - parent.mapToGlobal(QPoint(0, 0));
  expectAt(offset.x(), origin.x(), units.width(), size.width(), 1, "left",
           dialog.objectName().toStdString());
  expectAt(offset.y(), origin.y(), units.height(), size.height(), 1, "top",
           dialog.objectName().toStdString());
}

}  // namespace jb::test
