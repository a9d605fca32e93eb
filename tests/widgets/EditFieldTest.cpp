/*
 * Text travels between a field and a byte string in Windows code page 1252, and these tests check
 * both directions and the limit put on the field itself. FieldTextFromBytes makes the text to show
 * from bytes, and ExactCp1252 goes back, giving nullopt where a character has no byte.
 * LimitToCp1252Buffer keeps a QLineEdit to text that survives the way back, which is tested by
 * typing and pasting into a real field.
 */
#include "tests/fakes/TypeKeys.h"
#include "widgets/EditField.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <optional>
#include <ostream>
#include <string>

namespace jb {
namespace {

using test::TypeKeys;

struct BytesCase {
  const char* name;
  std::string bytes;
  QString text;
};
void PrintTo(const BytesCase& c, std::ostream* os) {
  *os << c.name;
}

class FieldText : public ::testing::TestWithParam<BytesCase> {};

TEST_P(FieldText, ShowsTheBytesUpToTheFirstNulAtMost99) {
  EXPECT_EQ(FieldTextFromBytes(GetParam().bytes), GetParam().text);
}

// Byte 0x80 becomes U+20AC and 0x9F becomes U+0178, while 0x81, which the code page leaves
// undefined, passes through as U+0081. The explicit length 7 keeps the bytes after the NUL in the
// string; without it the string would already end at "Oma".
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldText,
    ::testing::Values(BytesCase{"Windows1252", "M\xFCller \x80\x9F\x81",
                                QStringLiteral("M\u00FCller \u20AC\u0178\u0081")},
                      BytesCase{"EndsAtTheNul", std::string("Oma\0Opa", 7), QStringLiteral("Oma")},
                      BytesCase{"AtMost99", std::string(120, 'x'), QString(99, u'x')},
                      BytesCase{"Empty", "", QString()}),
    [](const ::testing::TestParamInfo<BytesCase>& param) { return param.param.name; });

TEST(ExactCp1252, MapsEveryCharacterOfTheCodePageAndRefusesTheRest) {
  // Byte 0 is left out because it ends the text and could not come back.
  for (int byte = 1; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(ExactCp1252(FieldTextFromBytes(one)), one) << byte;
  }
  EXPECT_EQ(ExactCp1252(QStringLiteral("\u20ACx")), std::string("\x80x"));
  EXPECT_EQ(ExactCp1252(QStringLiteral("x\u03A9")), std::nullopt);
  EXPECT_EQ(ExactCp1252(QStringLiteral("\U0001F600")), std::nullopt);
}

TEST(Cp1252Field, ACharacterOutsideTheCodePageCannotBeTypedOrPasted) {
  QLineEdit field;
  LimitToCp1252Buffer(field);
  field.show();
  TypeKeys(&field, QStringLiteral("Gr\u00FC\u00DF\u03A9e \u20AC\U0001F600!"));
  EXPECT_EQ(field.text(), QStringLiteral("Gr\u00FC\u00DFe \u20AC!"));

  QApplication::clipboard()->setText(QStringLiteral("\u041C\u0430\u043A\u0441"));
  field.paste();
  EXPECT_EQ(field.text(), QStringLiteral("Gr\u00FC\u00DFe \u20AC!"));
  // U+0160 lies outside Latin-1 but has a byte in the code page, so it is accepted.
  QApplication::clipboard()->setText(QStringLiteral("\u0160"));
  field.paste();
  EXPECT_EQ(field.text(), QStringLiteral("Gr\u00FC\u00DFe \u20AC!\u0160"));
}

TEST(Cp1252Field, TakesAt99Characters) {
  QLineEdit field;
  LimitToCp1252Buffer(field);
  TypeKeys(&field, QString(120, u'\u00E4'));
  EXPECT_EQ(field.text(), QString(99, u'\u00E4'));
  EXPECT_EQ(ExactCp1252(field.text()), std::string(99, '\xE4'));
}

}  // namespace
}  // namespace jb
