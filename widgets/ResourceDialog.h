#pragma once
// A dialog built from a .ui file the way the program's dialog templates were laid out: geometry in
// dialog units of the dialog's font, the dialog at its origin relative to its parent, and the
// buttons 1 (OK) and 2 (cancel) ending it with their number.
//
// The .ui files give geometry at 2 pixels per dialog unit, so that Designer shows the dialogs at
// the size they had with the classic 8 by 16 pixel system font. A control's number is the dynamic
// property "controlId", the dialog's origin the dynamic property "origin" (in design pixels).

#include <QDialog>
#include <QRect>
#include <functional>

class QFont;

namespace jb {

inline constexpr int kDesignPixelsPerUnit = 2;

// Pixels per 4 horizontal and per 8 vertical dialog units of a font: the average width of its
// letters and its character height, which is what a dialog unit is measured by.
struct BaseUnits {
  int x;
  int y;
};
BaseUnits DialogBaseUnits(const QFont& font);

// A rectangle of a .ui file (design pixels) in pixels of the given units.
QRect DesignToPixels(const QRect& design, BaseUnits base);

// Ends with the number of the control that ended it, as the program's callers expect: Escape and
// the close box end it with the cancel code; an OK end first runs onOk, which copies the fields
// back into their transfer buffers.
class ResourceDialog : public QDialog {
 public:
  explicit ResourceDialog(QWidget* parent) : QDialog(parent) {}

  void done(int code) override;
  void reject() override;

  std::function<void()> onOk;
};

// To be called once the .ui is set up and the dialog has its font: lays the controls out in that
// font's dialog units, wires the buttons numbered 1 and 2 to end the dialog with their number
// (other buttons are the dialog's own), fixes the size, and places the dialog at its origin
// relative to its parent's client area. Fonts wider than the one the texts were fitted to would
// cut the static texts off: the units are widened, all alike, until every text fits its control,
// and heightened likewise until every text's line does.
void FinishResourceDialog(ResourceDialog& dialog);

}  // namespace jb
