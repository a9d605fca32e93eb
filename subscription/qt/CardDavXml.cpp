/*
 * Turns the XML bodies of a CardDAV server's answers into the structs that CardDav works on, and
 * writes the bodies of its requests. ParseMultistatus passes each response element to
 * ReadResponse, that passes each propstat to ReadPropstat, and ReadProp collects the properties.
 * Each reading helper starts on an element's start tag and, in well-formed XML, leaves the reader
 * on its end tag; the loops over siblings depend on this. The helpers don't report malformed XML:
 * the error stays in the reader until the parse ends. The request bodies all go through Body.
 */
#include "subscription/qt/CardDavXml.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace jb {

namespace {

const QString kDav = QStringLiteral("DAV:");
const QString kCardDav = QStringLiteral("urn:ietf:params:xml:ns:carddav");

// Compares the namespace, not the prefix, as each server picks its own prefixes.
bool Is(const QXmlStreamReader& xml, const QString& ns, const char* name) {
  return xml.namespaceUri() == ns && xml.name() == QLatin1String(name);
}

// The text of the current element, with any markup inside it dropped; the reader is left at its
// end.
QString Text(QXmlStreamReader& xml) {
  // Without IncludeChildElements a child element would raise an error in the reader, and
  // ParseMultistatus would then refuse the whole body.
  return xml.readElementText(QXmlStreamReader::IncludeChildElements);
}

// The DAV:href children of the current element (current-user-principal, addressbook-home-set).
QStringList Hrefs(QXmlStreamReader& xml) {
  QStringList hrefs;
  while (xml.readNextStartElement()) {
    if (Is(xml, kDav, "href"))
      hrefs.append(Text(xml).trimmed());
    else
      xml.skipCurrentElement();
  }
  return hrefs;
}

void ReadResourceType(QXmlStreamReader& xml, DavProps& props) {
  while (xml.readNextStartElement()) {
    if (Is(xml, kCardDav, "addressbook"))
      props.addressBook = true;
    else if (Is(xml, kDav, "collection"))
      props.collection = true;
    // Needed for the recognized children too: with the reader still on an empty collection
    // element, the next readNextStartElement would meet its end tag, return false and miss an
    // addressbook element after it.
    xml.skipCurrentElement();
  }
}

void ReadProp(QXmlStreamReader& xml, DavProps& props) {
  while (xml.readNextStartElement()) {
    if (Is(xml, kDav, "resourcetype")) {
      ReadResourceType(xml, props);
    } else if (Is(xml, kDav, "displayname")) {
      props.displayName = Text(xml).trimmed();
    } else if (Is(xml, kDav, "getetag")) {
      // Set even where the text is empty, so that an empty ETag differs from one not sent.
      props.hasEtag = true;
      props.etag = Text(xml).trimmed();
    } else if (Is(xml, kCardDav, "address-data")) {
      props.hasAddressData = true;
      // Not trimmed, unlike the other texts: the card is kept as the server sent it.
      props.addressData = Text(xml);
    } else if (Is(xml, kDav, "current-user-principal")) {
      const QStringList hrefs = Hrefs(xml);
      if (!hrefs.isEmpty())
        props.principal = hrefs.front();
    } else if (Is(xml, kCardDav, "addressbook-home-set")) {
      props.homeSet = Hrefs(xml);
    } else if (Is(xml, kDav, "sync-token")) {
      props.syncToken = Text(xml).trimmed();
    } else {
      xml.skipCurrentElement();
    }
  }
}

// One propstat: its properties count only where its status is 2xx, as a 404 propstat lists the
// properties the resource does not have, empty.
void ReadPropstat(QXmlStreamReader& xml, DavProps& props) {
  // Collected apart from props, because the status that decides whether they count usually follows
  // the prop element.
  DavProps found;
  // Stays 0 where the status is missing or unreadable, which drops the propstat.
  int status = 0;
  while (xml.readNextStartElement()) {
    if (Is(xml, kDav, "prop"))
      ReadProp(xml, found);
    else if (Is(xml, kDav, "status"))
      status = DavStatusCode(Text(xml));
    else
      xml.skipCurrentElement();
  }
  if (status < 200 || status > 299)
    return;
  // A response may hold several propstats, so this merges: a value absent from this one leaves
  // what an earlier one gave.
  props.addressBook = props.addressBook || found.addressBook;
  props.collection = props.collection || found.collection;
  if (found.hasEtag) {
    props.hasEtag = true;
    props.etag = found.etag;
  }
  if (found.hasAddressData) {
    props.hasAddressData = true;
    props.addressData = found.addressData;
  }
  if (!found.displayName.isEmpty())
    props.displayName = found.displayName;
  if (!found.principal.isEmpty())
    props.principal = found.principal;
  if (!found.homeSet.isEmpty())
    props.homeSet = found.homeSet;
  if (!found.syncToken.isEmpty())
    props.syncToken = found.syncToken;
}

// entry.status comes only from a status directly under the response, such as the 404 of a removed
// card; a propstat's status stays inside ReadPropstat. The first href that isn't empty counts,
// later ones are skipped.
DavEntry ReadResponse(QXmlStreamReader& xml) {
  DavEntry entry;
  while (xml.readNextStartElement()) {
    if (Is(xml, kDav, "href") && entry.href.isEmpty())
      entry.href = Text(xml).trimmed();
    else if (Is(xml, kDav, "status"))
      entry.status = DavStatusCode(Text(xml));
    else if (Is(xml, kDav, "propstat"))
      ReadPropstat(xml, entry.props);
    else
      xml.skipCurrentElement();
  }
  return entry;
}

// A request body: root in namespace rootNs, with DAV: as "D" and CardDAV as "C"; fill writes what
// goes inside it.
template <typename Fill>
QByteArray Body(const QString& rootNs, const char* root, Fill fill) {
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  xml.writeStartDocument();
  // Declared before the root is started, so that both declarations land on the root element and
  // everything inside can use the prefixes.
  xml.writeNamespace(kDav, QStringLiteral("D"));
  xml.writeNamespace(kCardDav, QStringLiteral("C"));
  xml.writeStartElement(rootNs, QLatin1String(root));
  fill(xml);
  xml.writeEndElement();
  xml.writeEndDocument();
  return bytes;
}

struct Prop {
  // A reference: the string must outlive the Prop, as the constants kDav and kCardDav do.
  const QString& ns;
  const char* name;
};

void WriteProps(QXmlStreamWriter& xml, std::initializer_list<Prop> props) {
  xml.writeStartElement(kDav, QStringLiteral("prop"));
  for (const Prop& prop : props)
    xml.writeEmptyElement(prop.ns, QLatin1String(prop.name));
  xml.writeEndElement();
}

QByteArray Propfind(std::initializer_list<Prop> props) {
  // Capturing props by reference is fine here, since Body runs the lambda before it returns.
  return Body(kDav, "propfind", [&](QXmlStreamWriter& xml) { WriteProps(xml, props); });
}

}  // namespace

std::optional<DavMultistatus> ParseMultistatus(const QByteArray& body) {
  QXmlStreamReader xml(body);
  if (!xml.readNextStartElement() || !Is(xml, kDav, "multistatus"))
    return std::nullopt;
  DavMultistatus result;
  while (xml.readNextStartElement()) {
    if (Is(xml, kDav, "response"))
      result.responses.push_back(ReadResponse(xml));
    else if (Is(xml, kDav, "sync-token"))
      result.syncToken = Text(xml).trimmed();
    else
      xml.skipCurrentElement();
  }
  // Past the root's end, so that what follows it (nothing, or a stray second root) is read too.
  while (!xml.atEnd())
    xml.readNext();
  // A body cut short merely ends the loops above, with the entries read so far in result.
  // Returning those would make a partial list of cards look complete.
  if (xml.hasError())
    return std::nullopt;
  return result;
}

// Looks only at the direct children of a DAV: error root; a body that is something else, such as
// an HTML page, gives false. CardDav::SyncFrom uses it to tell a refused sync token from any other
// 403 or 409.
bool DavErrorNames(const QByteArray& body, const QString& name) {
  QXmlStreamReader xml(body);
  if (!xml.readNextStartElement() || !Is(xml, kDav, "error"))
    return false;
  bool named = false;
  while (xml.readNextStartElement()) {
    if (xml.namespaceUri() == kDav && xml.name() == name)
      named = true;
    xml.skipCurrentElement();
  }
  return named && !xml.hasError();
}

// The code in a status line: "HTTP/1.1 404 Not Found" splits into "HTTP/1.1", "404", "Not" and
// "Found" and gives 404. A line of another form gives 0, which no caller takes for a success.
int DavStatusCode(const QString& line) {
  const QStringList parts = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (parts.size() < 2 || !parts[0].startsWith(QLatin1String("HTTP/")))
    return 0;
  bool ok = false;
  const int code = parts[1].toInt(&ok);
  // The length check turns away numbers such as 20 or 2000, which toInt accepts.
  return ok && parts[1].size() == 3 ? code : 0;
}

// One request answers both questions of CardDav::Discover: whether the address is itself an
// address book, and which principal to go on from if not.
QByteArray SelfPropfindBody() {
  return Propfind(
      {{kDav, "resourcetype"}, {kDav, "displayname"}, {kDav, "current-user-principal"}});
}

QByteArray PrincipalPropfindBody() {
  return Propfind({{kDav, "current-user-principal"}});
}

QByteArray HomeSetPropfindBody() {
  return Propfind({{kCardDav, "addressbook-home-set"}});
}

QByteArray CollectionsPropfindBody() {
  return Propfind({{kDav, "resourcetype"}, {kDav, "displayname"}});
}

QByteArray SyncTokenPropfindBody() {
  return Propfind({{kDav, "sync-token"}});
}

QByteArray AddressbookQueryBody() {
  return Body(kCardDav, "addressbook-query", [](QXmlStreamWriter& xml) {
    WriteProps(xml, {{kDav, "getetag"}, {kCardDav, "address-data"}});
  });
}

// Asks for the ETags alone; CardDav::FetchChanged then fetches the cards whose ETag is new. Sync
// level 1 covers the direct members of the collection, not what lies deeper.
QByteArray SyncCollectionBody(const QString& token) {
  return Body(kDav, "sync-collection", [&](QXmlStreamWriter& xml) {
    xml.writeTextElement(kDav, QStringLiteral("sync-token"), token);
    xml.writeTextElement(kDav, QStringLiteral("sync-level"), QStringLiteral("1"));
    WriteProps(xml, {{kDav, "getetag"}});
  });
}

QByteArray AddressbookMultigetBody(const QStringList& hrefs) {
  return Body(kCardDav, "addressbook-multiget", [&](QXmlStreamWriter& xml) {
    WriteProps(xml, {{kDav, "getetag"}, {kCardDav, "address-data"}});
    // writeTextElement escapes characters such as an ampersand, so the hrefs can be passed just as
    // the server's XML gave them once parsed.
    for (const QString& href : hrefs)
      xml.writeTextElement(kDav, QStringLiteral("href"), href);
  });
}

}  // namespace jb
