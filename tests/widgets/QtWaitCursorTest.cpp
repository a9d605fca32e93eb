/*
 * Begin and End nest: the override cursor comes with the first Begin and goes with the matching
 * last End, while an End without a Begin leaves the application's cursor stack untouched.
 */
#include "widgets/QtWaitCursor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>

namespace jb {
namespace {

TEST(QtWaitCursor, ShowsTheHourglassUntilTheOperationEnds) {
  QtWaitCursor cursor;
  cursor.Begin();
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  cursor.Begin();
  cursor.End();
  ASSERT_NE(QApplication::overrideCursor(), nullptr) << "the outer operation still runs";
  cursor.End();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtWaitCursor, AnUnmatchedEndLeavesOtherCursorsAlone) {
  QApplication::setOverrideCursor(Qt::CrossCursor);
  QtWaitCursor cursor;
  cursor.End();
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
  // The cursor stack belongs to the application, so the cross would otherwise remain for later
  // tests.
  QApplication::restoreOverrideCursor();
}

}  // namespace
}  // namespace jb
