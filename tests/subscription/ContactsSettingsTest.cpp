#include "subscription/ContactsSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/IoError.h"
#include "tests/fakes/FailingCalls.h"
#include "tests/fakes/NotRegularFiles.h"
#include "tests/fakes/SparseFile.h"
#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

using test::TempDir;

std::array<char, kEventLineWidth> Columns(std::string_view text) {
  std::array<char, kEventLineWidth> columns;
  columns.fill(' ');
  for (std::size_t i = 0; i < text.size() && i < columns.size(); ++i) {
    columns[i] = text[i];
  }
  return columns;
}

// Every byte value once in a string, and in a record's columns (the last 80 of them after the
// first 176 in another record).
std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    bytes += static_cast<char>(b);
  }
  return bytes;
}

ContactsSettings Sample() {
  ContactsSettings settings;
  settings.address = "https://cloud.example.org";
  settings.user = "anna";
  settings.addressBook =
      "https://cloud.example.org/remote.php/dav/addressbooks/users/anna/contacts/";
  settings.addressBookName = "Kontakte von Anna Müller";
  settings.syncToken = "http://sabre.io/ns/sync/42";
  settings.lastCheck = 1767139200;
  settings.lastError = "Der Server cloud.example.org wurde nicht gefunden.";
  settings.passwordRejected = true;
  settings.cards.push_back(
      {"/dav/anna/contacts/a.vcf",
       "\"3-1\"",
       "urn:uuid:a",
       {Columns("05 17 1950 Geburtstag                       Anna M\xFCller"),
        Columns("06 20 2005 Hochzeitstag                     Anna M\xFCller")}});
  settings.cards.push_back({"/dav/anna/contacts/b.vcf", "\"7\"", "", {}});
  return settings;
}

// Round trips: what is written is read back exactly.
struct RoundTripCase {
  const char* name;
  ContactsSettings settings;
  friend void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<RoundTripCase> RoundTripCases() {
  std::vector<RoundTripCase> cases;
  cases.push_back({"Empty", ContactsSettings{}});
  cases.push_back({"Sample", Sample()});
  {
    // Every byte in every text field: a file name in a folder, a server's token may be anything.
    ContactsSettings s = Sample();
    const std::string all = AllBytes();
    s.address = s.user = s.addressBook = s.addressBookName = s.syncToken = s.lastError = all;
    s.cards[0].href = s.cards[0].etag = s.cards[0].uid = all;
    cases.push_back({"EveryByteInEveryText", s});
  }
  {
    // Every byte in a record's columns, in four records that between them hold all 256.
    ContactsSettings s;
    const std::string all = AllBytes() + AllBytes();
    SubscribedCard card{"a.vcf", "1-2-3", "", {}};
    for (std::size_t at = 0; at + kEventLineWidth <= all.size(); at += kEventLineWidth) {
      card.records.push_back(Columns(std::string_view(all).substr(at, kEventLineWidth)));
    }
    card.records.push_back(Columns(""));
    s.cards.push_back(card);
    cases.push_back({"EveryByteInTheColumns", s});
  }
  {
    ContactsSettings s = Sample();
    s.address = " /home/anna/Kontakte ";  // blanks around a value are its own
    s.lastError = "a\\nb\\x41\\";         // text that looks like escapes
    s.lastCheck = -1;
    cases.push_back({"BlanksAndBackslashes", s});
  }
  {
    // Two cards of one href may not come from a server, but the file keeps what it is given.
    ContactsSettings s = Sample();
    s.cards.push_back(s.cards[0]);
    cases.push_back({"RepeatedCard", s});
  }
  return cases;
}

class ContactsSettingsRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ContactsSettingsRoundTripTest, ReadsBackWhatItWrote) {
  const ContactsSettings& settings = GetParam().settings;
  const std::string text = ContactsSettingsText(settings);
  const std::optional<ContactsSettings> read = ParseContactsSettings(text);
  ASSERT_TRUE(read.has_value()) << text;
  EXPECT_EQ(*read, settings) << text;
  // One line per key: no byte of a value ends a line, or is anything but UTF-8 text.
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    ASSERT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F))
        << "byte " << int(byte) << " at " << at;
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, ContactsSettingsRoundTripTest,
                         ::testing::ValuesIn(RoundTripCases()),
                         [](const auto& row) { return std::string(row.param.name); });

// The file's layout as it stands on disk: a later version, and the user looking at it, read this.
TEST(ContactsSettingsTextTest, WritesTheCommentTheSubscriptionAndEachCard) {
  ContactsSettings s;
  s.address = "/home/anna/Kontakte";
  s.lastCheck = 1767139200;
  s.lastError = "Zeile 1\nZeile 2\\";
  s.cards.push_back({"anna.vcf",
                     "412-1767139200123456789-99",
                     "urn:uuid:1",
                     {Columns("05 17 1950 Geburtstag \\ \x80\x81\t")}});
  const std::string text = ContactsSettingsText(s);
  const std::string_view firstLine = std::string_view(text).substr(0, text.find('\n'));
  EXPECT_TRUE(firstLine.starts_with("; ")) << firstLine;
  EXPECT_NE(firstLine.find("Jahresbote"), std::string_view::npos) << firstLine;
  EXPECT_EQ(text.substr(text.find('\n') + 1),
            "[Abonnement]\n"
            "Adresse=/home/anna/Kontakte\n"
            "Benutzer=\n"
            "Adressbuch=\n"
            "Adressbuchname=\n"
            "SyncToken=\n"
            "LetzterAbgleich=1767139200\n"
            "LetzterFehler=Zeile 1\\nZeile 2\\\\\n"
            "PasswortAbgelehnt=0\n"
            "\n"
            "[Karte]\n"
            "Href=anna.vcf\n"
            "ETag=412-1767139200123456789-99\n"
            "UID=urn:uuid:1\n"
            "Ereignis=05 17 1950 Geburtstag \\\\ \xE2\x82\xAC\\x81\\x09" +
                std::string(kEventLineWidth - 27, ' ') + "\n");
}

// What a later version may add, and what an older one of ours may lack.
TEST(ParseContactsSettingsTest, PassesOverWhatItDoesNotKnow) {
  const std::optional<ContactsSettings> read = ParseContactsSettings(
      "; comment\n"
      "# another\n"
      "Vorher=1\n"
      "[Abonnement]\r\n"
      "Adresse=/srv/kontakte\r\n"
      "Neu=irgendwas \\q\n"
      "LetzterAbgleich=12x\n"
      "PasswortAbgelehnt=ja\n"
      "\n"
      "[Sprache]\n"
      "Adresse=nicht diese\n"
      "Stimme=\\q\n"
      "[Karte]\n"
      "Href=a.vcf\n"
      "Farbe=blau\n");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->address, "/srv/kontakte");
  EXPECT_EQ(read->lastCheck, 0);  // not a number: never checked
  EXPECT_FALSE(read->passwordRejected);
  ASSERT_EQ(read->cards.size(), 1u);
  EXPECT_EQ(read->cards[0].href, "a.vcf");
  EXPECT_TRUE(read->cards[0].records.empty());
}

// A card whose event cannot be read loses it, and its ETag and the sync token, so that the next
// check fetches the card again instead of keeping it without that event; the other cards and
// events stay.
TEST(ParseContactsSettingsTest, ACardWithAnUnreadableEventIsFetchedAgain) {
  const std::string good = "05 17 1950 Geburtstag";
  const std::string goodLine = "Ereignis=" + good + std::string(kEventLineWidth - good.size(), ' ');
  struct Bad {
    const char* name;
    std::string line;
  };
  const std::vector<Bad> bads = {
      {"TooShort", "Ereignis=05 17 1950 Geburtstag"},
      {"TooLong", goodLine + "x"},
      {"UnknownEscape", "Ereignis=\\q" + std::string(kEventLineWidth - 1, ' ')},
      {"CutEscape", "Ereignis=" + std::string(kEventLineWidth - 1, ' ') + "\\x4"},
      {"OutsideWindows1252", "Ereignis=\xE2\x82\xB9" + std::string(kEventLineWidth - 1, ' ')},
      {"BadEscapeInTheHref", "Href=\\q"},
  };
  for (const Bad& bad : bads) {
    SCOPED_TRACE(bad.name);
    const std::optional<ContactsSettings> read = ParseContactsSettings(
        "[Abonnement]\nAdresse=/srv\nSyncToken=t1\n"
        "[Karte]\nHref=a.vcf\nETag=1-2-3\n" +
        goodLine + "\n" + bad.line + "\n" + goodLine +
        "\n"
        "[Karte]\nHref=b.vcf\nETag=4-5-6\n" +
        goodLine + "\n");
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->cards.size(), 2u);
    EXPECT_EQ(read->cards[0].etag, "");
    EXPECT_EQ(read->cards[0].records, std::vector(2, Columns(good)));
    EXPECT_EQ(read->cards[0].href, "a.vcf");
    EXPECT_EQ(read->cards[1].etag, "4-5-6");
    EXPECT_EQ(read->cards[1].records, std::vector{Columns(good)});
    EXPECT_EQ(read->address, "/srv");
    EXPECT_EQ(read->syncToken, "");
  }
  // Where every card reads, the token stays.
  const std::optional<ContactsSettings> whole = ParseContactsSettings(
      "[Abonnement]\nSyncToken=t1\n[Karte]\nHref=a.vcf\nETag=1-2-3\n" + goodLine + "\n");
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->syncToken, "t1");
  EXPECT_EQ(whole->cards[0].etag, "1-2-3");
}

// Bytes that are no KONTAKTE.INI of ours are none at all: the program follows nothing then, and
// the next "Übernehmen" writes the file anew.
TEST(ParseContactsSettingsTest, TakesNothingElseForTheFile) {
  struct NotTheFile {
    const char* name;
    std::string bytes;
  };
  std::string junk;
  for (int i = 0; i < 4096; ++i) {
    junk += static_cast<char>((i * 7919) & 0xFF);
  }
  const std::vector<NotTheFile> cases = {
      {"Empty", ""},
      {"NoSubscription", "; Jahresbote\n[Karte]\nHref=a.vcf\n"},
      {"OnlyKeys", "Adresse=/srv/kontakte\n"},
      {"BinaryJunk", junk},
      {"JunkAfterTheSection", "[Abonnement]\nAdresse=/srv\n" + junk},
      {"NulByte", std::string("[Abonnement]\nAdresse=/s\0rv\n", 25)},
      {"LineWithoutKey", "[Abonnement]\nAdresse=/srv\nkein Schlüssel\n"},
      {"UnclosedSection", "[Abonnement\nAdresse=/srv\n"},
      {"IllFormedUtf8", "[Abonnement]\nAdresse=/srv/M\xFCller\n"},
      {"BadEscapeInTheSubscription", "[Abonnement]\nAdresse=/srv\\\n"},
      {"CutHexEscape", "[Abonnement]\nSyncToken=\\x4"},
  };
  for (const NotTheFile& c : cases) {
    EXPECT_FALSE(ParseContactsSettings(c.bytes).has_value()) << c.name;
  }
}

class ContactsSettingsFileTest : public ::testing::Test {
 protected:
  std::string Ini() const { return dir.File("KONTAKTE.INI"); }
  TempDir dir;
};

TEST_F(ContactsSettingsFileTest, WritesAndReadsKontakteIni) {
  EXPECT_FALSE(ReadContactsSettings(dir.Path()).has_value());
  WriteContactsSettings(dir.Path(), Sample());
  EXPECT_EQ(dir.Read("KONTAKTE.INI"), ContactsSettingsText(Sample()));
  EXPECT_EQ(ReadContactsSettings(dir.Path()), Sample());
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"KONTAKTE.INI"});
}

TEST_F(ContactsSettingsFileTest, ReadsNothingFromAFileThatIsNone) {
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
  };
  const std::vector<Case> cases = {
      {"Junk", [](const std::string& path) { test::WriteSparse(path, "\x01\x02\x03", 3); }},
      {"ADirectory", [](const std::string& path) { std::filesystem::create_directory(path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Ini());
    c.make(Ini());
    EXPECT_FALSE(ReadContactsSettings(dir.Path()).has_value());
  }
  // Neither waited on nor read for ever.
  for (const test::NotRegularFile& kind :
       {test::not_regular::kFifo, test::not_regular::kLinkToDevZero,
        test::not_regular::kLinkToItself}) {
    SCOPED_TRACE(kind.name);
    std::filesystem::remove_all(Ini());
    kind.make(Ini());
    EXPECT_FALSE(ReadContactsSettings(dir.Path()).has_value());
  }
}

// Every system call of the replacement failing in turn: KONTAKTE.INI is old or new, never part of
// either, nothing is left beside it, and the error names the file's place of the step.
TEST_F(ContactsSettingsFileTest, AFailedWriteLeavesTheOldFile) {
  ContactsSettings old = Sample();
  old.cards.resize(1);
  const std::string oldText = ContactsSettingsText(old);
  ContactsSettings fresh = Sample();
  fresh.syncToken = "http://sabre.io/ns/sync/43";
  const std::string freshText = ContactsSettingsText(fresh);
  const auto check = [&](const std::optional<IoError>& error, bool clean) {
    const std::string now = dir.Read("KONTAKTE.INI");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"KONTAKTE.INI"});
    if (clean) {
      EXPECT_FALSE(error.has_value());
      EXPECT_EQ(now, freshText);
      return;
    }
    if (error) {
      EXPECT_EQ(now, oldText);
      EXPECT_EQ(error->Place().file, io_place::kContactsSettingsCreate.file) << error->what();
    } else {
      // Only the directory's flush after the rename may fail unreported: the change is made.
      EXPECT_EQ(now, freshText) << "a failure reported as success";
    }
  };
  const std::vector<sys::Call> reached = test::ForEveryFailure(
      {sys::Call::Open, sys::Call::Write, sys::Call::Fchmod, sys::Call::Fsync, sys::Call::Close,
       sys::Call::Rename},
      "KONTAKTE", [&] { dir.Write("KONTAKTE.INI", oldText); },
      [&] { WriteContactsSettings(dir.Path(), fresh); }, check);
  EXPECT_EQ(reached.size(), 6u);
}

TEST_F(ContactsSettingsFileTest, UnsubscribingRemovesBothFilesAndOnlyThem) {
  dir.Write("KONTAKTE.INI", ContactsSettingsText(Sample()));
  dir.Write("KONTAKTE.DAT", "x");
  dir.Write("EREIGNIS.DAT", "y");
  EXPECT_TRUE(RemoveSubscription(dir.Path()));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"EREIGNIS.DAT"});
  // Nothing left to remove is no failure.
  EXPECT_TRUE(RemoveSubscription(dir.Path()));
}

TEST_F(ContactsSettingsFileTest, UnsubscribingThatFailsKeepsTheSubscription) {
  // A directory in KONTAKTE.DAT's place cannot be unlinked: the subscription must stay whole, so
  // that no event is announced that nothing follows.
  std::filesystem::create_directory(dir.File("KONTAKTE.DAT"));
  dir.Write("KONTAKTE.DAT/inside", "");
  dir.Write("KONTAKTE.INI", ContactsSettingsText(Sample()));
  errno = 0;
  EXPECT_FALSE(RemoveSubscription(dir.Path()));
  EXPECT_NE(errno, 0);
  EXPECT_EQ(ReadContactsSettings(dir.Path()), Sample());
}

struct FolderCase {
  const char* name;
  std::string address;
  std::optional<std::string> folder;  // nothing: a server's address
  friend void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }
};

class IsFolderAddressTest : public ::testing::TestWithParam<FolderCase> {
 protected:
  void SetUp() override {
    const char* home = std::getenv("HOME");
    savedHome_ = home == nullptr ? std::nullopt : std::optional<std::string>(home);
    ::setenv("HOME", "/home/anna", 1);
  }
  void TearDown() override {
    if (savedHome_) {
      ::setenv("HOME", savedHome_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }

 private:
  std::optional<std::string> savedHome_;
};

TEST_P(IsFolderAddressTest, TellsAFolderFromAServer) {
  const FolderCase& c = GetParam();
  std::string folder = "untouched";
  EXPECT_EQ(IsFolderAddress(c.address, &folder), c.folder.has_value());
  if (c.folder) {
    EXPECT_EQ(folder, *c.folder);
  }
  EXPECT_EQ(IsFolderAddress(c.address), c.folder.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, IsFolderAddressTest,
    ::testing::Values(
        FolderCase{"AbsolutePath", "/home/anna/.contacts/family", "/home/anna/.contacts/family"},
        FolderCase{"TrailingSlashes", "/srv/kontakte//", "/srv/kontakte"},
        FolderCase{"Root", "/", "/"},
        FolderCase{"BlanksAroundIt", "  /srv/kontakte \t", "/srv/kontakte"},
        FolderCase{"Home", "~", "/home/anna"},
        FolderCase{"BelowHome", "~/Kontakte", "/home/anna/Kontakte"},
        FolderCase{"FileUrl", "file:///srv/Kontakte%20Familie/", "/srv/Kontakte Familie"},
        FolderCase{"FileUrlOfLocalhost", "FILE://localhost/srv/k", "/srv/k"},
        FolderCase{"FileUrlOfAnotherHost", "file://nas/srv/k", std::nullopt},
        FolderCase{"FileUrlWithNul", "file:///srv/a%00b", std::nullopt},
        FolderCase{"AnotherUsersHome", "~bernd/Kontakte", std::nullopt},
        FolderCase{"RelativePath", "Kontakte", std::nullopt},
        FolderCase{"Server", "https://cloud.example.org", std::nullopt},
        FolderCase{"LoopbackServer", "http://127.0.0.1:5232/anna/", std::nullopt},
        FolderCase{"Empty", "", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace jb
