#include "base/Cp1252.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace jb {
namespace {

TEST(Cp1252, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  std::set<char16_t> images;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const char16_t unit = Cp1252ToUnicode(byte);
    EXPECT_EQ(UnicodeToCp1252(unit), byte) << b;
    images.insert(unit);
    all.push_back(static_cast<char>(byte));
  }
  EXPECT_EQ(images.size(), 256u);  // no two bytes look alike on screen
  EXPECT_EQ(Utf16ToCp1252(Cp1252ToUtf16(all)), all);
}

TEST(Cp1252, MapsTheCodePage) {
  struct Case {
    std::uint8_t byte;
    char16_t unit;
  };
  const std::vector<Case> cases = {
      {0x41, u'A'},      {0x80, u'\u20AC'}, {0x8A, u'\u0160'}, {0x9F, u'\u0178'}, {0xA0, u'\u00A0'},
      {0xC4, u'\u00C4'}, {0xDF, u'\u00DF'}, {0xE4, u'\u00E4'}, {0xFF, u'\u00FF'}, {0x81, u'\u0081'},
      {0x8D, u'\u008D'}, {0x8F, u'\u008F'}, {0x90, u'\u0090'}, {0x9D, u'\u009D'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp1252ToUnicode(c.byte), c.unit) << int(c.byte);
  }
}

TEST(Cp1252, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  EXPECT_FALSE(UnicodeToCp1252(u'\u0080').has_value());  // 0x80 is the euro sign here
  EXPECT_FALSE(UnicodeToCp1252(u'\u0100').has_value());
  EXPECT_EQ(Utf16ToCp1252(u"M\u00E4rz \u0100 \u20AC"), "M\xE4rz ? \x80");
  EXPECT_EQ(Utf16ToCp1252(u"a\U0001F600b"), "a?b");  // one character, one mark
  EXPECT_EQ(Utf16ToCp1252(std::u16string{u'a', u'\xD800', u'b'}), "a?b");
}

TEST(Cp1252, ToUtf8KeepsOrReplacesTheControlCharacters) {
  // "Jürgen\t€", CR LF, a form feed, DEL and an undefined byte.
  const std::string bytes = "J\xFCrgen\t\x80\r\n\f\x7F\x81";
  EXPECT_EQ(Cp1252ToUtf8(bytes), "J\xC3\xBCrgen\t\xE2\x82\xAC\r\n\f\x7F\xC2\x81");
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_EQ(Cp1252ToUtf8(bytes, Utf8Controls::Replaced),
            "J\xC3\xBCrgen" + fffd + "\xE2\x82\xAC" + fffd + fffd + fffd + fffd + fffd);
  std::string four;
  AppendUtf8(four, U'\U0001F600');
  EXPECT_EQ(four, "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace jb

TEST(Utf8, IsValidUtf8TakesWellFormedTextOnly) {
  const struct {
    std::string_view text;
    bool valid;
  } kCases[] = {
      {"", true},
      {"Anna", true},
      {"J\xC3\xBCrgen", true},      // ü
      {"\xE2\x82\xAC 5", true},     // €
      {"\xF0\x9F\x8E\x82", true},   // a birthday cake, beyond the BMP
      {"J\xFCrgen", false},         // Windows-1252's ü
      {"\xC3", false},              // cut short at the end
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"ok \x80 then ok", false},   // a stray continuation byte
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(jb::IsValidUtf8(c.text), c.valid) << testing::PrintToString(std::string(c.text));
  }
}
