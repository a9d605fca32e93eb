/*
 * Pins the German sentences that SyncFailureText makes of a SyncFailure. A table of rows pairs a
 * failure with its whole expected sentence, and one parameterized test compares the two, so a
 * changed word or full stop in the text needs its row changed too. The rows also cover a missing
 * host, a missing reason, control characters and ill-formed UTF-8. A separate test measures how a
 * long reason is shortened, by its ending and its size instead of a full sentence.
 */
#include "subscription/SyncFailure.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace jb {
namespace {

struct FailureCase {
  // Becomes the end of the test's name, so it must be unique among the rows and made of letters,
  // digits and underscores; GoogleTest refuses other names.
  const char* name;
  SyncFailure failure;
  std::string text;
  // GoogleTest finds this by argument-dependent lookup when it prints the parameter; without it a
  // failing row would show as a dump of the struct's bytes.
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

// Status 0 and an empty detail stand for "none given", so a row spells out just what its sentence
// shows.
SyncFailure Failure(SyncFailureKind kind, std::string host, int status = 0,
                    std::string detail = {}) {
  return {kind, std::move(host), status, std::move(detail)};
}

class SyncFailureTextTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SyncFailureTextTest, SaysWhatFailedAndWhere) {
  EXPECT_EQ(SyncFailureText(GetParam().failure), GetParam().text);
}

using K = SyncFailureKind;
const std::string kHost = "cloud.example.org";

// With a reason the status reads "503 (Service Unavailable)"; without one the brackets go too, as
// in "dem Fehler 500.". Each control character turns into one blank, so "\r\n" leaves two and the
// escape before "[31m" leaves one. The lone byte E9 becomes one U+FFFD and the full stop after it
// stays.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SyncFailureTextTest,
    ::testing::Values(
        FailureCase{"None", Failure(K::None, kHost), ""},
        FailureCase{"InsecureAddress", Failure(K::InsecureAddress, kHost),
                    "Über http:// ginge das Passwort für cloud.example.org unverschlüsselt durch "
                    "das Netz; bitte eine Adresse mit https:// angeben."},
        FailureCase{"BadAddress", Failure(K::BadAddress, "ftp://x"),
                    "Die Adresse ftp://x ist weder ein Server mit https:// noch ein Ordner mit "
                    "vCard-Dateien."},
        FailureCase{"HostNotFound", Failure(K::HostNotFound, kHost),
                    "Der Server cloud.example.org wurde nicht gefunden."},
        FailureCase{"ConnectionFailed",
                    Failure(K::ConnectionFailed, kHost, 0, "Connection refused"),
                    "Der Server cloud.example.org ist nicht erreichbar (Connection refused)."},
        FailureCase{"Certificate", Failure(K::Certificate, kHost),
                    "Das Zertifikat von cloud.example.org ist nicht vertrauenswürdig."},
        FailureCase{"PasswordWrong", Failure(K::PasswordWrong, kHost),
                    "Das Passwort für cloud.example.org wurde abgelehnt."},
        FailureCase{"PasswordMissing", Failure(K::PasswordMissing, kHost),
                    "Für cloud.example.org ist noch kein Passwort angegeben: bitte unter "
                    "\"Adressbuch abonnieren...\" eingeben."},
        FailureCase{"NotAddressBook", Failure(K::NotAddressBook, kHost),
                    "Unter cloud.example.org wurde kein CardDAV-Adressbuch gefunden."},
        FailureCase{"ServerError", Failure(K::ServerError, kHost, 503, "Service Unavailable"),
                    "Der Server cloud.example.org antwortete mit dem Fehler 503 (Service "
                    "Unavailable)."},
        FailureCase{"ServerErrorWithoutReason", Failure(K::ServerError, kHost, 500),
                    "Der Server cloud.example.org antwortete mit dem Fehler 500."},
        FailureCase{"Timeout", Failure(K::Timeout, kHost),
                    "Der Server cloud.example.org antwortete nicht rechtzeitig."},
        FailureCase{"TooLarge", Failure(K::TooLarge, kHost),
                    "Die Antwort des Servers cloud.example.org ist zu groß."},
        FailureCase{"Redirected", Failure(K::Redirected, kHost, 0, "https://evil.example.net/"),
                    "Der Server cloud.example.org verweist auf eine andere Adresse, der "
                    "Jahresbote nicht folgt (https://evil.example.net/)."},
        FailureCase{"BadResponse", Failure(K::BadResponse, kHost),
                    "Die Antwort des Servers cloud.example.org ist kein lesbares CardDAV."},
        FailureCase{
            "FolderUnreadable",
            Failure(K::FolderUnreadable, "/home/anna/Kontakte", 0, "No such file or directory"),
            "Der Ordner /home/anna/Kontakte fehlt oder kann nicht gelesen werden (No such "
            "file or directory)."},
        FailureCase{"LocalFiles", Failure(K::LocalFiles, "/home/anna/.jahresbote", 0, "No space"),
                    "KONTAKTE.DAT und KONTAKTE.INI konnten in /home/anna/.jahresbote nicht "
                    "geschrieben werden (No space)."},
        FailureCase{"WithoutAHost", Failure(K::PasswordWrong, ""),
                    "Das Passwort für den Server wurde abgelehnt."},
        // A reason phrase and a host come from outside: neither may break the line of the
        // standard error, nor bring ill-formed UTF-8 into a box.
        FailureCase{"ControlCharactersBlanked",
                    Failure(K::ServerError, "evil\r\nhost", 502, "Bad\r\nGateway\x1B[31m"),
                    "Der Server evil  host antwortete mit dem Fehler 502 (Bad  Gateway [31m)."},
        FailureCase{"IllFormedUtf8Replaced", Failure(K::HostNotFound, "caf\xE9.example"),
                    "Der Server caf\uFFFD.example wurde nicht gefunden."}),
    [](const auto& row) { return std::string(row.param.name); });

// The rows above are registered as Kinds/SyncFailureTextTest, so this plain test can share the
// suite's name without clashing with their fixture.
TEST(SyncFailureTextTest, CutsALongDetailWithinACharacter) {
  // 150 two-byte characters: 300 bytes.
  std::string reason;
  for (int i = 0; i < 150; ++i) {
    reason += "\xC3\xA4";
  }
  const std::string text = SyncFailureText(Failure(K::ServerError, kHost, 500, reason));
  const std::string prefix = "Der Server cloud.example.org antwortete mit dem Fehler 500 (";
  // Stops here on a mismatch, since the size check below counts from the end of this prefix.
  ASSERT_TRUE(text.starts_with(prefix)) << text;
  // A whole "ä", the three bytes of the ellipsis, then the sentence's own ending. A cut between C3
  // and A4 would leave a lone C3 before the ellipsis and fail here.
  EXPECT_TRUE(text.ends_with("\xC3\xA4\xE2\x80\xA6).")) << text;
  // At most 209 bytes may follow the prefix. Five of them are the ellipsis and ").", which leaves
  // 204 for the reason, or 102 of its 150 characters; uncut it would take 302 with the ending.
  EXPECT_LT(text.size(), prefix.size() + 210);
}

}  // namespace
}  // namespace jb
