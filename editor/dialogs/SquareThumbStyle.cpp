#include "editor/dialogs/SquareThumbStyle.h"

#include <QStyleOptionSlider>
#include <algorithm>

namespace jb {

QRect SquareThumbStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                       SubControl sub, const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || bar == nullptr ||
      (sub != SC_ScrollBarSlider && sub != SC_ScrollBarSubPage && sub != SC_ScrollBarAddPage)) {
    return QProxyStyle::subControlRect(control, option, sub, widget);
  }
  // The groove between the arrows holds the thumb and the two page areas beside it; the thumb's
  // place follows the position as the base style would place it.
  const QRect groove = QProxyStyle::subControlRect(control, option, SC_ScrollBarGroove, widget);
  const bool vertical = bar->orientation == Qt::Vertical;
  const int length = vertical ? groove.height() : groove.width();
  const int thumb = std::min(vertical ? groove.width() : groove.height(), length);
  const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                            length - thumb, bar->upsideDown);
  int from = start;
  int size = thumb;
  if (sub == SC_ScrollBarSubPage) {
    from = 0;
    size = start;
  } else if (sub == SC_ScrollBarAddPage) {
    from = start + thumb;
    size = length - from;
  }
  const QRect part = vertical ? QRect(groove.x(), groove.y() + from, groove.width(), size)
                              : QRect(groove.x() + from, groove.y(), size, groove.height());
  return visualRect(bar->direction, bar->rect, part);
}

}  // namespace jb
