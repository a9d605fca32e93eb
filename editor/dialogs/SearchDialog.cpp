#include "editor/dialogs/SearchDialog.h"

#include <QLineEdit>

#include "ui_Search.h"
#include "widgets/EditField.h"
#include "widgets/ResourceDialog.h"

namespace jb {

std::unique_ptr<QDialog> MakeSearchDialog(QWidget* parent, std::string_view offered,
                                          std::optional<std::string>& typed) {
  Ui::SearchDialog ui;
  auto dialog = std::make_unique<ResourceDialog>(parent);
  ui.setupUi(dialog.get());
  FinishResourceDialog(*dialog);

  QLineEdit* edit = ui.searchEdit;
  LimitToCp1252Buffer(*edit);
  edit->setText(FieldTextFromBytes(offered));
  // Typing replaces the offered term; Enter takes it as it stands.
  edit->selectAll();
  edit->setFocus();

  dialog->onOk = [edit, &typed] {
    // The validator lets only characters of the code page into the field.
    typed = ExactCp1252(edit->text()).value_or(std::string());
  };
  return dialog;
}

}  // namespace jb
