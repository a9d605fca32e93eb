#include "subscription/ContactsSettings.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/Cp1252.h"
#include "base/FileBound.h"
#include "base/FileReplace.h"
#include "base/Paths.h"
#include "subscription/WholeFile.h"

// The file, in UTF-8 with LF line ends:
//
//   ; a comment that says the program writes it
//   [Abonnement]
//   Adresse=, Benutzer=, Adressbuch=, Adressbuchname=, SyncToken=, LetzterFehler= (texts),
//   LetzterAbgleich= (seconds since 1970), PasswortAbgelehnt= (0 or 1), one line each
//   [Karte]  (one per card, in the cards' order)
//   Href=, ETag=, UID=, then Ereignis= once per record, its 80 columns
//
// A text is any byte string: the backslash, CR and LF go as \\, \r and \n, other control bytes
// and bytes of no well-formed UTF-8 as \xHH. An Ereignis holds Windows-1252 columns: each
// printable byte as its character in UTF-8, the backslash doubled, control bytes and the five
// bytes the code page leaves undefined as \xHH. Keys and sections a reader does not know are
// passed over, so that a later version may add some.

namespace jb {

namespace {

constexpr ReplacePlaces kSettingsPlaces{
    io_place::kContactsSettingsCreate, io_place::kContactsSettingsWrite,
    io_place::kContactsSettingsMode,   io_place::kContactsSettingsFlush,
    io_place::kContactsSettingsClose,  io_place::kContactsSettingsReplace};

constexpr std::string_view kHeader =
    "; KONTAKTE.INI: von Jahresbote geschrieben und bei jedem Abgleich ersetzt; Änderungen von "
    "Hand gehen verloren.\n";
constexpr std::string_view kSubscriptionSection = "Abonnement";
constexpr std::string_view kCardSection = "Karte";

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHexEscape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xF];
}

// Any byte string as one line of UTF-8: the backslash, CR and LF by their escapes, every other
// control byte and every byte that is not part of well-formed UTF-8 (a file name of a folder may
// be anything) as \xHH.
std::string EscapedText(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t at = 0; at < value.size();) {
    const auto byte = static_cast<unsigned char>(value[at]);
    if (byte == '\\') {
      out += "\\\\";
      ++at;
    } else if (byte == '\r') {
      out += "\\r";
      ++at;
    } else if (byte == '\n') {
      out += "\\n";
      ++at;
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendHexEscape(out, byte);
      ++at;
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++at;
    } else {
      const Utf8Char c = DecodeUtf8(value, at);
      if (c.valid) {
        out.append(value.substr(at, c.length));
        at += c.length;
      } else {
        // Byte by byte: each ill-formed byte alone, so that the next one may begin a character.
        AppendHexEscape(out, byte);
        ++at;
      }
    }
  }
  return out;
}

// The five bytes Windows-1252 leaves undefined: Cp1252ToUtf8 gives them C1 controls, which a
// text line should not carry, so they go out as escapes with the other control bytes.
bool IsUndefinedCp1252(unsigned char byte) {
  return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// A record's 80 Windows-1252 columns as UTF-8 that gives every byte back: the printable characters
// as themselves, the backslash doubled, control and undefined bytes as \xHH.
std::string EscapedRecord(const std::array<char, kEventLineWidth>& record) {
  std::string out;
  out.reserve(kEventLineWidth + 8);
  for (const char c : record) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F || IsUndefinedCp1252(byte)) {
      AppendHexEscape(out, byte);
    } else if (byte < 0x80) {
      out += c;
    } else {
      AppendUtf8(out, Cp1252ToUnicode(byte));
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

// The escape at text[at] (a backslash): its byte, and the length taken; nothing for an escape we
// never write.
std::optional<char> Unescape(std::string_view text, std::size_t at, std::size_t& length) {
  if (at + 1 >= text.size()) {
    return std::nullopt;
  }
  switch (text[at + 1]) {
    case '\\':
      length = 2;
      return '\\';
    case 'r':
      length = 2;
      return '\r';
    case 'n':
      length = 2;
      return '\n';
    case 'x': {
      if (at + 4 > text.size()) {
        return std::nullopt;
      }
      const int high = HexValue(text[at + 2]);
      const int low = HexValue(text[at + 3]);
      if (high < 0 || low < 0) {
        return std::nullopt;
      }
      length = 4;
      return static_cast<char>(high * 16 + low);
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::string> UnescapedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] != '\\') {
      out += text[at++];
      continue;
    }
    std::size_t length = 0;
    const std::optional<char> byte = Unescape(text, at, length);
    if (!byte) {
      return std::nullopt;
    }
    out += *byte;
    at += length;
  }
  return out;
}

// The 80 columns of an Ereignis value; nothing where it is not exactly 80 of them.
std::optional<std::array<char, kEventLineWidth>> UnescapedRecord(std::string_view text) {
  std::array<char, kEventLineWidth> record{};
  std::size_t columns = 0;
  for (std::size_t at = 0; at < text.size();) {
    char byte = 0;
    if (text[at] == '\\') {
      std::size_t length = 0;
      const std::optional<char> escaped = Unescape(text, at, length);
      if (!escaped) {
        return std::nullopt;
      }
      byte = *escaped;
      at += length;
    } else {
      const Utf8Char c = DecodeUtf8(text, at);
      if (!c.valid || c.code > 0xFFFF) {
        return std::nullopt;
      }
      const std::optional<std::uint8_t> mapped = UnicodeToCp1252(static_cast<char16_t>(c.code));
      if (!mapped) {
        return std::nullopt;
      }
      byte = static_cast<char>(*mapped);
      at += c.length;
    }
    if (columns == kEventLineWidth) {
      return std::nullopt;
    }
    record[columns++] = byte;
  }
  if (columns != kEventLineWidth) {
    return std::nullopt;
  }
  return record;
}

void AppendKey(std::string& out, std::string_view key, std::string_view escapedValue) {
  out += key;
  out += '=';
  out += escapedValue;
  out += '\n';
}

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return home;
  }
  if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
    return user->pw_dir;
  }
  return {};
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != prefix[i]) {
      return false;
    }
  }
  return true;
}

// A file URL's path with its %XX decoded; nothing where one stands for NUL, which no path holds.
std::optional<std::string> PercentDecoded(std::string_view path) {
  std::string out;
  for (std::size_t at = 0; at < path.size(); ++at) {
    if (path[at] == '%' && at + 2 < path.size()) {
      const int high = HexValue(path[at + 1]);
      const int low = HexValue(path[at + 2]);
      if (high >= 0 && low >= 0) {
        const char byte = static_cast<char>(high * 16 + low);
        if (byte == '\0') {
          return std::nullopt;
        }
        out += byte;
        at += 2;
        continue;
      }
    }
    out += path[at];
  }
  return out;
}

std::string_view TrimmedAddress(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// The folder without the slashes at its end, which name the same folder; the root stays.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

}  // namespace

bool IsFolderAddress(std::string_view address, std::string* folder) {
  address = TrimmedAddress(address);
  std::string path;
  if (address.starts_with('/')) {
    path = address;
  } else if (address == "~" || address.starts_with("~/")) {
    const std::string home = HomeDirectory();
    if (home.empty()) {
      return false;
    }
    path = home + std::string(address.substr(1));
  } else if (StartsWithNoCase(address, "file://")) {
    std::string_view rest = address.substr(7);
    // file:///path, or file://localhost/path; another host's file is no folder of this machine.
    if (StartsWithNoCase(rest, "localhost/")) {
      rest.remove_prefix(9);
    }
    if (!rest.starts_with('/')) {
      return false;
    }
    std::optional<std::string> decoded = PercentDecoded(rest);
    if (!decoded) {
      return false;
    }
    path = std::move(*decoded);
  } else {
    return false;
  }
  if (path.find('\0') != std::string::npos) {
    return false;
  }
  if (folder != nullptr) {
    *folder = WithoutTrailingSlashes(std::move(path));
  }
  return true;
}

std::string ContactsSettingsText(const ContactsSettings& settings) {
  std::string out(kHeader);
  out += '[';
  out += kSubscriptionSection;
  out += "]\n";
  AppendKey(out, "Adresse", EscapedText(settings.address));
  AppendKey(out, "Benutzer", EscapedText(settings.user));
  AppendKey(out, "Adressbuch", EscapedText(settings.addressBook));
  AppendKey(out, "Adressbuchname", EscapedText(settings.addressBookName));
  AppendKey(out, "SyncToken", EscapedText(settings.syncToken));
  AppendKey(out, "LetzterAbgleich", std::to_string(settings.lastCheck));
  AppendKey(out, "LetzterFehler", EscapedText(settings.lastError));
  AppendKey(out, "PasswortAbgelehnt", settings.passwordRejected ? "1" : "0");
  for (const SubscribedCard& card : settings.cards) {
    out += "\n[";
    out += kCardSection;
    out += "]\n";
    AppendKey(out, "Href", EscapedText(card.href));
    AppendKey(out, "ETag", EscapedText(card.etag));
    AppendKey(out, "UID", EscapedText(card.uid));
    for (const auto& record : card.records) {
      AppendKey(out, "Ereignis", EscapedRecord(record));
    }
  }
  return out;
}

std::optional<ContactsSettings> ParseContactsSettings(std::string_view bytes) {
  if (static_cast<std::int64_t>(bytes.size()) > kMaxFileBytes || !IsValidUtf8(bytes) ||
      bytes.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  enum class Section { None, Other, Subscription, Card };
  Section section = Section::None;
  bool subscription = false;
  ContactsSettings settings;
  // A card whose Ereignis cannot be read loses its ETag, so that the next check fetches it again
  // rather than keep it without that event; and the sync token, as changes since it would never
  // name a card that did not change.
  bool cardDamaged = false;
  bool anyCardDamaged = false;
  const auto finishCard = [&] {
    if (section == Section::Card && cardDamaged) {
      settings.cards.back().etag.clear();
      anyCardDamaged = true;
    }
    cardDamaged = false;
  };
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) {
      end = bytes.size();
    }
    std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    if (line.empty() || line.front() == ';' || line.front() == '#') {
      continue;
    }
    if (line.front() == '[') {
      if (!line.ends_with(']')) {
        return std::nullopt;
      }
      finishCard();
      const std::string_view name = line.substr(1, line.size() - 2);
      if (name == kSubscriptionSection) {
        section = Section::Subscription;
        subscription = true;
      } else if (name == kCardSection) {
        section = Section::Card;
        settings.cards.emplace_back();
      } else {
        section = Section::Other;  // a later version's: passed over
      }
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      return std::nullopt;
    }
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (section == Section::Card && key == "Ereignis") {
      if (auto record = UnescapedRecord(value)) {
        settings.cards.back().records.push_back(*record);
      } else {
        cardDamaged = true;
      }
      continue;
    }
    std::string* text = nullptr;
    if (section == Section::Subscription) {
      if (key == "LetzterAbgleich") {
        std::int64_t seconds = 0;
        const auto [rest, error] =
            std::from_chars(value.data(), value.data() + value.size(), seconds);
        settings.lastCheck =
            error == std::errc() && rest == value.data() + value.size() ? seconds : 0;
        continue;
      }
      if (key == "PasswortAbgelehnt") {
        settings.passwordRejected = value == "1";
        continue;
      }
      text = key == "Adresse"          ? &settings.address
             : key == "Benutzer"       ? &settings.user
             : key == "Adressbuch"     ? &settings.addressBook
             : key == "Adressbuchname" ? &settings.addressBookName
             : key == "SyncToken"      ? &settings.syncToken
             : key == "LetzterFehler"  ? &settings.lastError
                                       : nullptr;
    } else if (section == Section::Card) {
      SubscribedCard& card = settings.cards.back();
      text = key == "Href"   ? &card.href
             : key == "ETag" ? &card.etag
             : key == "UID"  ? &card.uid
                             : nullptr;
    }
    if (text == nullptr) {
      continue;  // a key of a later version, or of a section passed over
    }
    std::optional<std::string> unescaped = UnescapedText(value);
    if (!unescaped) {
      if (section != Section::Card) {
        return std::nullopt;
      }
      cardDamaged = true;
      continue;
    }
    *text = std::move(*unescaped);
  }
  finishCard();
  if (!subscription) {
    return std::nullopt;
  }
  if (anyCardDamaged) {
    settings.syncToken.clear();
  }
  return settings;
}

std::optional<ContactsSettings> ReadContactsSettings(std::string_view workDir) {
  const std::optional<std::string> bytes = ReadWholeFile(JoinPath(workDir, kContactsSettingsName));
  if (!bytes) {
    return std::nullopt;
  }
  return ParseContactsSettings(*bytes);
}

void WriteContactsSettings(std::string_view workDir, const ContactsSettings& settings) {
  ReplaceFileWhole(JoinPath(workDir, kContactsSettingsName), ContactsSettingsText(settings),
                   kSettingsPlaces);
}

bool RemoveSubscription(std::string_view workDir) {
  // KONTAKTE.DAT first: where KONTAKTE.INI then stays, the subscription does too, and its next
  // check writes KONTAKTE.DAT again from the cards it keeps; the other way round, events would be
  // announced that no subscription follows any longer.
  for (const std::string_view name : {kContactsFileName, kContactsSettingsName}) {
    if (::unlink(JoinPath(workDir, name).c_str()) != 0 && errno != ENOENT) {
      return false;
    }
  }
  return true;
}

}  // namespace jb
