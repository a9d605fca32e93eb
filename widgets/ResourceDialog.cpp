/*
 * Converts a dialog laid out in design pixels to the pixels of its actual font and routes its
 * ending through done. FinishResourceDialog takes base units from the font, enlarges them until
 * the labels fit, then scales the direct children, the dialog and its origin by them. It
 * overwrites the design geometry, so a second run would scale the dialog again.
 */
#include "widgets/ResourceDialog.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QVariant>
#include <algorithm>

#include "widgets/ExecDialog.h"

namespace jb {

namespace {

// Rounds to the nearest pixel: 100 design pixels are 50 units, and with base 7 over 4 that gives
// (350 + 2) / 4 = 88.
int Scale(int designPixels, int base, int unitsPerBase) {
  const int units = designPixels / kDesignPixelsPerUnit;
  return (units * base + unitsPerBase / 2) / unitsPerBase;
}

}  // namespace

BaseUnits DialogBaseUnits(const QFont& font) {
  static const QString kLetters =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const int count = static_cast<int>(kLetters.size());
  const QFontMetrics metrics(font);
  const int x = (metrics.horizontalAdvance(kLetters) + count / 2) / count;
  return {std::max(x, 1), std::max(metrics.height(), 1)};
}

QRect DesignToPixels(const QRect& design, BaseUnits base) {
  return {Scale(design.x(), base.x, 4), Scale(design.y(), base.y, 8),
          Scale(design.width(), base.x, 4), Scale(design.height(), base.y, 8)};
}

void ResourceDialog::done(int code) {
  // onOk runs while the dialog is still open, before QDialog::done hides it.
  if (code == kIdOk && onOk)
    onOk();
  QDialog::done(code);
}

void ResourceDialog::reject() {
  // QDialog's own reject would end with 0 instead of the cancel code.
  done(kIdCancel);
}

void FinishResourceDialog(ResourceDialog& dialog) {
  BaseUnits base = DialogBaseUnits(dialog.font());
  // Must precede the loop over the children, since it reads the labels' geometry as design pixels.
  for (const QLabel* label : dialog.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    const int units = label->geometry().width() / kDesignPixelsPerUnit;
    const int advance = label->fontMetrics().horizontalAdvance(label->text());
    // Rounds up: 185 pixels of text in 40 units need (740 + 39) / 40 = 19, which makes the label
    // 190 wide.
    if (units > 0)
      base.x = std::max(base.x, (advance * 4 + units - 1) / units);
    // The line as drawn can be a pixel taller than the font's rounded height, and would lose the
    // foot of its descenders.
    const int lines = label->geometry().height() / kDesignPixelsPerUnit;
    const int drawn =
        label->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), 0, label->text()).height();
    if (lines > 0 && !label->text().isEmpty())
      base.y = std::max(base.y, (drawn * 8 + lines - 1) / lines);
  }
  for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->setGeometry(DesignToPixels(child->geometry(), base));
    auto* button = qobject_cast<QPushButton*>(child);
    const QVariant id = child->property("controlId");
    if (button && id.isValid() && (id.toInt() == kIdOk || id.toInt() == kIdCancel)) {
      QObject::connect(button, &QPushButton::clicked, &dialog,
                       [&dialog, code = id.toInt()] { dialog.done(code); });
    }
  }
  dialog.setFixedSize(DesignToPixels(QRect(QPoint(), dialog.size()), base).size());

  const QPoint origin = dialog.property("origin").toPoint();
  QPoint topLeft(Scale(origin.x(), base.x, 4), Scale(origin.y(), base.y, 8));
  if (QWidget* parent = dialog.parentWidget())
    topLeft = parent->window()->mapToGlobal(topLeft);
  dialog.move(topLeft);
}

}  // namespace jb
