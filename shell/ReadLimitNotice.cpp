/*
 * Remembers that reading met a limit and leaves telling the user until a paint is over.
 * OversizeFile and Refresh only mark a notice as due; AfterPaint passes a due notice to the
 * deferrer, once per notice. CommandCaption needs none of this state and maps a menu command to
 * its box caption.
 */
#include "shell/ReadLimitNotice.h"

#include <new>
#include <string>
#include <utility>

#include "base/FileBound.h"
#include "base/Paths.h"
#include "editor/EditorMode.h"
#include "exchange/ExchangeCommands.h"
#include "exchange/ForeignImport.h"
#include "exchange/ical/CalendarCommands.h"
#include "shell/MenuCommands.h"

namespace jb {

ReadLimitNotice::ReadLimitNotice(Announcer& announcer, MessageBoxService& boxes, Deferrer defer)
    : boxes_(boxes), defer_(std::move(defer)) {
  announcer.ReportOversizeFile(this);
}

void ReadLimitNotice::OversizeFile(std::int64_t size) {
  // Only the first report sets the size: after 500 and then 700, the box names 500.
  if (!oversize_.due) {
    size_ = size;
  }
  oversize_.due = true;
}

bool ReadLimitNotice::Refresh(const std::function<void()>& refresh) {
  try {
    refresh();
    // Only bad_alloc becomes a notice; other exceptions pass on to the caller.
    return true;
  } catch (const std::bad_alloc&) {
    memory_.due = true;
    return false;
  }
}

void ReadLimitNotice::AfterPaint() {
  ShowOnce(oversize_, [this] {
    boxes_.Beep(BeepKind::Exclamation);
    boxes_.Show(BoxOwner::MainWindow,
                FileTooLargeText(kEventFileName, size_) + std::string(kOversizeScanText),
                kOversizeScanCaption, BoxButtons::Ok);
  });
  ShowOnce(memory_, [this] { ShowOutOfMemory(boxes_, kRefreshCaption); });
}

void ReadLimitNotice::ShowOnce(Notice& notice, std::function<void()> show) {
  if (!notice.due || notice.shown) {
    return;
  }
  // Set before the box is handed over, so that a paint while it is pending or open does not queue
  // a second one.
  notice.shown = true;
  defer_(std::move(show));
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
    case cmd::kImportContacts:
      return kContactsImportCaption;
    case cmd::kImportCalendar:
      return kCalendarImportCaption;
    case cmd::kExportCalendar:
      return kCalendarExportCaption;
    case cmd::kPrint:
      return kPrintCaption;
    default:
      return "Jahresbote";
  }
}

}  // namespace jb
