/*
 * Checks that DeferredIconStyle cannot be told apart from the style it wraps. One test compares
 * icons directly, by sizes and pixels; the other compares a whole menu bar painted with each
 * style. Both take the expected picture from baseStyle(), so they hold whichever style that is.
 */
#include "shell/DeferredIconStyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMenuBar>
#include <QPixmap>

namespace jb {
namespace {

TEST(DeferredIconStyle, TheOverflowIconsAreTheBaseStylesOwn) {
  DeferredIconStyle style;
  for (const QStyle::StandardPixmap which :
       {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
    SCOPED_TRACE(static_cast<int>(which));
    const QIcon deferred = style.standardIcon(which);
    const QIcon own = style.baseStyle()->standardIcon(which);
    // If the base style had no such icon, comparing two empty ones would prove nothing.
    ASSERT_FALSE(own.isNull());
    EXPECT_FALSE(deferred.isNull());
    EXPECT_EQ(deferred.availableSizes(), own.availableSizes());
    // Asks for several sizes, so that scaling and the choice among the available sizes have to
    // agree too.
    for (const int side : {12, 16, 32}) {
      EXPECT_EQ(deferred.actualSize(QSize(side, side)), own.actualSize(QSize(side, side)));
      EXPECT_EQ(deferred.pixmap(side).toImage(), own.pixmap(side).toImage()) << side;
      EXPECT_EQ(deferred.pixmap(side, QIcon::Disabled).toImage(),
                own.pixmap(side, QIcon::Disabled).toImage());
    }
  }
  // Every other icon comes from the base style as it is.
  EXPECT_EQ(style.standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32).toImage(),
            style.baseStyle()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32).toImage());
}

TEST(DeferredIconStyle, AMenuBarTooNarrowForItsMenusLooksAsWithTheBaseStyle) {
  // The overflow button shows, with its icon read at the first paint.
  const auto draw = [](QStyle* style) {
    // Each style gets a new bar, so nothing kept from the first painting can reach the second.
    QMenuBar bar;
    bar.setStyle(style);
    for (const char* title : {"&Ereignis", "&Optionen", "&Hilfe"})
      bar.addMenu(QString::fromUtf8(title));
    // At 90 pixels the three titles do not fit, which brings up the overflow button.
    bar.resize(90, bar.sizeHint().height());
    return bar.grab().toImage();
  };
  DeferredIconStyle deferred;
  const QImage withDeferred = draw(&deferred);
  EXPECT_EQ(withDeferred, draw(deferred.baseStyle()));
}

}  // namespace
}  // namespace jb
