#pragma once
// The XML of CardDAV: the bodies of the PROPFIND and REPORT requests that CardDav sends, and the
// multistatus responses (RFC 4918, 6352, 6578) read into plain values with QXmlStreamReader.
// Elements are matched by namespace and local name, never by prefix: Radicale writes DAV: as the
// default namespace, Nextcloud as "d:", and either may change.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace jb {

// The properties of one response that came with status 200; the others (404 for a property the
// resource lacks) are left out, so an empty field means "not given".
struct DavProps {
  bool addressBook = false;  // resourcetype holds CARDDAV:addressbook
  bool collection = false;   // resourcetype holds DAV:collection
  bool hasEtag = false;      // getetag came, even where empty
  bool hasAddressData = false;
  QString displayName;
  QString etag;
  QString addressData;  // the card's vCard text
  QString principal;    // current-user-principal's href
  QStringList homeSet;  // addressbook-home-set's hrefs
  QString syncToken;    // the collection's sync-token property
};

struct DavEntry {
  QString href;    // as the server sent it, trimmed
  int status = 0;  // the response's own status (a removed member in sync-collection: 404); 0: none
  DavProps props;
};

struct DavMultistatus {
  std::vector<DavEntry> responses;
  QString syncToken;  // the top-level sync-token of a sync-collection REPORT; empty: none
};

// body as a DAV:multistatus; nothing where it is not well-formed XML or its root is another
// element.
std::optional<DavMultistatus> ParseMultistatus(const QByteArray& body);

// Whether body is a DAV:error naming the precondition DAV:<name> (as "valid-sync-token").
bool DavErrorNames(const QByteArray& body, const QString& name);

// The status code of a status line "HTTP/1.1 404 Not Found"; 0 where it is no such line.
int DavStatusCode(const QString& line);

// Request bodies.
QByteArray SelfPropfindBody();         // resourcetype, displayname, current-user-principal
QByteArray PrincipalPropfindBody();    // current-user-principal
QByteArray HomeSetPropfindBody();      // addressbook-home-set
QByteArray CollectionsPropfindBody();  // resourcetype, displayname
QByteArray SyncTokenPropfindBody();    // sync-token
QByteArray AddressbookQueryBody();     // every card, getetag and address-data
// The changes since token (empty: everything), sync-level 1, getetag only.
QByteArray SyncCollectionBody(const QString& token);
// The cards at hrefs, getetag and address-data.
QByteArray AddressbookMultigetBody(const QStringList& hrefs);

}  // namespace jb
