/*
 * Hosts the announcement in a scroll area whose bars count units of kUnit pixels, while drawing
 * and silencing are left to the callbacks given at construction. Each paint first runs the paint
 * callback and then fetches the text anew, telling assistive tools only when it differs. Input
 * handlers call the stop callbacks and accept the event instead of passing it to the base class,
 * except for buttons they do not handle. paint and stop are called unchecked and so must be set;
 * stopSpeech and the text source may be empty.
 */
#include "shell/AnnouncementView.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <utility>

#include "shell/AccessibleAnnouncement.h"

namespace jb {

AnnouncementView::AnnouncementView(QWidget* parent, std::function<void()> paint,
                                   std::function<void()> stop, std::function<void()> stopSpeech)
    : QAbstractScrollArea(parent),
      paint_(std::move(paint)),
      stop_(std::move(stop)),
      stopSpeech_(std::move(stopSpeech)) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  // Only a vertical scroll bar; the horizontal range is reached by scrolling in code alone.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Mouse moves without a button silence the melodies too.
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(1);
  verticalScrollBar()->setAccessibleName(QStringLiteral("Bildlauf der Ansage"));
  // Done here because a widget can only be built once a QApplication exists, and because the
  // factory is then in place before this view's interface is asked for.
  InstallAccessibleAnnouncement();
}

void AnnouncementView::SetTextSource(std::function<std::optional<std::string>()> source) {
  textSource_ = std::move(source);
}

void AnnouncementView::SetRanges(int horizontal, int vertical) {
  // A negative range becomes 0, which pins that direction at its start. Qt also pulls the current
  // value into the new range.
  horizontalScrollBar()->setRange(0, std::max(horizontal, 0));
  verticalScrollBar()->setRange(0, std::max(vertical, 0));
  UpdatePageSteps();
}

int AnnouncementView::HorizontalRange() const {
  return horizontalScrollBar()->maximum();
}
int AnnouncementView::VerticalRange() const {
  return verticalScrollBar()->maximum();
}

void AnnouncementView::ScrollTo(int x, int y) {
  // The bars clamp x and y to their ranges, so SetRanges has to come first: with the ranges still
  // too small, the position is cut down.
  horizontalScrollBar()->setValue(x);
  verticalScrollBar()->setValue(y);
}

QPoint AnnouncementView::Origin() const {
  // Bar values are units and the result is pixels: values 2 and 5 give the point (24, 60).
  return {horizontalScrollBar()->value() * kUnit, verticalScrollBar()->value() * kUnit};
}

void AnnouncementView::paintEvent(QPaintEvent*) {
  paint_();
  UpdateAccessibleText();
}

// Every paint rewrites ANSAGE.TXT first, so this is where a new day, an edit or an import shows.
void AnnouncementView::UpdateAccessibleText() {
  if (!textSource_)
    return;
  const std::optional<std::string> bytes = textSource_();
  if (!bytes)
    return;
  QString text = AnnouncementAccessibleText(*bytes);
  // Repaints also come from scrolling or uncovering the window; without this test each would be
  // announced as a text change.
  if (text == accessibleText_)
    return;
  // The new text is stored before the event goes out, because a listener may answer it by asking
  // AccessibleText() at once. The event reports the whole old text as replaced from offset 0.
  const QString old = std::exchange(accessibleText_, std::move(text));
  QAccessibleTextUpdateEvent event(this, 0, old, accessibleText_);
  QAccessible::updateAccessibility(&event);
}

void AnnouncementView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdatePageSteps();
}

void AnnouncementView::UpdatePageSteps() {
  // A page is the number of whole units that show: a viewport 200 pixels high gives 16. At least 1
  // is kept, so that paging still moves in a viewport smaller than one unit.
  verticalScrollBar()->setPageStep(std::max(viewport()->height() / kUnit, 1));
  horizontalScrollBar()->setPageStep(std::max(viewport()->width() / kUnit, 1));
}

void AnnouncementView::keyPressEvent(QKeyEvent* event) {
  stop_();
  if (stopSpeech_)
    stopSpeech_();
  event->accept();
}

void AnnouncementView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  stop_();
  if (stopSpeech_)
    stopSpeech_();
  event->accept();
}

// Qt turns the second press of a double click into a double-click event; it is a press here.
void AnnouncementView::mouseDoubleClickEvent(QMouseEvent* event) {
  mousePressEvent(event);
}

void AnnouncementView::mouseReleaseEvent(QMouseEvent* event) {
  // Only the left button's release counts here, though a right press also stops the melodies.
  // Speech is left alone, as the press has already stopped it.
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mouseReleaseEvent(event);
    return;
  }
  stop_();
  event->accept();
}

void AnnouncementView::mouseMoveEvent(QMouseEvent* event) {
  stop_();
  event->accept();
}

}  // namespace jb
