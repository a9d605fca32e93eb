#pragma once
// Edit fields that hold Windows-1252 text, the bytes of an EditBuffer (base/EditBuffer.h): the
// conversion of those bytes to the field's text and back, and the validator that keeps out every
// character the code page cannot hold.

#include <QValidator>
#include <optional>
#include <string>
#include <string_view>

#include "base/EditBuffer.h"

class QLineEdit;

namespace jb {

// The field text of bytes: up to the first NUL, at most kEditMaxChars characters.
QString FieldTextFromBytes(std::string_view bytes);

// The bytes of a field's text by the exact mapping; nothing when a character has no byte.
std::optional<std::string> ExactCp1252(const QString& text);

// Refuses any text holding a character that Windows-1252 cannot hold, so that such a character
// can be neither typed nor pasted; never rewritten into '?'.
class Cp1252Validator : public QValidator {
 public:
  explicit Cp1252Validator(QObject* parent) : QValidator(parent) {}
  State validate(QString& input, int& pos) const override;
};

// Gives field the limits of a 100-character buffer: at most kEditMaxChars characters, and only
// characters of Windows-1252.
void LimitToCp1252Buffer(QLineEdit& field);

}  // namespace jb
