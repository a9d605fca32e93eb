/*
 * A scan that meets UTF-8 lines only raises a flag, which the next finished paint turns into one
 * deferred box.
 */
#include "shell/Utf8FileNotice.h"

#include <utility>

namespace jb {

Utf8FileNotice::Utf8FileNotice(Announcer& announcer, MessageBoxService& boxes, Deferrer defer)
    : announcer_(announcer), boxes_(boxes), defer_(std::move(defer)) {
  announcer_.ReportUtf8Lines(this);
}

void Utf8FileNotice::Utf8Line(std::size_t, std::string_view) {
  // One such line or fifty leave the same flag, so one box.
  due_ = true;
}

void Utf8FileNotice::AfterPaint() {
  if (!due_ || shown_)
    return;
  // Set before the box is queued, so that a further paint queues no second one.
  shown_ = true;
  announcer_.ReportUtf8Lines(nullptr);
  defer_([this] {
    boxes_.Beep(BeepKind::Exclamation);
    boxes_.Show(BoxOwner::MainWindow, kUtf8FileText, kUtf8FileCaption, BoxButtons::Ok);
  });
}

}  // namespace jb
