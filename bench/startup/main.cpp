// The yardsticks of the start-up benchmark, Qt 6 programs that end after their first paint like
// the program does (JB_EXIT_AFTER_FIRST_PAINT=1), with a main window of the size Jahresbote opens
// with. With the argument --text the window's widget draws one line of text in a serif face: the
// yardstick the goal is set against, since a program that shows text pays for the font system's
// start. Without it the window stays empty, for reference.

#include <QApplication>
#include <QFont>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <cstring>

#include "shell/StartupProbes.h"

namespace {

class TextView : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QFont font(QStringLiteral("serif"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(18);
    painter.setFont(font);
    painter.drawText(8, 20, QStringLiteral("Guten Morgen, heute ist Mittwoch, der 15te Mai 2024."));
    jb::NoteFirstPaint();
  }
};

class EmptyWindow : public QMainWindow {
 protected:
  void paintEvent(QPaintEvent* event) override {
    QMainWindow::paintEvent(event);
    jb::NoteFirstPaint();
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool withText = argc > 1 && std::strcmp(argv[1], "--text") == 0;
  EmptyWindow emptyWindow;
  QMainWindow textWindow;
  QMainWindow& window = withText ? textWindow : emptyWindow;
  if (withText)
    textWindow.setCentralWidget(new TextView);
  window.setWindowTitle(QStringLiteral("Jahresbote 1.9"));
  window.resize(400, 200);
  window.show();
  return QApplication::exec();
}
