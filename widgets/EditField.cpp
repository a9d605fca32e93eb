/*
 * Keeps edit fields within what a Windows-1252 buffer of kEditMaxChars bytes can hold, both for
 * text loaded from bytes and for text typed.
 */
#include "widgets/EditField.h"

#include <QLineEdit>
#include <algorithm>

#include "base/Cp1252.h"

namespace jb {

QString FieldTextFromBytes(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  bytes = bytes.substr(0, std::min(bytes.size(), static_cast<std::size_t>(kEditMaxChars)));
  return QString::fromStdU16String(Cp1252ToUtf16(bytes));
}

// One character without a Windows-1252 byte makes the whole result nullopt; empty text gives an
// empty string, so the validator accepts a cleared field.
std::optional<std::string> ExactCp1252(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  for (const QChar c : text) {
    const std::optional<std::uint8_t> byte = UnicodeToCp1252(c.unicode());
    if (!byte)
      return std::nullopt;
    bytes.push_back(static_cast<char>(*byte));
  }
  return bytes;
}

QValidator::State Cp1252Validator::validate(QString& input, int&) const {
  return ExactCp1252(input) ? Acceptable : Invalid;
}

void LimitToCp1252Buffer(QLineEdit& field) {
  field.setMaxLength(kEditMaxChars);
  // The field is the validator's parent and deletes it.
  field.setValidator(new Cp1252Validator(&field));
}

}  // namespace jb
