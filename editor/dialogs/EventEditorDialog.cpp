#include "editor/dialogs/EventEditorDialog.h"

#include <QCoreApplication>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string>

#include "base/FileBound.h"
#include "base/IoError.h"
#include "editor/dialogs/SearchDialog.h"
#include "editor/dialogs/SquareThumbStyle.h"
#include "ui_EditorChange.h"
#include "ui_EditorDelete.h"
#include "ui_EditorNew.h"
#include "widgets/EditField.h"
#include "widgets/ExecDialog.h"
#include "widgets/ResourceDialog.h"

namespace jb {

namespace {

constexpr std::array<EditorField, 3> kFields = {EditorField::Date, EditorField::Name,
                                                EditorField::Event};

std::optional<ScrollAction> ActionOf(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      return ScrollAction::LineUp;
    case QAbstractSlider::SliderSingleStepAdd:
      return ScrollAction::LineDown;
    case QAbstractSlider::SliderPageStepSub:
      return ScrollAction::PageUp;
    case QAbstractSlider::SliderPageStepAdd:
      return ScrollAction::PageDown;
    case QAbstractSlider::SliderToMinimum:
      return ScrollAction::Top;
    case QAbstractSlider::SliderToMaximum:
      return ScrollAction::Bottom;
    case QAbstractSlider::SliderMove:
      return ScrollAction::Thumb;
    default:
      return std::nullopt;
  }
}

class EventEditorDialog : public ResourceDialog {
 public:
  EventEditorDialog(QWidget* parent, TEventEditor& editor, MessageBoxService& boxes,
                    ProcessExit& exit)
      : ResourceDialog(parent), editor_(editor), boxes_(boxes), exit_(exit) {
    switch (editor.Mode()) {
      case EditorMode::New: {
        Ui::EditorNewDialog ui;
        Build(ui);
        break;
      }
      case EditorMode::Change: {
        Ui::EditorChangeDialog ui;
        Build(ui);
        break;
      }
      case EditorMode::Delete: {
        Ui::EditorDeleteDialog ui;
        Build(ui);
        break;
      }
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Page Up and Page Down in a field step one record, as the scroll bar's arrows do.
    if (event->type() == QEvent::KeyPress &&
        std::find(fields_.begin(), fields_.end(), watched) != fields_.end()) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        scrollBar_->triggerAction(key == Qt::Key_PageUp ? QAbstractSlider::SliderSingleStepSub
                                                        : QAbstractSlider::SliderSingleStepAdd);
        return true;
      }
    }
    return ResourceDialog::eventFilter(watched, event);
  }

 private:
  template <typename Ui>
  void Build(Ui& ui) {
    ui.setupUi(this);
    // The template's Times New Roman, or the desktop's serif face where it is missing.
    QFont templateFont = font();
    templateFont.setStyleHint(QFont::Serif);
    setFont(templateFont);
    FinishResourceDialog(*this);

    fields_ = {ui.dateEdit, ui.nameEdit, ui.eventEdit};
    // The visible labels ("Am", "hat/haben", "das Ereignis") are parts of a sentence and no
    // buddies; a screen reader gets what each field holds.
    ui.dateEdit->setAccessibleName(QStringLiteral("Datum"));
    ui.nameEdit->setAccessibleName(QStringLiteral("Name"));
    ui.eventEdit->setAccessibleName(QStringLiteral("Ereignis"));
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      QLineEdit* field = fields_[i];
      LimitToCp1252Buffer(*field);
      field->setReadOnly(editor_.FieldsReadOnly());
      field->installEventFilter(this);
      // Only what the user does: the texts the editor sets arrive through setText.
      connect(field, &QLineEdit::textEdited, this, [this, i] { FieldEdited(i); });
    }

    scrollBar_ = ui.recordScrollBar;
    scrollBar_->setAccessibleName(QStringLiteral("Einträge blättern"));
    auto* style = new SquareThumbStyle;
    style->setParent(scrollBar_);
    scrollBar_->setStyle(style);
    scrollBar_->setRange(editor_.ScrollLow(), editor_.ScrollHigh());
    scrollBar_->setSingleStep(TEventEditor::kLineStep);
    scrollBar_->setPageStep(TEventEditor::kPageStep);
    scrollBar_->setValue(editor_.ScrollPosition());
    // Every move of the user's reaches the editor here, and only the user's: the thumb the editor
    // sets through setValue triggers no action.
    connect(scrollBar_, &QAbstractSlider::actionTriggered, this,
            [this](int action) { ScrollActionTriggered(action); });

    connect(ui.commitButton, &QPushButton::clicked, this, [this] { CommitClicked(); });
    if constexpr (requires { ui.searchButton; }) {
      connect(ui.searchButton, &QPushButton::clicked, this, [this] { SearchClicked(); });
    }

    ShowFields();
    fields_[0]->selectAll();
    fields_[0]->setFocus();
  }

  void ShowFields() {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      fields_[i]->setText(FieldTextFromBytes(editor_.FieldText(kFields[i])));
      // From the start of the text, as it is read: the name's trailing blanks are not what counts.
      fields_[i]->setCursorPosition(0);
    }
  }

  void FieldEdited(std::size_t i) {
    // The validator lets only characters of the code page into a field.
    if (const std::optional<std::string> bytes = ExactCp1252(fields_[i]->text())) {
      editor_.EditField(kFields[i], *bytes);
    }
  }

  // Runs one operation of the editor; an input/output error stops the program here, inside the
  // slot, and never unwinds through the event loop. An EREIGNIS.DAT grown beyond the bound, or
  // memory that ran out, ends the dialog as "Abbrechen" does, after a box: the editor may be
  // half-way through the operation, and nothing has been written.
  template <typename Operation>
  EditorUpdate Guarded(Operation&& operation) {
    busy_ = true;
    EditorUpdate update;
    bool refused = true;
    try {
      update = operation();
      refused = false;
    } catch (const IoError& error) {
      FatalStop(error, boxes_, exit_);
    } catch (const FileTooLarge& refusal) {
      ShowFileTooLarge(boxes_, refusal, kEditorCaption, BoxOwner::Focus);
    } catch (const std::bad_alloc&) {
      ShowOutOfMemory(boxes_, kEditorCaption, BoxOwner::Focus);
    }
    busy_ = false;
    if (refused)
      reject();
    return update;
  }

  void Apply(const EditorUpdate& update) {
    scrollBar_->setValue(editor_.ScrollPosition());
    if (update.fieldsShown)
      ShowFields();
    if (update.closed)
      done(0);
  }

  void ScrollActionTriggered(int action) {
    const std::optional<ScrollAction> kind = ActionOf(action);
    // An action that comes while a box of the editor waits (the repeat of a held arrow) is none
    // of the user's: the thumb goes back where the editor has it.
    if (!kind || busy_ || editor_.Closed()) {
      if (busy_)
        scrollBar_->setSliderPosition(scrollBar_->value());
      return;
    }
    const int position = scrollBar_->sliderPosition();
    const EditorUpdate update = Guarded([&] { return editor_.ScrollMoved(*kind, position); });
    Apply(update);
    if (update.checkFailed) {
      // The box was this action's answer: the drag or the held arrow that led to it ends here,
      // so that moving on cannot check again at once.
      busy_ = true;
      EndUserScroll();
      busy_ = false;
    }
  }

  void EndUserScroll() {
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(scrollBar_, &release);
  }

  void CommitClicked() {
    if (busy_ || editor_.Closed())
      return;
    Apply(Guarded([&] { return editor_.CommitChanges(); }));
  }

  void SearchClicked() {
    if (busy_ || editor_.Closed())
      return;
    Apply(Guarded([&] {
      return editor_.SearchEvents(
          [this](std::string_view offered) { return AskSearchTerm(offered); });
    }));
  }

  std::optional<std::string> AskSearchTerm(std::string_view offered) {
    std::optional<std::string> typed;
    ExecDialog([&] { return MakeSearchDialog(this, offered, typed); }, boxes_, exit_);
    return typed;
  }

  TEventEditor& editor_;
  MessageBoxService& boxes_;
  ProcessExit& exit_;
  std::array<QLineEdit*, 3> fields_{};
  QScrollBar* scrollBar_ = nullptr;
  bool busy_ = false;  // an operation of the editor runs, perhaps with a box open
};

}  // namespace

std::unique_ptr<QDialog> MakeEventEditorDialog(QWidget* parent, TEventEditor& editor,
                                               MessageBoxService& boxes, ProcessExit& exit) {
  return std::make_unique<EventEditorDialog>(parent, editor, boxes, exit);
}

}  // namespace jb
