// The search: the next record containing the term ignoring case, from where the file was left;
// a changed term restarts; no wrap-around; edits are kept.

#include <gtest/gtest.h>

#include "tests/editor/EditorHarness.h"

namespace jb::test {
namespace {

std::string Named(const std::string& name, const std::string& month = "01",
                  const std::string& day = "02") {
  return EventLine(month, day, "1950", "Geburtstag", name);
}

// Max in record 2, max in record 5, MAX in record 9; no other record holds the three letters.
const std::vector<std::string> kPeople = {
    Named("Oma"), Named("Max"),         Named("Anna"),     Named("Bert"),
    Named("max"), Named("Cleo"),        Named("Dora"),     Named("Emil"),
    Named("MAX"), Named("Oma und Opa"), Named("\xC4RZTE"), Named("Strau\xDF")};

std::string NameOf(const std::string& name) {
  std::string padded = name;
  padded.resize(36, ' ');
  return padded;
}

class SearchTest : public EditorTest {
 protected:
  void SetUp() override { Open(EditorMode::Change, Joined(kPeople)); }

  // Searches with the user pressing OK on typed, or Escape for nothing; records what was offered.
  EditorUpdate Search(std::optional<std::string> typed) {
    return editor->SearchEvents([this, typed](std::string_view offered) {
      offers.emplace_back(offered);
      return typed;
    });
  }
  // OK on the term as offered.
  EditorUpdate SearchAgain() {
    return editor->SearchEvents([this](std::string_view offered) {
      offers.emplace_back(offered);
      return std::optional<std::string>(offered);
    });
  }
  void ExpectNotFoundBoxes(std::size_t count) {
    ASSERT_EQ(boxes.boxes.size(), count);
    EXPECT_EQ(boxes.boxes,
              std::vector<ScriptedBoxes::Box>(
                  count, {BoxOwner::Focus, "Nicht gefunden", "Suche", BoxButtons::YesNo}));
    EXPECT_EQ(boxes.beeps, std::vector<BeepKind>(count, BeepKind::Exclamation));
  }
  void ExpectShown(std::int32_t number) {
    EXPECT_EQ(editor->CurrentIndex(), number);
    EXPECT_EQ(editor->ScrollPosition(), number);
  }
  std::vector<std::string> offers;
};

TEST_F(SearchTest, FindsEachMatchInTurnIgnoringCaseWithoutWrapping) {
  EXPECT_TRUE(Search("max").fieldsShown);
  EXPECT_EQ(offers.back(), "");  // the first search offers an empty term
  ExpectShown(2);
  EXPECT_EQ(Name(), NameOf("Max"));
  EXPECT_EQ(Date(), "02.01.1950");

  SearchAgain();
  EXPECT_EQ(offers.back(), "max");
  ExpectShown(5);
  SearchAgain();
  ExpectShown(9);
  EXPECT_EQ(Name(), NameOf("MAX"));
  EXPECT_TRUE(boxes.boxes.empty());

  const EditorUpdate none = SearchAgain();
  EXPECT_FALSE(none.fieldsShown);
  ExpectNotFoundBoxes(1);
  ExpectShown(9);  // the shown record stays
  EXPECT_EQ(Name(), NameOf("MAX"));
  SearchAgain();
  ExpectNotFoundBoxes(2);
}

TEST_F(SearchTest, ChangedTermStartsAtTheFirstRecord) {
  Search("max");
  SearchAgain();
  ExpectShown(5);
  Search("oma");
  ExpectShown(1);
  SearchAgain();
  ExpectShown(10);
}

TEST_F(SearchTest, EscapeRepeatsTheOfferedTerm) {
  Search("max");
  Search(std::nullopt);
  ExpectShown(5);
}

TEST_F(SearchTest, UmlautsFoldAndSharpSIsNotSs) {
  Search("\xE4rzte");
  ExpectShown(11);
  Search("strauss");
  ExpectNotFoundBoxes(1);
  Search("STRAU\xDF");
  ExpectShown(12);
}

TEST_F(SearchTest, WholeLineIsSearchedInItsFileForm) {
  Search("02 1950 geb");  // day, year and event across the field borders
  ExpectShown(1);
  Search(std::string(83, 'a'));
  ExpectNotFoundBoxes(1);
}

TEST_F(SearchTest, EmptyTermMatchesTheNextRecord) {
  Search("");  // unchanged from the empty term at the start: continues after record 1
  ExpectShown(2);
  Search("");
  ExpectShown(3);
}

TEST_F(SearchTest, TypedLeadingBlankIsUsedAsTypedAndOfferedTrimmed) {
  Search(" max");  // a blank before max: the gap before the name
  ExpectShown(2);
  SearchAgain();
  EXPECT_EQ(offers.back(), "max");  // offered trimmed, so the term differs and starts again
  ExpectShown(2);
}

TEST_F(SearchTest, ContinuesAfterTheRecordScrolledTo) {
  Search("max");
  ExpectShown(2);
  To(7);
  SearchAgain();
  ExpectShown(9);
}

// Scrolling to a record with a pending change reads nothing, so the search goes on from where
// the file was left before.
TEST_F(SearchTest, ScrollingToAPendingRecordLeavesTheSearchWhereItWas) {
  To(7);
  Type(nullptr, "Doris");
  To(1);
  Search("max");
  ExpectShown(2);
  To(7);
  EXPECT_EQ(Name(), NameOf("Doris"));
  SearchAgain();
  ExpectShown(5);
}

TEST_F(SearchTest, ModifiedFormIsMovedIntoTheTableBeforeTheSearch) {
  Type(nullptr, "Omi");
  std::optional<bool> modifiedWhenAsked;
  std::optional<int> changesWhenAsked;
  editor->SearchEvents([&](std::string_view) {
    modifiedWhenAsked = editor->IsModified(EditorField::Name);
    changesWhenAsked = editor->ChangeCount();
    return std::optional<std::string>("max");
  });
  EXPECT_EQ(modifiedWhenAsked, false);
  EXPECT_EQ(changesWhenAsked, 1);
  ExpectShown(2);
  To(1);
  EXPECT_EQ(Name(), NameOf("Omi"));
  editor->CommitChanges();
  std::vector<std::string> expected = kPeople;
  expected[0] = Named("Omi");
  EXPECT_EQ(Dat(), Joined(expected));
}

TEST_F(SearchTest, ModifiedFormThatIsNotFoundStaysAsTyped) {
  Type("6.11.50");
  Search("niemand");
  ExpectNotFoundBoxes(1);
  EXPECT_EQ(Date(), "6.11.50");
  EXPECT_FALSE(editor->IsModified(EditorField::Date));
  EXPECT_EQ(editor->ChangeCount(), 1);
}

TEST_F(SearchTest, FailedCheckShowsTheScrollingBoxAndNoSearchRuns) {
  To(3);
  Type("0.0.0", "Anna Neu");
  bool asked = false;
  const EditorUpdate update = editor->SearchEvents([&](std::string_view) {
    asked = true;
    return std::optional<std::string>("max");
  });
  EXPECT_TRUE(update.checkFailed);
  EXPECT_FALSE(asked);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Fehler im Datum");
  ExpectShown(3);
  EXPECT_EQ(Date(), "0.0.0");
  EXPECT_TRUE(editor->IsModified(EditorField::Date));
}

TEST_F(SearchTest, EntryThatFillsTheTableCommitsAndNoSearchRuns) {
  for (int i = 0; i < 99; ++i) {
    Type(nullptr, "Wieder Oma");
    ASSERT_FALSE(Up().closed);  // at record 1: each step adds one entry
  }
  Type(nullptr, "Omi");
  bool asked = false;
  const EditorUpdate update = editor->SearchEvents([&](std::string_view) {
    asked = true;
    return std::optional<std::string>("max");
  });
  EXPECT_TRUE(update.closed);
  EXPECT_FALSE(asked);
  std::vector<std::string> expected = kPeople;
  expected[0] = Named("Omi");
  EXPECT_EQ(Dat(), Joined(expected));
}

// The search reads the file; a found record with a pending change shows its newest version.
TEST_F(SearchTest, FoundRecordShowsItsPendingVersion) {
  To(5);
  Type(nullptr, "Maxine");
  Down();
  Type(nullptr, "Christa");
  To(1);
  Search("max");
  ExpectShown(2);
  SearchAgain();
  ExpectShown(5);
  EXPECT_EQ(Name(), NameOf("Maxine"));
  // Found by the file's text although the pending version no longer holds the term.
  Search("cleo");
  ExpectShown(6);
  EXPECT_EQ(Name(), NameOf("Christa"));
}

TEST_F(SearchTest, FoundRecordIsTheOneTheDeleteModeDeletes) {
  Open(EditorMode::Delete, Joined(kPeople));
  Search("max");
  SearchAgain();
  ExpectShown(5);
  boxes.answers = {BoxAnswer::Yes};
  editor->CommitChanges();
  std::vector<std::string> expected = kPeople;
  expected.erase(expected.begin() + 4);
  EXPECT_EQ(Dat(), Joined(expected));
}

TEST_F(SearchTest, NewModeHasNoSearch) {
  Open(EditorMode::New, Joined(kPeople));
  bool asked = false;
  editor->SearchEvents([&](std::string_view) {
    asked = true;
    return std::optional<std::string>("max");
  });
  EXPECT_FALSE(asked);
  EXPECT_EQ(Name(), "");
}

}  // namespace
}  // namespace jb::test
