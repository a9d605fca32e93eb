#pragma once
// Answers Qt's own file dialog (QtFileChooser on the offscreen platform) as a user does: types a
// name and presses the accept button, or cancels; and records what each dialog showed as it
// opened.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/fakes/ModalScript.h"

// Readable failures: QString as its text.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace jb::test {

inline QString WithoutMnemonic(QString text) {
  return text.remove(QLatin1Char('&'));
}

inline QPushButton* AcceptButton(QFileDialog* dialog) {
  auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  if (buttons == nullptr)
    return nullptr;
  for (QAbstractButton* button : buttons->buttons()) {
    if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
      return qobject_cast<QPushButton*>(button);
  }
  return nullptr;
}

// The names the dialog lists in the folder it shows, once every one of expected is there.
inline std::set<std::string> ListedNames(QFileDialog* dialog,
                                         const std::set<std::string>& expected) {
  auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
  std::set<std::string> names;
  if (view == nullptr || view->model() == nullptr)
    return names;
  const auto read = [&] {
    names.clear();
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
      names.insert(view->model()->index(row, 0, root).data().toString().toStdString());
    return std::includes(names.begin(), names.end(), expected.begin(), expected.end());
  };
  (void)QTest::qWaitFor(read, 5000);  // the caller compares what is there
  return names;
}

// What one dialog showed as it opened.
struct SeenDialog {
  QString title;
  QString folder;
  QString preset;  // the text of the name field
  QString acceptText;
  QString rejectText;
  QStringList filters;   // as the filter list shows them
  QStringList patterns;  // of the filter, as a desktop's dialog is given them
  QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
  QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
  bool confirmsOverwrite = true;
};

// Answers each file dialog in turn as it opens, and records what it showed; a ModalScript, so that
// a dialog beyond the script is cancelled. So is a dialog that stays open two seconds after its
// answer (Qt asked something, which is recorded and refused), so that a fault cannot hang the
// test.
class FileDialogScript : public ModalScript<QFileDialog> {
 public:
  explicit FileDialogScript(std::vector<Step> steps)
      : ModalScript(Settled(std::move(steps)),
                    {.taken = [this](QFileDialog* dialog) { Record(dialog); },
                     .other = [this](QWidget* modal) { Refuse(modal); }}) {}

  std::vector<SeenDialog> seen;
  std::vector<QString> questions;  // Qt's own boxes over the dialog

 private:
  static std::vector<Step> Settled(std::vector<Step> steps) {
    std::vector<Step> settled;
    for (Step& step : steps) {
      settled.push_back([step = std::move(step)](QFileDialog* dialog) {
        step(dialog);
        QTimer::singleShot(2000, dialog, [dialog] {
          if (dialog->isVisible())
            dialog->reject();
        });
      });
    }
    return settled;
  }
  void Refuse(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      questions.push_back(box->text());
      box->reject();
    }
  }
  void Record(QFileDialog* dialog) {
    SeenDialog s;
    s.title = dialog->windowTitle();
    s.folder = dialog->directory().absolutePath();
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
      s.preset = edit->text();
    if (QPushButton* accept = AcceptButton(dialog))
      s.acceptText = WithoutMnemonic(accept->text());
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
      if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel))
        s.rejectText = WithoutMnemonic(cancel->text());
    }
    if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
      for (int i = 0; i < combo->count(); ++i)
        s.filters << combo->itemText(i);
    }
    for (const QString& filter : dialog->nameFilters()) {
      const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
      s.patterns << filter.mid(open + 1).chopped(1).split(QLatin1Char(' '));
    }
    s.acceptMode = dialog->acceptMode();
    s.fileMode = dialog->fileMode();
    s.confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    seen.push_back(s);
  }
};

// Types name into the name field and presses the accept button, as a user does.
inline FileDialogScript::Step Type(const QString& name) {
  return [name](QFileDialog* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    // With the keyboard in the name field, as for a user who types, so that a name typed over a
    // file the dialog shows selected replaces it.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    edit->setFocus();
    edit->setText(name);
    QPushButton* accept = AcceptButton(dialog);
    ASSERT_NE(accept, nullptr);
    ASSERT_TRUE(accept->isEnabled()) << name.toStdString();
    // From the dialog's own loop, so that a box Qt opens over it does not stop the script.
    QMetaObject::invokeMethod(accept, &QPushButton::click, Qt::QueuedConnection);
  };
}

inline FileDialogScript::Step CancelDialog() {
  return [](QFileDialog* dialog) { dialog->reject(); };
}

}  // namespace jb::test
