#pragma once
// KONTAKTE.INI: the address book this data directory follows, and what a check needs to fetch
// only what changed since the last one. It belongs to the data directory, as the events do, and is
// the program's own: written whole (a scratch file renamed over it), never edited by hand. No
// password is ever in it: that is kept in the desktop's Secret Service (subscription/qt).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/EventRecord.h"

namespace jb {

// One card of the address book, as the last check left it.
struct SubscribedCard {
  std::string href;  // the card's path on the server, or its file name in a vCard folder
  std::string etag;  // the server's ETag; in a folder the file's size, time and inode
  std::string uid;   // UTF-8: the card's UID; empty where it has none
  // The 80 columns of each event the card gives (Windows-1252), in the card's order.
  std::vector<std::array<char, kEventLineWidth>> records;

  friend bool operator==(const SubscribedCard&, const SubscribedCard&) = default;
};

struct ContactsSettings {
  // As the user typed it: a server (https://cloud.example.org), an address book's own URL, or a
  // local folder of .vcf files (an absolute path, or a file:// URL).
  std::string address;
  std::string user;             // UTF-8; empty for a folder
  std::string addressBook;      // the address book's URL that discovery found or the user chose;
                                // empty: not found yet (the next check discovers it)
  std::string addressBookName;  // UTF-8: its display name, for the dialog
  std::string syncToken;        // the server's last sync-token; empty: none (full listing)
  std::int64_t lastCheck = 0;   // seconds since 1970 (UTC) of the last successful check; 0: never
  std::string lastError;        // UTF-8, in words, of the last failed check; empty: it succeeded
  // The server refused the password (401): the background checks wait until the user acts.
  bool passwordRejected = false;
  std::vector<SubscribedCard> cards;  // in the order the server or the folder listed them

  friend bool operator==(const ContactsSettings&, const ContactsSettings&) = default;
};

// Whether address names a local folder (an absolute path, "~/...", or a file:// URL) rather than a
// server; the folder's path in folder, with "~" and file:// resolved.
bool IsFolderAddress(std::string_view address, std::string* folder = nullptr);

// workDir's KONTAKTE.INI; nothing where there is none (no subscription). A file that cannot be
// read or parsed counts as none as well, with no box: it is the program's own file, and the next
// "Übernehmen" writes it anew.
std::optional<ContactsSettings> ReadContactsSettings(std::string_view workDir);

// Replaces workDir's KONTAKTE.INI whole with settings, flushed to disk. Throws IoError at the
// kContactsSettings* places; the old file is then as it was.
void WriteContactsSettings(std::string_view workDir, const ContactsSettings& settings);

// KONTAKTE.INI's bytes for settings, and settings from bytes (nothing where they are not such a
// file): the two halves of the above, open to tests and the benchmark.
std::string ContactsSettingsText(const ContactsSettings& settings);
std::optional<ContactsSettings> ParseContactsSettings(std::string_view bytes);

// "Abbestellen": removes KONTAKTE.INI and KONTAKTE.DAT from workDir, so that the announcement is
// EREIGNIS.DAT's alone again. False where a file that exists could not be removed (errno set).
bool RemoveSubscription(std::string_view workDir);

}  // namespace jb
