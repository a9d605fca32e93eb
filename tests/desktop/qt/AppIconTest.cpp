#include "desktop/qt/AppIcon.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace jb {
namespace {

TEST(JahresboteIcon, HoldsTheFlowerInEveryBuiltSize) {
  const QIcon icon = JahresboteIcon();
  ASSERT_FALSE(icon.isNull());
  const QList<QSize> sizes = icon.availableSizes();
  for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
    EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
    const QImage image = icon.pixmap(QSize(side, side)).toImage();
    ASSERT_EQ(image.size(), QSize(side, side)) << side;
    // Drawn, not blank: the heart of the bloom is opaque and the corners are clear.
    EXPECT_GT(qAlpha(image.pixel(side / 2, side * 3 / 8)), 200) << side;
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << side;
  }
}

TEST(JahresboteIcon, GivesOtherSizesFromTheNextLargerDrawingAndNeverEnlarges) {
  const QIcon icon = JahresboteIcon();
  const std::vector<std::pair<QSize, QSize>> cases = {
      {{40, 40}, {40, 40}}, {{20, 20}, {20, 20}}, {{512, 512}, {256, 256}}, {{8, 8}, {8, 8}}};
  for (const auto& [asked, given] : cases) {
    EXPECT_EQ(icon.actualSize(asked), given) << asked.width();
    EXPECT_EQ(icon.pixmap(asked).size(), given) << asked.width();
  }
}

TEST(JahresboteIcon, IsReadWithoutLoadingTheImageFormatPlugins) {
  // A reader left to detect the format would load every image format plugin first; the window
  // system asks for the window icon before the first paint.
  const auto pluginLoaded = [] {
    std::ifstream maps("/proc/self/maps");
    const std::string text{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
    return text.find("/plugins/imageformats/") != std::string::npos;
  };
  if (pluginLoaded())
    GTEST_SKIP() << "an earlier test of this process has read an image";
  EXPECT_FALSE(JahresboteIcon().pixmap(QSize(48, 48)).isNull());
  EXPECT_FALSE(pluginLoaded());
}

}  // namespace
}  // namespace jb
