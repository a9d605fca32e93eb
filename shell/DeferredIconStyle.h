#pragma once
// The application's style, unchanged but for when it reads its standard icons. Qt's styles read
// an icon's image files as soon as it is asked for, and the first image read loads every image
// format plugin (SVG with Qt Svg, JPEG with libjpeg ...). Each menu bar asks for the icon of its
// overflow button, which shows only when the bar is too narrow for its menus; here such an icon is
// read from the style when it is first drawn or measured, and looks the same.

#include <QProxyStyle>

namespace jb {

class DeferredIconStyle : public QProxyStyle {
  Q_OBJECT

 public:
  // Wraps the style the application would have chosen itself (-style, QT_STYLE_OVERRIDE, the
  // desktop's).
  DeferredIconStyle();

  QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;
};

}  // namespace jb
