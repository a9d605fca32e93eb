#pragma once
// The announcement drawn with a QPainter.

#include <QColor>
#include <QFont>
#include <QFontMetrics>

#include "announce/DrawSurface.h"

class QPainter;

namespace jb {

class QtDrawSurface : public DrawSurface {
 public:
  // Draws with font over background on painter, whose origin is already the document's.
  QtDrawSurface(QPainter& painter, const QFont& font, const QColor& background);

  void SetTextColor(Rgb colour) override;
  void TextOut(int x, int y, std::string_view bytes) override;

  // The announcement font: a roman (serif) face whose character cell is 18 pixels high and whose
  // average character is as near to 8 pixels wide as the installed fonts allow.
  static QFont AnnouncementFont();

 private:
  QPainter& painter_;
  QFontMetrics metrics_;
};

}  // namespace jb
