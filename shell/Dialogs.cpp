#include "shell/Dialogs.h"

#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <algorithm>
#include <cstring>
#include <string>

#include "base/Cp1252.h"
#include "ui_About.h"
#include "ui_Alarm.h"
#include "ui_Hilfe.h"
#include "widgets/ResourceDialog.h"

namespace jb {

namespace {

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

std::unique_ptr<QDialog> MakeAlarmDialog(QWidget* parent, EditBuffer& alarmText) {
  Ui::AlarmDialog ui;
  auto dialog = BuildDialog(parent, ui);
  FinishResourceDialog(*dialog);

  QLineEdit* edit = ui.edit601;
  // The prompt above is a plain label, no buddy: the field is named after it.
  edit->setAccessibleName(ui.promptText->text());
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
