// The yardstick of the start-up benchmark: a Qt 6 program that only shows an empty main window of
// the size Jahresbote opens with, and ends after its first paint like the program does. With the
// argument --text it also draws one line of text, which shows how much of a difference is the
// font system's start-up alone.

#include <QApplication>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>
#include <cstring>

#include "shell/FirstPaint.h"

namespace {

class EmptyWindow : public QMainWindow {
 public:
  explicit EmptyWindow(bool withText) : withText_(withText) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    QMainWindow::paintEvent(event);
    if (withText_) {
      QPainter painter(this);
      painter.drawText(8, 20, QStringLiteral("Guten Morgen"));
    }
    jb::NoteFirstPaint();
  }

 private:
  bool withText_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  EmptyWindow window(argc > 1 && std::strcmp(argv[1], "--text") == 0);
  window.setWindowTitle(QStringLiteral("Jahresbote 1.9"));
  window.resize(400, 200);
  window.show();
  return QApplication::exec();
}
