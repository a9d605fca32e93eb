#pragma once
// What a screen reader learns of the announcement view. The view paints its lines by hand, so
// without this QtWidgets would offer an empty scroll area; here it is static text holding the
// whole of ANSAGE.TXT, also the lines below the last one the window draws.

#include <QAccessibleWidget>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace jb {

class AnnouncementView;

inline constexpr char kAnnouncementAccessibleName[] = "Ansage";
inline constexpr char kAnnouncementAccessibleDescription[] =
    "Die Ereignisse um den heutigen Tag, wie sie in ANSAGE.TXT stehen";

// ANSAGE.TXT's bytes (Windows-1252, CR LF or LF lines) as the accessible text: its lines joined by
// "\n", without a line end after the last.
QString AnnouncementAccessibleText(std::string_view bytes);

// The bytes of workDir's ANSAGE.TXT; nullopt when it cannot be read.
std::optional<std::string> ReadAnnouncementBytes(const std::string& workDir);

class AccessibleAnnouncement : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit AccessibleAnnouncement(AnnouncementView* view);

  void* interface_cast(QAccessible::InterfaceType type) override;
  QString text(QAccessible::Text kind) const override;

  // Read only, without a caret: there is nothing to select or to move.
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

 private:
  QString Text() const;
};

// Lets QAccessible find AccessibleAnnouncement for every AnnouncementView. Only a factory
// installed after QtWidgets' own is asked before it, and that one claims every widget: so this
// must run once a QApplication exists. Installs once however often it is called.
void InstallAccessibleAnnouncement();

}  // namespace jb
