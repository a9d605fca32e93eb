#pragma once
// The thumb of the editor's record scroll bar: a square, whatever the range.
// Qt sizes the thumb by the page step, so a file of two records would show a thumb nine tenths of
// the bar long, which reads as "nearly everything is in view" where the dialog shows one record.

#include <QProxyStyle>

namespace jb {

class SquareThumbStyle : public QProxyStyle {
 public:
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget) const override;
};

}  // namespace jb
