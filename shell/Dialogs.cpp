#include "shell/Dialogs.h"

#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVariant>
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "base/Cp1252.h"
#include "ui_About.h"
#include "ui_Alarm.h"
#include "ui_Hilfe.h"

namespace jb {

namespace {

// The .ui files give geometry at 2 pixels per dialog unit, so that Designer shows the dialogs at
// the size they had with the classic 8 by 16 pixel system font.
constexpr int kDesignPixelsPerUnit = 2;

// Pixels per 4 horizontal and per 8 vertical dialog units of a font: the average width of the
// letters and the character height, the way dialog units have always been measured.
struct BaseUnits {
  int x;
  int y;
};

BaseUnits DialogBaseUnits(const QFont& font) {
  static const QString kLetters =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const int count = static_cast<int>(kLetters.size());
  const QFontMetrics metrics(font);
  const int x = (metrics.horizontalAdvance(kLetters) + count / 2) / count;
  return {std::max(x, 1), std::max(metrics.height(), 1)};
}

int Scale(int designPixels, int base, int unitsPerBase) {
  const int units = designPixels / kDesignPixelsPerUnit;
  return (units * base + unitsPerBase / 2) / unitsPerBase;
}

QRect ToPixels(const QRect& design, BaseUnits base) {
  return {Scale(design.x(), base.x, 4), Scale(design.y(), base.y, 8),
          Scale(design.width(), base.x, 4), Scale(design.height(), base.y, 8)};
}

// A dialog that ends with the number of the control that ended it, as the program's callers
// expect: Escape and the close box end it with the cancel code; an OK end first runs onOk, which
// copies the fields back into their transfer buffers.
class ResourceDialog : public QDialog {
 public:
  explicit ResourceDialog(QWidget* parent) : QDialog(parent) {}

  void done(int code) override {
    if (code == kIdOk && onOk)
      onOk();
    QDialog::done(code);
  }
  void reject() override { done(kIdCancel); }

  std::function<void()> onOk;
};

// Lays the controls out in the dialog font's units, wires every button to end the dialog with its
// control number, and places the dialog at its origin relative to its parent's client area.
void FinishResourceDialog(ResourceDialog& dialog) {
  BaseUnits base = DialogBaseUnits(dialog.font());
  // Fonts wider than the one the texts were fitted to would cut lines off: widen the units, all
  // alike, until every text fits its control.
  for (const QLabel* label : dialog.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    const int units = label->geometry().width() / kDesignPixelsPerUnit;
    const int advance = label->fontMetrics().horizontalAdvance(label->text());
    if (units > 0)
      base.x = std::max(base.x, (advance * 4 + units - 1) / units);
  }
  for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->setGeometry(ToPixels(child->geometry(), base));
    auto* button = qobject_cast<QPushButton*>(child);
    const QVariant id = child->property("controlId");
    if (button && id.isValid()) {
      QObject::connect(button, &QPushButton::clicked, &dialog,
                       [&dialog, code = id.toInt()] { dialog.done(code); });
    }
  }
  dialog.setFixedSize(ToPixels(QRect(QPoint(), dialog.size()), base).size());

  const QPoint origin = dialog.property("origin").toPoint();
  QPoint topLeft(Scale(origin.x(), base.x, 4), Scale(origin.y(), base.y, 8));
  if (QWidget* parent = dialog.parentWidget())
    topLeft = parent->window()->mapToGlobal(topLeft);
  dialog.move(topLeft);
}

bool HasBoldStyle(const QString& family) {
  const QStringList styles = QFontDatabase::styles(family);
  return std::any_of(styles.begin(), styles.end(), [&](const QString& style) {
    return QFontDatabase::weight(family, style) >= QFont::Bold;
  });
}

// Courier New where it is installed, or the face the font system puts in its place. That face is
// not always one the font system marks as fixed pitch (Noto Sans Mono carries no spacing), and
// then an installed face that is marked stands in, one with a bold style of its own where there is
// one; aliases that lead elsewhere are passed over.
QFont AboutFont(QFont font) {
  font.setStyleHint(QFont::TypeWriter);
  if (QFontInfo(font).fixedPitch())
    return font;
  QString standIn;
  for (const QString& family : QFontDatabase::families()) {
    if (!QFontDatabase::isFixedPitch(family) || QFontInfo(QFont(family)).family() != family)
      continue;
    if (HasBoldStyle(family)) {
      standIn = family;
      break;
    }
    if (standIn.isEmpty())
      standIn = family;
  }
  if (!standIn.isEmpty())
    font.setFamilies({font.family(), standIn});
  return font;
}

template <typename Ui>
std::unique_ptr<ResourceDialog> BuildDialog(QWidget* parent, Ui& ui) {
  auto dialog = std::make_unique<ResourceDialog>(parent);
  ui.setupUi(dialog.get());
  return dialog;
}

}  // namespace

std::optional<int> ExecDialog(const std::function<std::unique_ptr<QDialog>()>& make,
                              MessageBoxService& boxes, ProcessExit& exit) {
  std::unique_ptr<QDialog> dialog;
  try {
    dialog = make();
  } catch (const std::bad_alloc&) {
    dialog.reset();
  }
  if (!dialog) {
    boxes.Beep(BeepKind::Exclamation);
    const std::string text =
        "Error code = " + std::to_string(kErrorDialogNotCreated) + ". Continue?";
    if (boxes.Show(BoxOwner::Focus, text, "Application Error", BoxButtons::YesNo) ==
        BoxAnswer::No) {
      exit.Exit(kErrorDialogNotCreated);
    }
    return std::nullopt;
  }
  return dialog->exec();
}

std::unique_ptr<QDialog> MakeAlarmDialog(QWidget* parent, EditBuffer& alarmText) {
  Ui::AlarmDialog ui;
  auto dialog = BuildDialog(parent, ui);
  FinishResourceDialog(*dialog);

  QLineEdit* edit = ui.edit601;
  constexpr int kMaxChars = static_cast<int>(std::tuple_size_v<EditBuffer>) - 1;
  edit->setMaxLength(kMaxChars);
  const std::size_t length = strnlen(alarmText.data(), alarmText.size());
  edit->setText(QString::fromStdU16String(Cp1252ToUtf16({alarmText.data(), length})));
  // Typing replaces the shown value, as in every dialog whose field gets the focus first.
  edit->selectAll();
  edit->setFocus();

  dialog->onOk = [edit, &alarmText] {
    std::string bytes = Utf16ToCp1252(edit->text().toStdU16String());
    bytes.resize(std::min(bytes.size(), static_cast<std::size_t>(kMaxChars)));
    std::copy(bytes.begin(), bytes.end(), alarmText.begin());
    alarmText[bytes.size()] = '\0';
  };
  return dialog;
}

std::unique_ptr<QDialog> MakeHelpDialog(QWidget* parent) {
  Ui::HelpDialog ui;
  auto dialog = BuildDialog(parent, ui);
  FinishResourceDialog(*dialog);
  return dialog;
}

std::unique_ptr<QDialog> MakeAboutDialog(QWidget* parent) {
  Ui::AboutDialog ui;
  auto dialog = BuildDialog(parent, ui);
  dialog->setFont(AboutFont(dialog->font()));
  FinishResourceDialog(*dialog);
  return dialog;
}

}  // namespace jb
