/*
 * Pushes and pops Qt's wait cursor, counting depth so that an unmatched End pops nothing.
 */
#include "widgets/QtWaitCursor.h"

#include <QApplication>

namespace jb {

void QtWaitCursor::Begin() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ++depth_;
}

void QtWaitCursor::End() {
  if (depth_ == 0)
    return;
  --depth_;
  QApplication::restoreOverrideCursor();
}

}  // namespace jb
