#include "shell/QtDrawSurface.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "base/Cp1252.h"

namespace jb {

namespace {

constexpr int kCellHeight = 18;
constexpr int kCharWidth = 8;
constexpr int kSmallestPixelSize = 6;

}  // namespace

QtDrawSurface::QtDrawSurface(QPainter& painter, const QFont& font, const QColor& background)
    : painter_(painter), metrics_(font, painter.device()) {
  painter_.setFont(font);
  painter_.setBackgroundMode(Qt::OpaqueMode);
  painter_.setBackground(background);
}

void QtDrawSurface::SetTextColor(Rgb colour) {
  painter_.setPen(QColor(colour.red, colour.green, colour.blue));
}

void QtDrawSurface::TextOut(int x, int y, std::string_view bytes) {
  if (bytes.empty())
    return;
  const QString text = QString::fromStdU16String(Cp1252ToUtf16(bytes));
  // QPainter places text by its baseline; the cell's bottom lies the descent below it.
  painter_.drawText(QPoint(x, y - metrics_.descent()), text);
}

QFont QtDrawSurface::AnnouncementFont() {
  // No face is named: the desktop's serif face stands for the roman family.
  QFont font(QStringLiteral("serif"));
  font.setStyleHint(QFont::Serif);
  font.setKerning(false);
  // Qt sizes a font by its em, the announcement's lines are laid out by the whole cell
  // (kCellHeight); take the largest em whose cell still fits.
  int pixels = kCellHeight;
  font.setPixelSize(pixels);
  while (pixels > kSmallestPixelSize && QFontMetrics(font).height() > kCellHeight) {
    font.setPixelSize(--pixels);
  }
  const int average = QFontMetrics(font).averageCharWidth();
  if (average > 0 && average != kCharWidth) {
    const int stretch = static_cast<int>(std::lround(100.0 * kCharWidth / average));
    font.setStretch(std::clamp(stretch, 50, 200));
  }
  return font;
}

}  // namespace jb
