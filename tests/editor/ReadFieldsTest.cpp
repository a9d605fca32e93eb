// The check of the three fields and the record it makes of them, TrimLeading and LowerChar.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/editor/EditorHarness.h"

namespace jb::test {
namespace {

const std::string kOma = EventLine("11", "06", "1950", "Geburtstag", "Oma");

class ReadFieldsTest : public EditorTest {
 protected:
  void SetUp() override { Open(EditorMode::Change, kOma); }
  std::string Columns1To10() const { return Bytes(editor->CurrentRecord()).substr(0, 10); }
};

// Accepted date texts and the columns 1 to 10 they give ("" for a rejected text). Each part must be
// one run of digits: a day and a month of one or two digits, a year of at most four, then blanks.
struct DateCase {
  const char* text;
  const char* columns;
};

const DateCase kDates[] = {
    {"6.11.1950", "11 06 1950"},
    {"06.11.50", "11 06 1950"},
    {"6.11.5", "11 06 1905"},
    {"6.11.99", "11 06 1999"},
    {"6.11.150", "11 06 0150"},
    {"6.11.0", "11 06 0000"},
    {"6.11.0050", "11 06 1950"},
    {"6.11.", "11 06 0000"},
    {"6.11", "11 06 0000"},
    {"6 11 1950", "11 06 1950"},
    {"6.11 1950", "11 06 1950"},
    {"   6.11.1950", "11 06 1950"},
    {"6.11.1950   ", "11 06 1950"},
    {"6.11 ", "11 06 0000"},
    {"31.2.1990", "02 31 1990"},
    {"1.1.2001", "01 01 2001"},
    {"31.12.9999", "12 31 9999"},
    // Rejected by the old rules too.
    {"0.5.1990", ""},
    {"32.1.1990", ""},
    {"1.13.1990", ""},
    {"1.0.1990", ""},
    {"1-1-1990", ""},
    {"x.1.1990", ""},
    {"E.5.1990", ""},
    {"6.11.19x5", ""},
    {"", ""},
    {"   ", ""},
    {"6", ""},
    {"6.", ""},
    {"6..11.1950", ""},
    {"6. 11.1950", ""},
    {"6\t11.1950", ""},
    // Stored as another date than typed under the old rules; rejected now.
    {"123.4.1999", ""},
    {"6.11.19500", ""},
    {"6.11.19 5", ""},
    {"6.11.1.5", ""},
    {"6.111.1950", ""},
    {"6.11. 1950", ""},
    {"6.11.1950.", ""},
    {"6.11 .1950", ""},
};

TEST_F(ReadFieldsTest, DateTable) {
  for (const DateCase& c : kDates) {
    SCOPED_TRACE(std::string("date text \"") + c.text + "\"");
    editor->SetCurrentRecord(EventRecordFromBytes(kOma));
    Type(c.text, "Oma", "Geburtstag");
    const bool valid = editor->ReadFields();
    EXPECT_EQ(valid, *c.columns != '\0');
    if (valid) {
      EXPECT_EQ(Columns1To10(), c.columns);
    } else {
      EXPECT_EQ(Columns1To10(), "11 06 1950");  // a rejected date leaves the date columns alone
    }
  }
}

TEST_F(ReadFieldsTest, NameAndEventAreTrimmedCutAndPadded) {
  Type("1.2.1990");
  editor->EditField(EditorField::Name, "  Tante Erna " + std::string(30, 'x'));
  editor->EditField(EditorField::Event, std::string(35, 'e'));
  ASSERT_TRUE(editor->ReadFields());
  const TEventRecord& r = editor->CurrentRecord();
  EXPECT_EQ(std::string(r.Name.data(), 36), ("Tante Erna " + std::string(30, 'x')).substr(0, 36));
  EXPECT_EQ(std::string(r.Occasion.data(), 32), std::string(32, 'e'));

  Type("1.2.1990", "Oma", "");
  ASSERT_TRUE(editor->ReadFields());
  EXPECT_EQ(Bytes(editor->CurrentRecord()), EventLine("02", "01", "1990", "", "Oma"));
}

TEST_F(ReadFieldsTest, NamesAndEventsAreWrittenAlsoWhenTheDateIsRejected) {
  Type("32.1.1990", "Opa", "Namenstag");
  EXPECT_FALSE(editor->ReadFields());
  EXPECT_EQ(Bytes(editor->CurrentRecord()), EventLine("11", "06", "1950", "Namenstag", "Opa"));
}

// A line end or a Ctrl-Z pasted into a field would split the record or end the file for the
// readers; it is stored as a blank. Other characters, a tab and bytes of 128 up, stay.
TEST_F(ReadFieldsTest, CharactersThatWouldBreakTheLineBecomeBlanks) {
  Type("1.2.1990", "Oma\r\nOpa\x1A!", "Tag\tder \xC4rzte");
  ASSERT_TRUE(editor->ReadFields());
  EXPECT_EQ(Bytes(editor->CurrentRecord()),
            EventLine("02", "01", "1990", "Tag\tder \xC4rzte", "Oma  Opa !"));
  EXPECT_TRUE(IsRegularEventRecord(editor->CurrentRecord()));
}

// Such a character at the start of a field is a blank that the trimming takes away with the
// others, so that the text starts in the field's first column, as typed without it.
TEST_F(ReadFieldsTest, ALeadingLineEndOrCtrlZIsTrimmedLikeABlank) {
  const struct {
    const char* label;
    std::string before;  // what stands before the text
  } kTexts[] = {
      {"LF", "\n"},
      {"CR", "\r"},
      {"Ctrl-Z", "\x1A"},
      {"CR LF", "\r\n"},
      {"blanks around", " \n  "},
      {"all three", "\x1A\r\n"},
  };
  for (const auto& t : kTexts) {
    SCOPED_TRACE(t.label);
    editor->SetCurrentRecord(EventRecordFromBytes(kOma));
    Type("1.2.1990", (t.before + "Anna").c_str(), (t.before + "Namenstag").c_str());
    ASSERT_TRUE(editor->ReadFields());
    EXPECT_EQ(Bytes(editor->CurrentRecord()), EventLine("02", "01", "1990", "Namenstag", "Anna"));
  }
}

// What the fields make is the whole record: the gap columns are blanks whatever the record held.
TEST_F(ReadFieldsTest, GapColumnsAreBlanks) {
  std::string odd = kOma;
  odd[2] = '-';
  odd[5] = '-';
  odd[10] = '|';
  odd[43] = '|';
  editor->SetCurrentRecord(EventRecordFromBytes(odd));
  Type("6.11.1950", "Oma", "Geburtstag");
  ASSERT_TRUE(editor->ReadFields());
  EXPECT_EQ(Bytes(editor->CurrentRecord()), kOma);
}

TEST_F(ReadFieldsTest, FieldTextsStopAtNulAndNinetyNineCharacters) {
  editor->EditField(EditorField::Name, std::string("Oma\0Opa", 7));
  EXPECT_EQ(Name(), "Oma");
  editor->EditField(EditorField::Event, std::string(150, 'e'));
  EXPECT_EQ(Event().size(), 99u);
}

TEST(TrimLeading, MovesTheTextToTheFrontAndLeavesTheTail) {
  FieldBuffer text;
  text.fill('#');
  std::memcpy(text.data(), "  max\0", 6);
  TEventEditor::TrimLeading(text);
  EXPECT_EQ(std::string(text.data(), 6), std::string("max\0##", 6));
  EXPECT_EQ(text[97], '#');
  EXPECT_EQ(text[98], '#');  // the last two keep what they held
  EXPECT_EQ(text[99], '#');

  FieldBuffer blanks;
  blanks.fill(' ');
  TEventEditor::TrimLeading(blanks);
  EXPECT_EQ(std::string(blanks.data(), 100), std::string(100, ' '));

  FieldBuffer plain{};
  std::memcpy(plain.data(), "Oma", 3);
  TEventEditor::TrimLeading(plain);
  EXPECT_EQ(std::string(plain.data()), "Oma");
}

TEST(LowerChar, FoldsAToZAndTheThreeUmlautsOnly) {
  EXPECT_EQ(TEventEditor::LowerChar('A'), 'a');
  EXPECT_EQ(TEventEditor::LowerChar('Z'), 'z');
  EXPECT_EQ(TEventEditor::LowerChar('a'), 'a');
  EXPECT_EQ(TEventEditor::LowerChar('@'), '@');
  EXPECT_EQ(TEventEditor::LowerChar('['), '[');
  EXPECT_EQ(TEventEditor::LowerChar('\xC4'), '\xE4');  // Ä
  EXPECT_EQ(TEventEditor::LowerChar('\xD6'), '\xF6');  // Ö
  EXPECT_EQ(TEventEditor::LowerChar('\xDC'), '\xFC');  // Ü
  EXPECT_EQ(TEventEditor::LowerChar('\xDF'), '\xDF');  // ß
  EXPECT_EQ(TEventEditor::LowerChar('\xC9'), '\xC9');  // É stays
  EXPECT_EQ(TEventEditor::LowerChar('\xE4'), '\xE4');
}

}  // namespace
}  // namespace jb::test
