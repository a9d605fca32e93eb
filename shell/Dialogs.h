#pragma once
// The small dialogs of the main window, built from the .ui files beside this header.

#include <memory>

#include "widgets/EditField.h"
#include "widgets/ExecDialog.h"

class QDialog;
class QWidget;

namespace jb {

// Dialog ALARM with its edit field 601 holding alarmText; the field's text is copied back into
// alarmText only when the dialog ends with OK.
std::unique_ptr<QDialog> MakeAlarmDialog(QWidget* parent, EditBuffer& alarmText);
std::unique_ptr<QDialog> MakeHelpDialog(QWidget* parent);
std::unique_ptr<QDialog> MakeAboutDialog(QWidget* parent);

}  // namespace jb
