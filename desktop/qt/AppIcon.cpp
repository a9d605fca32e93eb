#include "desktop/qt/AppIcon.h"

#include <QDirIterator>
#include <QIcon>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <utility>
#include <vector>

namespace jb {

namespace {

// The build renders one PNG per size into this resource folder, named jahresbote-<size>.png.
constexpr char kIconFolder[] = ":/jahresbote/icons";

// Reads a size's PNG only when something asks for its pixels: a window icon that the window system
// never shows (offscreen, most Wayland compositors) then costs nothing at start-up.
class FlowerIconEngine : public QIconEngine {
 public:
  explicit FlowerIconEngine(std::vector<std::pair<int, QString>> files)
      : files_(std::move(files)) {}

  QIconEngine* clone() const override { return new FlowerIconEngine(files_); }
  QString key() const override { return QStringLiteral("jahresbote-flower"); }

  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (const auto& file : files_)
      sizes.append(QSize(file.first, file.first));
    return sizes;
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int side = Nearest(size);
    if (side == 0)
      return {};
    return QSize(side, side).scaled(size, Qt::KeepAspectRatio).boundedTo(QSize(side, side));
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    const int side = Nearest(size);
    if (side == 0)
      return {};
    // Read as the PNG it is: a reader left to detect the format would first load every image
    // format plugin to ask each whether it knows the file.
    QImageReader reader(PathOf(side), "png");
    reader.setAutoDetectImageFormat(false);
    QPixmap pixmap = QPixmap::fromImage(reader.read());
    const QSize wanted = actualSize(size, mode, state);
    if (!pixmap.isNull() && pixmap.size() != wanted) {
      pixmap = pixmap.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return pixmap;
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap image = pixmap(rect.size() * ratio, mode, state);
    image.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, image);
  }

 private:
  // The smallest size that covers the request, else the largest there is.
  int Nearest(const QSize& size) const {
    const int wanted = std::max(size.width(), size.height());
    int best = 0;
    for (const auto& file : files_) {
      if (file.first >= wanted && (best == 0 || file.first < best))
        best = file.first;
    }
    if (best != 0)
      return best;
    for (const auto& file : files_)
      best = std::max(best, file.first);
    return best;
  }

  QString PathOf(int side) const {
    for (const auto& file : files_) {
      if (file.first == side)
        return file.second;
    }
    return {};
  }

  std::vector<std::pair<int, QString>> files_;
};

}  // namespace

QIcon JahresboteIcon() {
  std::vector<std::pair<int, QString>> files;
  QDirIterator entries(QString::fromLatin1(kIconFolder), {QStringLiteral("jahresbote-*.png")},
                       QDir::Files);
  while (entries.hasNext()) {
    const QString path = entries.next();
    const QString name = entries.fileName();
    bool ok = false;
    const int side = name.mid(11, name.size() - 15).toInt(&ok);  // "jahresbote-" <side> ".png"
    if (ok && side > 0)
      files.emplace_back(side, path);
  }
  std::sort(files.begin(), files.end());
  return QIcon(new FlowerIconEngine(std::move(files)));
}

}  // namespace jb
