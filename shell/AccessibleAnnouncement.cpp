/*
 * Offers the announcement to screen readers as one read-only static text.
 * AnnouncementAccessibleText makes the string that AnnouncementView stores, and the interface
 * object keeps no copy: name, value, length and substrings are answered on request, the last three
 * from the view's current text through Text(). The factory at the end links the two, creating an
 * interface when Qt asks for one on such a view.
 */
#include "shell/AccessibleAnnouncement.h"

#include <QAccessible>
#include <fstream>
#include <iterator>
#include <sstream>

#include "base/Cp1252.h"
#include "base/Paths.h"
#include "shell/AnnouncementView.h"

namespace jb {

QString AnnouncementAccessibleText(std::string_view bytes) {
  std::string lines;
  lines.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Only a CR directly before an LF is dropped; a lone CR stays. "a\r\nb\r\n" becomes "a\nb\n"
    // here, and "a\nb" once the last line end is removed below. Just one line end goes, so blank
    // lines before it survive.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
      continue;
    lines.push_back(bytes[i]);
  }
  if (!lines.empty() && lines.back() == '\n')
    lines.pop_back();
  return QString::fromStdU16String(Cp1252ToUtf16(lines));
}

// An empty file gives an empty string, not nullopt: to a reader of the result that is an
// announcement without text, not a failed read.
std::optional<std::string> ReadAnnouncementBytes(const std::string& workDir) {
  std::ifstream file(JoinPath(workDir, kAnnounceFileName), std::ios::binary);
  if (!file)
    return std::nullopt;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  if (file.bad())
    return std::nullopt;
  return std::move(bytes).str();
}

AccessibleAnnouncement::AccessibleAnnouncement(AnnouncementView* view)
    : QAccessibleWidget(view, QAccessible::StaticText) {}

void* AccessibleAnnouncement::interface_cast(QAccessible::InterfaceType type) {
  // The result travels as void*, so the cast must come first: with two base classes, the text
  // interface part need not lie at the address of this.
  if (type == QAccessible::TextInterface)
    return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QString AccessibleAnnouncement::Text() const {
  return static_cast<const AnnouncementView*>(widget())->AccessibleText();
}

QString AccessibleAnnouncement::text(QAccessible::Text kind) const {
  switch (kind) {
    case QAccessible::Name:
      return QString::fromUtf8(kAnnouncementAccessibleName);
    case QAccessible::Description:
      return QString::fromUtf8(kAnnouncementAccessibleDescription);
    case QAccessible::Value:
      return Text();
    default:
      return QAccessibleWidget::text(kind);
  }
}

void AccessibleAnnouncement::selection(int, int* startOffset, int* endOffset) const {
  *startOffset = 0;
  *endOffset = 0;
}

QString AccessibleAnnouncement::text(int startOffset, int endOffset) const {
  const QString whole = Text();
  startOffset = std::clamp(startOffset, 0, static_cast<int>(whole.size()));
  // AT-SPI asks for "up to the end" with -1.
  if (endOffset < 0 || endOffset > whole.size())
    endOffset = static_cast<int>(whole.size());
  // With 10 characters, (4, -1) becomes 4 to 10 and gives the last six; (12, 20) becomes 10 to 10
  // and gives an empty string, as does a reversed range.
  if (endOffset <= startOffset)
    return {};
  return whole.mid(startOffset, endOffset - startOffset);
}

int AccessibleAnnouncement::characterCount() const {
  return static_cast<int>(Text().size());
}

QString AccessibleAnnouncement::attributes(int offset, int* startOffset, int* endOffset) const {
  // One run without attributes over the whole text.
  *startOffset = 0;
  *endOffset = characterCount();
  (void)offset;
  return {};
}

namespace {

QAccessibleInterface* AnnouncementFactory(const QString&, QObject* object) {
  // Decided by the object's C++ type, since the view has no Q_OBJECT and the class name passed in
  // is that of a base class. Returning nullptr leaves other objects to the remaining factories.
  if (auto* view = dynamic_cast<AnnouncementView*>(object))
    return new AccessibleAnnouncement(view);
  return nullptr;
}

}  // namespace

void InstallAccessibleAnnouncement() {
  static const bool installed = [] {
    QAccessible::installFactory(AnnouncementFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace jb
