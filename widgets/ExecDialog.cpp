/*
 * Runs a modal dialog obtained from a factory, or turns a failed creation into a question whose No
 * answer exits the process.
 */
#include "widgets/ExecDialog.h"

#include <QDialog>
#include <new>
#include <string>

namespace jb {

std::optional<int> ExecDialog(const std::function<std::unique_ptr<QDialog>()>& make,
                              MessageBoxService& boxes, ProcessExit& exit) {
  std::unique_ptr<QDialog> dialog;
  try {
    dialog = make();
  } catch (const std::bad_alloc&) {
    // Running out of memory inside make counts as a null result; other exceptions reach the
    // caller.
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

}  // namespace jb
