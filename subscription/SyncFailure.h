#pragma once
// Why a check failed, in the user's words: the dialog's last error, the box of a check started by
// hand, and the one line on the standard error of a check in the background.

#include <string>

namespace jb {

enum class SyncFailureKind {
  None,
  InsecureAddress,   // http:// to a host that is not a loopback address
  BadAddress,        // not a URL or folder that can be followed
  HostNotFound,      // the name does not resolve
  ConnectionFailed,  // refused, reset, or no network
  Certificate,       // the server's certificate fails verification
  PasswordWrong,     // 401 with the password given
  PasswordMissing,   // no password yet this run, and no Secret Service to keep one
  NotAddressBook,    // the URL answers, but is no CardDAV address book, and none was found
  ServerError,       // any other HTTP status that stops the check
  Timeout,           // no answer for the time limit
  TooLarge,          // a response beyond the size limit
  Redirected,        // a redirect to another host or scheme, not followed
  BadResponse,       // a response that is no readable WebDAV XML
  FolderUnreadable,  // a local folder that is missing or cannot be read
  LocalFiles,        // KONTAKTE.DAT or KONTAKTE.INI could not be written
};

struct SyncFailure {
  SyncFailureKind kind = SyncFailureKind::None;
  std::string host;    // the server's host name, or the folder
  int status = 0;      // the HTTP status where there is one
  std::string detail;  // UTF-8: more for the user where there is any (the status's text, errno's)
};

// The failure in German words (UTF-8), naming the host or folder: "Der Server cloud.example.org
// wurde nicht gefunden.", "Das Zertifikat von cloud.example.org ist nicht vertrauenswürdig.",
// "Das Passwort für cloud.example.org wurde abgelehnt.", "Der Server antwortete mit Fehler 503
// (Service Unavailable).", ...
std::string SyncFailureText(const SyncFailure& failure);

}  // namespace jb
