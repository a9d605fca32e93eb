/*
 * Runs CheckVdir on real files in a temporary folder and looks at the cards it leaves. The
 * fixture's settings are the memory between checks: Check() compares the folder with them and
 * applies the changes of a check that succeeded, so calling it twice plays two checks in a row. A
 * card's etag is made from its file's stat data, and result.read tells how many files were read
 * for new cards. Injected call failures and a recorder of calls cover files that cannot, or must
 * not, be read.
 */
#include "subscription/VdirFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fakes/EventLine.h"
#include "tests/fakes/FailingCalls.h"
#include "tests/fakes/NotRegularFiles.h"
#include "tests/fakes/SparseFile.h"
#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

using test::TempDir;

// The name goes into both UID and FN, so a new name changes the uid as well, and two cards with
// names and dates of equal length have equal size.
std::string VCard(std::string_view name, std::string_view bday) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:uid-" + std::string(name) +
         "\r\nFN:" + std::string(name) + "\r\nBDAY:" + std::string(bday) + "\r\nEND:VCARD\r\n";
}

// The record a card should give, cut to its fixed columns; an empty year is for a birthday without
// one.
std::array<char, kEventLineWidth> Birthday(int month, int day, std::string_view year,
                                           std::string_view name) {
  const std::string line = test::EventLine(month, day, year, "Geburtstag", name);
  std::array<char, kEventLineWidth> columns;
  // Reads exactly kEventLineWidth bytes, so the line must be at least that long; what follows is
  // dropped.
  std::copy_n(line.begin(), kEventLineWidth, columns.begin());
  return columns;
}

// Keeps the order of the cards, since that order is itself under test.
std::vector<std::string> Hrefs(const std::vector<SubscribedCard>& cards) {
  std::vector<std::string> hrefs;
  for (const SubscribedCard& card : cards) {
    hrefs.push_back(card.href);
  }
  return hrefs;
}

class VdirFolderTest : public ::testing::Test {
 protected:
  // One check, its changes kept as a check keeps them.
  VdirResult Check() {
    VdirResult result = CheckVdir(dir.Path(), settings);
    if (result.ok) {
      ApplyCardChanges(settings, result.changes);
    }
    return result;
  }
  // Works out the expected etag from the file itself as size, modification time in nanoseconds and
  // inode: 80 bytes, 5 s and 7 ns, inode 42 give "80-5000000007-42". It describes the file as it
  // is now, so call it before the file is changed again.
  std::string EtagOf(std::string_view name) const {
    struct stat info {};
    EXPECT_EQ(::stat(dir.File(name).c_str(), &info), 0);
    return std::to_string(info.st_size) + "-" +
           std::to_string(info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec) + "-" +
           std::to_string(info.st_ino);
  }

  TempDir dir;
  ContactsSettings settings;
};

TEST_F(VdirFolderTest, ReadsEveryVcfFileDirectlyInTheFolder) {
  // Written out of order on purpose: by bytes "A" (0x41) comes before "b" (0x62) and "c" (0x63).
  // The three spellings of the extension count alike.
  dir.Write("b.vcf", VCard("Bernd", "1975-11-02"));
  dir.Write("A.VCF", VCard("Anna", "1980-04-14"));
  dir.Write("c.Vcf", VCard("Clara", "--0101"));
  // From here on nothing may become a card: a hidden file, other endings, a name without a dot, a
  // directory called like a card, and a card one level down.
  dir.Write(".hidden.vcf", VCard("Versteckt", "1970-01-01"));
  dir.Write("notes.txt", VCard("Notiz", "1970-01-01"));
  dir.Write("vcf", VCard("Ohne", "1970-01-01"));
  dir.Write("b.vcf~", VCard("Kopie", "1970-01-01"));
  std::filesystem::create_directory(dir.File("sub.vcf"));
  std::filesystem::create_directory(dir.File("sub"));
  dir.Write("sub/d.vcf", VCard("Dora", "1970-01-01"));
  // Nothing that would keep a check waiting or reading for ever.
  test::not_regular::kFifo.make(dir.File("pipe.vcf"));
  test::not_regular::kLinkToDevZero.make(dir.File("zero.vcf"));
  test::not_regular::kLinkToItself.make(dir.File("loop.vcf"));

  const VdirResult result = Check();
  ASSERT_TRUE(result.ok);
  EXPECT_TRUE(result.changes.full);
  EXPECT_EQ(result.changes.syncToken, "");
  EXPECT_EQ(result.read, 3u);
  // In the order of their names' bytes, whatever order the folder lists them in.
  EXPECT_EQ(Hrefs(settings.cards), (std::vector<std::string>{"A.VCF", "b.vcf", "c.Vcf"}));
  EXPECT_EQ(settings.cards[0].records, std::vector{Birthday(4, 14, "1980", "Anna")});
  EXPECT_EQ(settings.cards[0].uid, "uid-Anna");
  EXPECT_EQ(settings.cards[0].etag, EtagOf("A.VCF"));
  EXPECT_EQ(settings.cards[2].records, std::vector{Birthday(1, 1, "", "Clara")});
}

TEST_F(VdirFolderTest, ReadsOnlyTheFilesThatChanged) {
  dir.Write("a.vcf", VCard("Anna", "1980-04-14"));
  dir.Write("b.vcf", VCard("Bernd", "1975-11-02"));
  dir.Write("c.vcf", VCard("Clara", "1990-01-01"));
  ASSERT_TRUE(Check().ok);
  const std::vector<SubscribedCard> first = settings.cards;

  VdirResult again = Check();
  ASSERT_TRUE(again.ok);
  // No etag differs from the kept one, so no file is read.
  EXPECT_EQ(again.read, 0u);
  EXPECT_EQ(settings.cards, first);

  // The longer name adds 6 bytes in UID and 6 in FN, so the etag changes by its size even if both
  // writes fall into the same clock tick.
  dir.Write("b.vcf", VCard("Bernd Bauer", "1975-11-03"));
  std::filesystem::remove(dir.File("c.vcf"));
  dir.Write("d.vcf", VCard("Dora", "2000-02-29"));
  again = Check();
  ASSERT_TRUE(again.ok);
  // The changed b.vcf and the new d.vcf; the removed c.vcf and the untouched a.vcf cost no read.
  EXPECT_EQ(again.read, 2u);
  EXPECT_EQ(Hrefs(settings.cards), (std::vector<std::string>{"a.vcf", "b.vcf", "d.vcf"}));
  EXPECT_EQ(settings.cards[0], first[0]);
  EXPECT_EQ(settings.cards[1].records, std::vector{Birthday(11, 3, "1975", "Bernd Bauer")});
  EXPECT_EQ(settings.cards[1].etag, EtagOf("b.vcf"));
  EXPECT_EQ(settings.cards[2].records, std::vector{Birthday(2, 29, "2000", "Dora")});
}

// A file put in another's place keeps neither size nor time nor inode of the old one for sure,
// but its inode alone already tells it apart: the card is read again.
TEST_F(VdirFolderTest, AFileRenamedIntoPlaceIsReadAgain) {
  dir.Write("a.vcf", VCard("Anna", "1980-04-14"));
  ASSERT_TRUE(Check().ok);
  dir.Write("neu.tmp", VCard("Anna", "1980-04-15"));  // the same size
  struct stat old {};
  ASSERT_EQ(::stat(dir.File("a.vcf").c_str(), &old), 0);
  // Gives the new file the old one's times. Size and time then agree, and as both files exist at
  // once their inodes must differ.
  const timespec times[2] = {old.st_atim, old.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.File("neu.tmp").c_str(), times, 0), 0);
  std::filesystem::rename(dir.File("neu.tmp"), dir.File("a.vcf"));

  const VdirResult result = Check();
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.read, 1u);
  EXPECT_EQ(settings.cards[0].records, std::vector{Birthday(4, 15, "1980", "Anna")});
}

// A file that cannot be read now (gone between the listing and the read, or refused) keeps the
// card the last check had; a new one that cannot be read is left out until it can.
TEST_F(VdirFolderTest, AFileThatCannotBeReadKeepsItsCard) {
  dir.Write("a.vcf", VCard("Anna", "1980-04-14"));
  dir.Write("b.vcf", VCard("Bernd", "1975-11-02"));
  ASSERT_TRUE(Check().ok);
  const std::vector<SubscribedCard> first = settings.cards;
  // Changes the size and with it the etag, so that the check has to open a.vcf and runs into the
  // refusal.
  dir.Write("a.vcf", VCard("Anna Schmidt", "1980-04-14"));
  dir.Write("n.vcf", VCard("Neu", "2001-01-01"));
  for (const int err : {ENOENT, EACCES, EIO}) {
    SCOPED_TRACE(err);
    settings.cards = first;
    // One file fails at the open and the other at the read, so both places are covered with each
    // error.
    test::FailingCalls refused(sys::Call::Open, 0, err, "a.vcf");
    test::FailingCalls refusedToo(sys::Call::Read, 0, err, "n.vcf");
    const VdirResult result = Check();
    ASSERT_TRUE(result.ok);
    // The kept card has its old etag too, so a.vcf still counts as changed at the next check and
    // is tried again.
    EXPECT_EQ(settings.cards, first);
    EXPECT_EQ(result.read, 0u);
  }
}

TEST_F(VdirFolderTest, AFolderThatCannotBeReadIsAFailure) {
  settings.cards.push_back({"a.vcf", "1-2-3", "", {Birthday(1, 1, "", "Anna")}});
  dir.Write("datei", "");
  // A folder that is missing, a plain file in its place, and no path at all. CheckVdir is called
  // directly because Check() knows just the fixture's folder.
  for (const std::string& folder : {dir.File("fehlt"), dir.File("datei"), std::string()}) {
    SCOPED_TRACE(folder);
    const VdirResult result = CheckVdir(folder, settings);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure.kind, SyncFailureKind::FolderUnreadable);
    // For a folder the host field carries the path as it was given, which is what the user's
    // message names.
    EXPECT_EQ(result.failure.host, folder);
    EXPECT_FALSE(result.failure.detail.empty());
    EXPECT_TRUE(result.changes.cards.empty());
  }
}

TEST_F(VdirFolderTest, AnEmptyFolderHasNoCards) {
  // Unlike a folder that cannot be read, one that can be read and is empty takes away the cards of
  // the last check.
  settings.cards.push_back({"a.vcf", "1-2-3", "", {Birthday(1, 1, "", "Anna")}});
  const VdirResult result = Check();
  ASSERT_TRUE(result.ok);
  EXPECT_TRUE(settings.cards.empty());
}

TEST_F(VdirFolderTest, AFileBeyondTheBoundIsLeftOutUnread) {
  dir.Write("a.vcf", VCard("Anna", "1980-04-14"));
  dir.Write("b.vcf", VCard("Bernd", "1975-11-02"));
  ASSERT_TRUE(Check().ok);
  // One byte more than the bound, made as a sparse file so that the size costs hardly any disk
  // space.
  test::WriteSparse(dir.File("b.vcf"), VCard("Bernd", "1975-11-02"), test::kFileBound + 1);
  test::FailingCalls opens;
  const VdirResult result = Check();
  ASSERT_TRUE(result.ok);
  // The last check had a card for b.vcf, and it goes: a file too large is not treated like one
  // that cannot be read for now.
  EXPECT_EQ(Hrefs(settings.cards), std::vector<std::string>{"a.vcf"});
  // The recorder was set up after the files were written, so its calls are the check's own; none
  // of them may name b.vcf.
  for (const test::FailingCalls::Record& call : opens.Calls()) {
    EXPECT_EQ(call.file.find("b.vcf"), std::string::npos) << test::CallName(call.call);
  }
}

}  // namespace
}  // namespace jb
