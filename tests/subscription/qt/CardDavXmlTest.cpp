// The CardDAV XML read as Radicale and Nextcloud send it, and the request bodies read back.

#include "subscription/qt/CardDavXml.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>
#include <string>
#include <vector>

namespace jb {
namespace {

// Radicale 3.1's answer to PROPFIND Depth 1 on a user's home: DAV: is the default namespace, and
// the properties a resource lacks come back empty in a 404 propstat.
const char kRadicaleHome[] =
    "<?xml version='1.0' encoding='utf-8'?>\n"
    "<multistatus xmlns=\"DAV:\" xmlns:CR=\"urn:ietf:params:xml:ns:carddav\"><response>"
    "<href>/alice/</href><propstat><prop><resourcetype><principal /><collection />"
    "</resourcetype></prop><status>HTTP/1.1 200 OK</status></propstat><propstat><prop>"
    "<displayname /></prop><status>HTTP/1.1 404 Not Found</status></propstat></response>"
    "<response><href>/alice/books/</href><propstat><prop><resourcetype><CR:addressbook />"
    "<collection /></resourcetype><displayname>Freunde</displayname></prop>"
    "<status>HTTP/1.1 200 OK</status></propstat></response></multistatus>";

// Nextcloud (SabreDAV) answering sync-collection: prefixed, indented, the token after the
// responses, a removed card as a response with its own 404 status.
const char kNextcloudSync[] = R"(<?xml version="1.0"?>
<d:multistatus xmlns:d="DAV:" xmlns:s="http://sabredav.org/ns" xmlns:card="urn:ietf:params:xml:ns:carddav" xmlns:oc="http://owncloud.org/ns">
 <d:response>
  <d:href>/remote.php/dav/addressbooks/users/anna/contacts/Anna%20B.vcf</d:href>
  <d:propstat>
   <d:prop>
    <d:getetag>&quot;9c6f2b1e&quot;</d:getetag>
   </d:prop>
   <d:status>HTTP/1.1 200 OK</d:status>
  </d:propstat>
 </d:response>
 <d:response>
  <d:href>/remote.php/dav/addressbooks/users/anna/contacts/gone.vcf</d:href>
  <d:status>HTTP/1.1 404 Not Found</d:status>
 </d:response>
 <d:sync-token>http://sabre.io/ns/sync/17</d:sync-token>
</d:multistatus>
)";

// Two response elements must give two entries in document order. The home's resourcetype holds
// principal and collection but no CR:addressbook, so only the collection flag is set. The second
// entry carries both collection and addressbook and is told apart by the addressBook flag.
TEST(CardDavXml, RadicaleHomeListsItsCollections) {
  const auto parsed = ParseMultistatus(kRadicaleHome);
  // ASSERT rather than EXPECT, because the lines below dereference the result: a failed parse has
  // to end the test here. The size check after it guards the indexing in the same way.
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->responses.size(), 2u);
  const DavEntry& home = parsed->responses[0];
  EXPECT_EQ(home.href, "/alice/");
  EXPECT_TRUE(home.props.collection);
  EXPECT_FALSE(home.props.addressBook);
  EXPECT_EQ(home.props.displayName, "");  // from the 404 propstat: not given
  const DavEntry& books = parsed->responses[1];
  EXPECT_EQ(books.href, "/alice/books/");
  EXPECT_TRUE(books.props.addressBook);
  EXPECT_EQ(books.props.displayName, "Freunde");
  // An entry's status is the one that stands directly under its response. The 200 here sits inside
  // a propstat, so it isn't copied up and the field stays 0, meaning no status of its own.
  EXPECT_EQ(books.status, 0);
}

TEST(CardDavXml, NextcloudSyncCollectionGivesChangedRemovedAndToken) {
  const auto parsed = ParseMultistatus(kNextcloudSync);
  ASSERT_TRUE(parsed);
  // The token comes after the last response and belongs to the multistatus itself, so it is found
  // only if reading goes on past the entries.
  EXPECT_EQ(parsed->syncToken, "http://sabre.io/ns/sync/17");
  ASSERT_EQ(parsed->responses.size(), 2u);
  // The href stays as sent, percent signs and all: it is compared as a string.
  EXPECT_EQ(parsed->responses[0].href,
            "/remote.php/dav/addressbooks/users/anna/contacts/Anna%20B.vcf");
  EXPECT_TRUE(parsed->responses[0].props.hasEtag);
  // The &quot; references are decoded, and the quotes are then kept as part of the etag: the value
  // is ten characters long, not the bare 9c6f2b1e.
  EXPECT_EQ(parsed->responses[0].props.etag, "\"9c6f2b1e\"");
  // The removed card has no propstat, only a status directly under its response. That 404 is what
  // marks it as gone, and hasEtag stays false for it.
  EXPECT_EQ(parsed->responses[1].status, 404);
  EXPECT_FALSE(parsed->responses[1].props.hasEtag);
}

TEST(CardDavXml, PrincipalAndHomeSetHrefs) {
  const auto parsed = ParseMultistatus(
      "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:response>"
      "<d:href>/remote.php/dav/principals/users/anna/</d:href><d:propstat><d:prop>"
      "<d:current-user-principal><d:href> /remote.php/dav/principals/users/anna/ </d:href>"
      "</d:current-user-principal><c:addressbook-home-set>"
      "<d:href>/remote.php/dav/addressbooks/users/anna/</d:href><d:href>/shared/</d:href>"
      "</c:addressbook-home-set></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
      "</d:response></d:multistatus>");
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->responses.size(), 1u);
  const DavProps& props = parsed->responses[0].props;
  // The href inside current-user-principal was sent with a space on either side, and the value
  // comes out trimmed. It is nested in a property, so it has to be kept apart from the response's
  // own href.
  EXPECT_EQ(props.principal, "/remote.php/dav/principals/users/anna/");
  // A home set may name several hrefs, and they are kept as a list in document order. One element
  // is spelled out as a QString so that the two differ in type; two plain literals could also be
  // taken for a pair of iterators.
  EXPECT_EQ(props.homeSet,
            QStringList({"/remote.php/dav/addressbooks/users/anna/", QString("/shared/")}));
}

TEST(CardDavXml, AddressDataKeepsItsTextWhicheverWayItIsQuoted) {
  // Radicale writes the card as escaped text, other servers in CDATA; both are the same card, and
  // its UTF-8 (beyond Windows-1252 too) comes through as characters.
  const QString card = QString::fromUtf8("BEGIN:VCARD\nFN:Zoë & Łukasz <😀>\nEND:VCARD\n");
  // Each form is the raw content of address-data. The first needs &amp;, &lt; and &gt; decoded,
  // while the second carries the same characters bare inside CDATA.
  const std::vector<std::pair<std::string, QByteArray>> forms = {
      {"escaped", "BEGIN:VCARD\nFN:Zoë &amp; Łukasz &lt;😀&gt;\nEND:VCARD\n"},
      {"cdata", "<![CDATA[BEGIN:VCARD\nFN:Zoë & Łukasz <😀>\nEND:VCARD\n]]>"},
  };
  for (const auto& [name, text] : forms) {
    SCOPED_TRACE(name);
    const auto parsed = ParseMultistatus(
        "<multistatus xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><response>"
        "<href>/a/b/c.vcf</href><propstat><prop><getetag>\"e1\"</getetag><C:address-data>" +
        text +
        "</C:address-data></prop><status>HTTP/1.1 200 OK</status></propstat></response>"
        "</multistatus>");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->responses.size(), 1u);
    EXPECT_TRUE(parsed->responses[0].props.hasAddressData);
    // The comparison covers every line break, including the one after END:VCARD, so card text must
    // not be trimmed as the principal's href is.
    EXPECT_EQ(parsed->responses[0].props.addressData, card);
  }
}

TEST(CardDavXml, ElementsCountByNamespaceNotByName) {
  // A displayname and an addressbook of another namespace are not DAV's, and a prefix that
  // happens to be "d" means nothing unless it is bound to DAV:.
  const auto parsed = ParseMultistatus(
      "<multistatus xmlns=\"DAV:\" xmlns:x=\"urn:other\" xmlns:d=\"urn:also-other\"><response>"
      "<href>/books/</href><propstat><prop><resourcetype><x:addressbook/><collection/>"
      "</resourcetype><x:displayname>Falsch</x:displayname><d:getetag>\"x\"</d:getetag></prop>"
      "<status>HTTP/1.1 200 OK</status></propstat></response></multistatus>");
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->responses.size(), 1u);
  // Both children of resourcetype are looked at separately: x:addressbook is bound to urn:other
  // and doesn't count, while the unprefixed collection beside it is in DAV: and does.
  EXPECT_FALSE(parsed->responses[0].props.addressBook);
  EXPECT_TRUE(parsed->responses[0].props.collection);
  EXPECT_EQ(parsed->responses[0].props.displayName, "");
  EXPECT_FALSE(parsed->responses[0].props.hasEtag);
}

TEST(CardDavXml, WhatIsNoMultistatusIsNothing) {
  // The cut-off body has a complete href before it ends, yet it must give nothing rather than a
  // partial list. The trailing-junk body has a complete, valid root first, so the parser can't
  // report success on reaching the first closing tag; it has to read on to the end of the
  // document.
  const std::vector<std::pair<std::string, QByteArray>> bodies = {
      {"empty", ""},
      {"html error page", "<html><body><h1>502 Bad Gateway</h1></body></html>"},
      {"DAV:error", "<error xmlns=\"DAV:\"><valid-sync-token/></error>"},
      {"multistatus of another namespace", "<multistatus xmlns=\"urn:x\"/>"},
      {"cut off", "<multistatus xmlns=\"DAV:\"><response><href>/a/</href>"},
      {"not well-formed", "<multistatus xmlns=\"DAV:\"><response></multistatus>"},
      {"trailing junk", "<multistatus xmlns=\"DAV:\"></multistatus><multistatus/>"},
      {"plain text", "Access to the requested resource forbidden."},
  };
  for (const auto& [name, body] : bodies) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ParseMultistatus(body));
  }
}

TEST(CardDavXml, ErrorPreconditions) {
  struct Case {
    const char* name;
    QByteArray body;
    bool validSyncToken;
  };
  // The name has to match in the DAV: namespace, under whatever prefix, and may stand among other
  // children, as it does between s:exception and s:message. A body that isn't XML answers false
  // like any other non-match.
  const std::vector<Case> cases = {
      {"radicale",
       "<?xml version='1.0' encoding='utf-8'?>\n<error xmlns=\"DAV:\">"
       "<valid-sync-token /></error>",
       true},
      {"sabredav",
       "<?xml version=\"1.0\"?>\n<d:error xmlns:d=\"DAV:\" xmlns:s=\"http://sabredav.org/ns\">"
       "<s:exception>Sabre\\DAV\\Exception\\InvalidSyncToken</s:exception>"
       "<d:valid-sync-token/><s:message>Invalid or unknown sync token</s:message></d:error>",
       true},
      {"other precondition",
       "<d:error xmlns:d=\"DAV:\"><d:number-of-matches-within-limits/>"
       "</d:error>",
       false},
      {"same name elsewhere",
       "<error xmlns=\"DAV:\" xmlns:x=\"urn:x\"><x:valid-sync-token/></error>", false},
      {"not xml", "Forbidden", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DavErrorNames(c.body, "valid-sync-token"), c.validSyncToken);
  }
}

TEST(CardDavXml, StatusLines) {
  // Whitespace around the line is tolerated, and the version needs no minor number, as HTTP/2
  // shows. Without the HTTP/ part, or with a code of two digits such as 20, the result is 0, the
  // same value an entry has when it carries no status.
  const std::vector<std::pair<QString, int>> lines = {
      {"HTTP/1.1 200 OK", 200},
      {"  HTTP/1.1 404 Not Found\n", 404},
      {"HTTP/2 507 Insufficient Storage", 507},
      {"HTTP/1.1 20 OK", 0},
      {"200 OK", 0},
      {"HTTP/1.1", 0},
      {"", 0},
  };
  for (const auto& [line, code] : lines)
    EXPECT_EQ(DavStatusCode(line), code) << line.toStdString();
}

// The elements of body in document order, each as "{namespace}name" (text, where an element holds
// only text, after "=").
std::vector<std::string> Outline(const QByteArray& body) {
  // Writing out the namespace in place of the prefix lets the expectations below hold whichever
  // prefixes the request bodies use.
  QXmlStreamReader xml(body);
  std::vector<std::string> outline;
  while (!xml.atEnd()) {
    xml.readNext();
    // Text is appended to the element started last, so <a>1</a> in DAV: becomes "{DAV:}a=1".
    // Whitespace between elements is skipped, or indentation would show up as content.
    if (xml.isStartElement())
      outline.push_back("{" + xml.namespaceUri().toString().toStdString() + "}" +
                        xml.name().toString().toStdString());
    else if (xml.isCharacters() && !xml.isWhitespace())
      outline.back() += "=" + xml.text().toString().toStdString();
  }
  // atEnd() also turns true when the reader hits an error, so a malformed body would just yield a
  // short outline without this check. It is an EXPECT because ASSERT can't be used in a function
  // that returns a value.
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return outline;
}

TEST(CardDavXml, SyncCollectionCarriesTheTokenAsItCame) {
  // A token is the server's opaque text: markup characters in it are escaped, not broken out of.
  const QString token = "http://example.org/sync/<1>&\"2\"";
  // The token makes a round trip: escaped in the body, decoded by the reader, equal again at the
  // end. If its <1> were written raw, it would break the body's well-formedness. The prop asks for
  // getetag only, so card contents have to be fetched separately.
  EXPECT_EQ(Outline(SyncCollectionBody(token)),
            (std::vector<std::string>{"{DAV:}sync-collection",
                                      "{DAV:}sync-token=http://example.org/sync/<1>&\"2\"",
                                      "{DAV:}sync-level=1", "{DAV:}prop", "{DAV:}getetag"}));
  // With an empty token the sync-token element is still written, just without text, which is why
  // its outline entry has no "=" part.
  EXPECT_EQ(Outline(SyncCollectionBody("")),
            (std::vector<std::string>{"{DAV:}sync-collection", "{DAV:}sync-token",
                                      "{DAV:}sync-level=1", "{DAV:}prop", "{DAV:}getetag"}));
}

TEST(CardDavXml, MultigetAsksForEachHref) {
  // The %20 goes out as given, neither decoded nor encoded again, in keeping with hrefs being
  // compared as strings. The & must be escaped for XML and reads back as itself. The hrefs follow
  // prop, in the order of the list passed in.
  EXPECT_EQ(Outline(AddressbookMultigetBody({"/a/b%20c.vcf", "/a/&.vcf"})),
            (std::vector<std::string>{"{urn:ietf:params:xml:ns:carddav}addressbook-multiget",
                                      "{DAV:}prop", "{DAV:}getetag",
                                      "{urn:ietf:params:xml:ns:carddav}address-data",
                                      "{DAV:}href=/a/b%20c.vcf", "{DAV:}href=/a/&.vcf"}));
}

}  // namespace
}  // namespace jb
