#pragma once
// The dialogs EDITORNEW, EDITORCHANGE and EDITORDELETE: a thin view over a TEventEditor, which
// decides everything (see editor/TEventEditor.h).

#include <memory>

#include "base/Platform.h"
#include "editor/TEventEditor.h"

class QDialog;
class QWidget;

namespace jb {

// The dialog of editor's mode over an editor that Setup has loaded, child of parent. It ends with
// 0 once the editor has committed, with the cancel code for "Abbrechen", Escape and the close box.
// An input/output error of the editor is handed to the fatal stop with boxes and exit where it
// arises.
std::unique_ptr<QDialog> MakeEventEditorDialog(QWidget* parent, TEventEditor& editor,
                                               MessageBoxService& boxes, ProcessExit& exit);

}  // namespace jb
