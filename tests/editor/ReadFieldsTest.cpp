// The check of the three fields and the record the editor makes of them; the date's own rules are
// in FieldDateTest.

#include <gtest/gtest.h>

#include "tests/editor/EditorHarness.h"

namespace jb::test {
namespace {

const std::string kOma = EventLine("11", "06", "1950", "Geburtstag", "Oma");

class ReadFieldsTest : public EditorTest {
 protected:
  void SetUp() override { Open(EditorMode::Change, kOma); }
};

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

}  // namespace
}  // namespace jb::test
