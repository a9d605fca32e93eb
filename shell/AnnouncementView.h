#pragma once
// The main window's client area: the announcement, scrolled in units of 12 pixels over ranges
// that are fixed when the window is made. Keys and the mouse buttons that silence the melodies do
// nothing else here; in particular keys do not scroll. Screen readers find the announcement's text
// through AccessibleAnnouncement, kept up to date at every paint.

#include <QAbstractScrollArea>
#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace jb {

class AnnouncementView : public QAbstractScrollArea {
 public:
  static constexpr int kUnit = 12;  // pixels per scroll unit, both ways

  // paint draws the whole announcement on the viewport; stop silences the melodies, on every key,
  // button and mouse move; stopSpeech stops the speech, on a key or a press only: a mouse moved
  // back to the window would stop it at once.
  AnnouncementView(QWidget* parent, std::function<void()> paint, std::function<void()> stop,
                   std::function<void()> stopSpeech = {});

  // Ranges in units: the highest scroll positions.
  void SetRanges(int horizontal, int vertical);
  int HorizontalRange() const;
  int VerticalRange() const;
  // Scrolls to the position (x, y) in units; the view repaints when it moves.
  void ScrollTo(int x, int y);
  // The document point shown at the viewport's top left corner, in pixels.
  QPoint Origin() const;

  // Where the accessible text comes from after each paint: ANSAGE.TXT's bytes, or nullopt when it
  // cannot be read (the text stays as it was). Without a source the text stays empty.
  void SetTextSource(std::function<std::optional<std::string>()> source);
  // The announcement as a screen reader gets it: ANSAGE.TXT's lines joined by "\n".
  const QString& AccessibleText() const { return accessibleText_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void UpdatePageSteps();
  void UpdateAccessibleText();

  std::function<void()> paint_;
  std::function<void()> stop_;
  std::function<void()> stopSpeech_;
  std::function<std::optional<std::string>()> textSource_;
  QString accessibleText_;
};

}  // namespace jb
