#pragma once
// The one way the program runs a modal dialog, and the end codes its dialogs end with.

#include <functional>
#include <memory>
#include <optional>

#include "base/Platform.h"

class QDialog;

namespace jb {

// End codes of dialogs: the numbers of the controls that end them.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// The error code reported for a dialog that could not be created, and the exit code when the
// user then chooses to end the program.
inline constexpr int kErrorDialogNotCreated = -1;

// Runs the dialog that make creates modally and returns its end code; the dialog is disposed of
// before it returns. A dialog that cannot be created (make returns nullptr) is reported in the box
// "Error code = %d. Continue?" / "Application Error": No ends the program with that code, Yes
// returns std::nullopt and the command is abandoned.
std::optional<int> ExecDialog(const std::function<std::unique_ptr<QDialog>()>& make,
                              MessageBoxService& boxes, ProcessExit& exit);

}  // namespace jb
