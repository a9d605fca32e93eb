#include "shell/ReadLimitNotice.h"

#include <string>
#include <utility>

#include "base/FileBound.h"
#include "base/Paths.h"
#include "editor/EditorMode.h"
#include "exchange/ExchangeCommands.h"
#include "shell/MenuCommands.h"

namespace jb {

ReadLimitNotice::ReadLimitNotice(Announcer& announcer, MessageBoxService& boxes, Deferrer defer)
    : boxes_(boxes), defer_(std::move(defer)) {
  announcer.ReportOversizeFile(this);
}

void ReadLimitNotice::OversizeFile(std::int64_t size) {
  if (!due_) {
    size_ = size;
  }
  due_ = true;
}

void ReadLimitNotice::AfterPaint() {
  if (!due_ || shown_) {
    return;
  }
  shown_ = true;
  defer_([this] {
    boxes_.Beep(BeepKind::Exclamation);
    boxes_.Show(BoxOwner::MainWindow,
                FileTooLargeText(kEventFileName, size_) + std::string(kOversizeScanText),
                kOversizeScanCaption, BoxButtons::Ok);
  });
}

std::string_view CommandCaption(int id) {
  switch (id) {
    case cmd::kNew:
    case cmd::kChange:
    case cmd::kDelete:
      return kEditorCaption;
    case cmd::kImport:
      return kImportCaption;
    case cmd::kExport:
      return kExportCaption;
    case cmd::kPrint:
      return kPrintCaption;
    default:
      return "Jahresbote";
  }
}

}  // namespace jb
