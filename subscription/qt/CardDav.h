#pragma once
// CardDAV over DavHttp: finding the address books of a server (RFC 6764 and 6352) and fetching
// the cards of one, whole (addressbook-query) or only what changed since the last check
// (sync-collection, RFC 6578, with addressbook-multiget for the changed cards). Responses are read
// with QXmlStreamReader.

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

#include "subscription/ContactsSettings.h"
#include "subscription/ContactsStore.h"
#include "subscription/SyncFailure.h"

namespace jb {

class DavHttp;

struct AddressBookInfo {
  QUrl url;
  QString displayName;  // the collection's displayname; its last path segment where it has none
};

class CardDav : public QObject {
  Q_OBJECT

 public:
  explicit CardDav(DavHttp& http, QObject* parent = nullptr);
  ~CardDav() override;

  // The address books at address: where address is itself an address book, that one; else from
  // /.well-known/carddav (or address as given), current-user-principal, addressbook-home-set,
  // then the collections of the home that are address books, sorted by display name. An empty
  // list with no failure does not happen: no address book is failure NotAddressBook.
  using Found = std::function<void(std::vector<AddressBookInfo> books, const SyncFailure& failure)>;
  void Discover(const QUrl& address, Found done);

  // One check of addressBook, given what the last one left in last (its cards with their ETags,
  // its sync token). With a token: one sync-collection REPORT, and an addressbook-multiget of the
  // changed cards where there are any; where the server refuses the token (403/409
  // valid-sync-token, or 412), a full fetch instead. Without one: an addressbook-query REPORT of
  // every card with its address-data and ETag, after a PROPFIND of the server's sync token (the
  // token first: a change between the two is then reported again, never hidden). Nothing changed
  // on the server costs a single request. A sync-collection cut short (507) is asked again from
  // its new token; a multiget that leaves a changed card out means a full fetch, as the new token
  // would hide that card's change for good. The hrefs in changes are as the server sent them.
  //
  // done is called once, from the event loop; never after Abort or once this object is gone.
  using Fetched = std::function<void(CardChanges changes, const SyncFailure& failure)>;
  void Fetch(const QUrl& addressBook, const ContactsSettings& last, Fetched done);

  // Ends what is in flight (DavHttp::AbortAll); no callback comes.
  void Abort();

 private:
  struct Discovery;
  struct Check;

  // http_.Send, with a reply that comes after this object is gone dropped.
  template <typename Then>
  void Send(const QByteArray& method, const QUrl& url, const QByteArray& depth,
            const QByteArray& body, Then then);

  void FindPrincipal(std::shared_ptr<Discovery> discovery);
  void FindHomes(std::shared_ptr<Discovery> discovery, const QUrl& principal);
  void ListHome(std::shared_ptr<Discovery> discovery, qsizetype index);
  void FinishDiscovery(std::shared_ptr<Discovery> discovery);

  void SyncFrom(std::shared_ptr<Check> check, const QString& token);
  void FetchChanged(std::shared_ptr<Check> check);
  void FetchWhole(std::shared_ptr<Check> check);
  void QueryCards(std::shared_ptr<Check> check);

  DavHttp& http_;
};

}  // namespace jb
