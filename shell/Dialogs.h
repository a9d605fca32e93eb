#pragma once
// The small dialogs of the main window, built from the .ui files beside this header, and the one
// way the program runs a modal dialog.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "base/Platform.h"

class QDialog;
class QWidget;

namespace jb {

// End codes of dialogs.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// The error code reported for a dialog that could not be created, and the exit code when the
// user then chooses to end the program.
inline constexpr int kErrorDialogNotCreated = -1;

// Runs the dialog that make creates modally and returns its end code. A dialog that cannot be
// created (make returns nullptr) is reported in the box "Error code = %d. Continue?" /
// "Application Error": No ends the program with that code, Yes returns std::nullopt and the
// command is abandoned.
std::optional<int> ExecDialog(const std::function<std::unique_ptr<QDialog>()>& make,
                              MessageBoxService& boxes, ProcessExit& exit);

// Transfer buffer of a 100-character edit field: NUL-terminated Windows-1252 bytes.
using EditBuffer = std::array<char, 100>;

// Dialog ALARM with its edit field 601 holding alarmText; the field's text is copied back into
// alarmText only when the dialog ends with OK.
std::unique_ptr<QDialog> MakeAlarmDialog(QWidget* parent, EditBuffer& alarmText);
std::unique_ptr<QDialog> MakeHelpDialog(QWidget* parent);
std::unique_ptr<QDialog> MakeAboutDialog(QWidget* parent);

}  // namespace jb
