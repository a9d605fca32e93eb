#include "shell/WindowFrame.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "options/WindowPlacement.h"

namespace jb {

namespace {

ScreenRect ToScreenRect(const QRect& area) {
  return {area.x(), area.y(), area.width(), area.height()};
}

ScreenLayout CurrentScreens(bool positionKnown) {
  ScreenLayout layout;
  layout.positionKnown = positionKnown;
  for (const QScreen* screen : QGuiApplication::screens()) {
    layout.available.push_back(ToScreenRect(screen->availableGeometry()));
  }
  if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    layout.primary = ToScreenRect(primary->availableGeometry());
  }
  return layout;
}

bool RestoredState(Qt::WindowStates state) {
  return !(state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

}  // namespace

WindowFrame::WindowFrame(bool reportsPosition) : reportsPosition_(reportsPosition) {}

TOptionsRecord WindowFrame::Restore(const TOptionsRecord& saved) {
  const TOptionsRecord placed = CorrectPlacement(saved, CurrentScreens(reportsPosition_));
  X = placed.X;
  Y = placed.Y;
  W = placed.W;
  H = placed.H;
  return placed;
}

void WindowFrame::Place(QWidget& window) const {
  // Qt places a window by its frame but sizes it by its client area, and learns the frame's
  // margins only once the window is shown: the client gets the whole size for now, and Follow
  // takes the margins off as soon as they are known.
  if (reportsPosition_)
    window.move(X, Y);
  window.resize(W, H);
}

void WindowFrame::Follow(QWidget& window) {
  if (!window.isVisible() || window.windowHandle() == nullptr)
    return;
  const QRect frame = window.frameGeometry();
  const QRect client = window.geometry();
  const int marginWidth = frame.width() - client.width();
  const int marginHeight = frame.height() - client.height();
  if (!framed_ && (marginWidth > 0 || marginHeight > 0)) {
    framed_ = true;
    if (RestoredState(window.windowState())) {
      window.resize(std::max(W - marginWidth, 1), std::max(H - marginHeight, 1));
      return;
    }
  }
  if (!RestoredState(window.windowState()))
    return;
  if (reportsPosition_) {
    X = static_cast<std::int16_t>(frame.x());
    Y = static_cast<std::int16_t>(frame.y());
  }
  W = static_cast<std::int16_t>(frame.width());
  H = static_cast<std::int16_t>(frame.height());
}

}  // namespace jb
