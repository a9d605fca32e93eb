#include "subscription/SyncFailure.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "base/Cp1252.h"

namespace jb {

namespace {

// A server's reason phrase or an error's text is shown within a sentence and on one line of the
// standard error: longer ones are cut, as nothing the user can act on comes after this.
constexpr std::size_t kMaxDetailBytes = 200;

// text as one line of well-formed UTF-8: control characters (a server's CR LF among them) and
// ill-formed bytes become blanks or U+FFFD, so that a host or a reason phrase cannot break the
// line of the standard error or the box it is shown in.
std::string OneLine(std::string_view text, std::size_t maxBytes = std::string_view::npos) {
  std::string line;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char c = DecodeUtf8(text, at);
    std::string character;
    if (!c.valid) {
      AppendUtf8(character, 0xFFFD);
    } else if (IsControlCharacter(c.code)) {
      character = " ";
    } else {
      character = text.substr(at, c.length);
    }
    if (line.size() + character.size() > maxBytes) {
      line += "\xE2\x80\xA6";  // …
      break;
    }
    line += character;
    at += c.length;
  }
  while (!line.empty() && line.back() == ' ') {
    line.pop_back();
  }
  while (!line.empty() && line.front() == ' ') {
    line.erase(0, 1);
  }
  return line;
}

// " host", or nothing where the failure names none.
std::string Named(const std::string& host) {
  const std::string name = OneLine(host);
  return name.empty() ? std::string() : " " + name;
}

// " (detail)", or nothing.
std::string InParentheses(const std::string& detail) {
  const std::string text = OneLine(detail, kMaxDetailBytes);
  return text.empty() ? std::string() : " (" + text + ")";
}

}  // namespace

std::string SyncFailureText(const SyncFailure& failure) {
  const std::string host = Named(failure.host);
  const std::string detail = InParentheses(failure.detail);
  switch (failure.kind) {
    case SyncFailureKind::None:
      return {};
    case SyncFailureKind::InsecureAddress:
      return "Über http:// ginge das Passwort für" + (host.empty() ? " den Server" : host) +
             " unverschlüsselt durch das Netz; bitte eine Adresse mit https:// angeben.";
    case SyncFailureKind::BadAddress:
      return "Die Adresse" + host +
             " ist weder ein Server mit https:// noch ein Ordner mit vCard-Dateien.";
    case SyncFailureKind::HostNotFound:
      return "Der Server" + host + " wurde nicht gefunden.";
    case SyncFailureKind::ConnectionFailed:
      return "Der Server" + host + " ist nicht erreichbar" + detail + ".";
    case SyncFailureKind::Certificate:
      return "Das Zertifikat von" + (host.empty() ? " dem Server" : host) +
             " ist nicht vertrauenswürdig" + detail + ".";
    case SyncFailureKind::PasswordWrong:
      return "Das Passwort für" + (host.empty() ? " den Server" : host) + " wurde abgelehnt.";
    case SyncFailureKind::PasswordMissing:
      return "Für" + (host.empty() ? " den Server" : host) +
             " ist noch kein Passwort angegeben: bitte unter \"Adressbuch abonnieren...\" "
             "eingeben.";
    case SyncFailureKind::NotAddressBook:
      return "Unter" + (host.empty() ? " der Adresse" : host) +
             " wurde kein CardDAV-Adressbuch gefunden.";
    case SyncFailureKind::ServerError:
      return "Der Server" + host + " antwortete mit dem Fehler " + std::to_string(failure.status) +
             detail + ".";
    case SyncFailureKind::Timeout:
      return "Der Server" + host + " antwortete nicht rechtzeitig.";
    case SyncFailureKind::TooLarge:
      return "Die Antwort des Servers" + host + " ist zu groß.";
    case SyncFailureKind::Redirected:
      return "Der Server" + host + " verweist auf eine andere Adresse, der Jahresbote nicht folgt" +
             detail + ".";
    case SyncFailureKind::BadResponse:
      return "Die Antwort des Servers" + host + " ist kein lesbares CardDAV" + detail + ".";
    case SyncFailureKind::FolderUnreadable:
      return "Der Ordner" + host + " fehlt oder kann nicht gelesen werden" + detail + ".";
    case SyncFailureKind::LocalFiles:
      return "KONTAKTE.DAT und KONTAKTE.INI konnten" +
             (host.empty() ? std::string() : " in" + host) + " nicht geschrieben werden" + detail +
             ".";
  }
  return {};
}

}  // namespace jb
