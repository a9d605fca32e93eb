#include "shell/NoAnswerBox.h"

#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <cstdlib>
#include <cstring>

#include "base/Cp1252.h"
#include "desktop/SingleInstance.h"
#include "shell/StartupProbes.h"

namespace jb {

namespace {

// Sees the box's first paint, which the box itself, inside its own event loop, does not tell.
class FirstBoxPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || seen_)
      return false;
    const auto* box = qobject_cast<const QMessageBox*>(watched);
    if (box == nullptr)
      return false;
    seen_ = true;
    const char* report = std::getenv(kReportRaiseVariable);
    if (report != nullptr && std::strcmp(report, "1") == 0) {
      const std::string line = std::string(kRaisedMessage) + box->metaObject()->className() + " " +
                               box->windowTitle().toStdString() + ": " + box->text().toStdString() +
                               "\n";
      const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
      (void)written;
    }
    NoteFirstPaint(kNoAnswerExitCode);
    return false;
  }

 private:
  bool seen_ = false;
};

}  // namespace

std::string NoAnswerText(const std::string& dataDir) {
  return "Jahresbote läuft bereits im Datenverzeichnis " + dataDir + ", antwortet aber nicht.";
}

bool HaveWindowSystem() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0')
      return true;
  }
  return false;
}

void ShowNoAnswerBox(MessageBoxService& boxes, const std::string& text) {
  FirstBoxPaint paint;
  qApp->installEventFilter(&paint);
  // Box texts are Windows-1252, as the program's files; a character of the directory's name that
  // it lacks shows as '?'.
  boxes.Show(BoxOwner::None, Utf16ToCp1252(QString::fromStdString(text).toStdU16String()),
             kNoAnswerCaption, BoxButtons::Ok);
  qApp->removeEventFilter(&paint);
}

}  // namespace jb
