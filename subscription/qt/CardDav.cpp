#include "subscription/qt/CardDav.h"

#include <QPointer>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "subscription/qt/CardDavXml.h"
#include "subscription/qt/DavHttp.h"

namespace jb {

namespace {

// A multistatus response.
constexpr int kMultiStatus = 207;
// A sync-collection answer cut short: the client asks again from the token it carries.
constexpr int kInsufficientStorage = 507;
// Rounds of a sync-collection that the server keeps cutting short before the check gives up on
// it and reads the address book whole.
constexpr int kMaxSyncRounds = 50;

// The words of the statuses a DAV server is likely to stop a check with, for the user's message.
const char* ReasonPhrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 412:
      return "Precondition Failed";
    case 415:
      return "Unsupported Media Type";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 507:
      return "Insufficient Storage";
    default:
      return "";
  }
}

SyncFailure Failure(SyncFailureKind kind, const QUrl& url, int status = 0) {
  SyncFailure failure;
  failure.kind = kind;
  failure.host = url.host().toStdString();
  failure.status = status;
  if (kind == SyncFailureKind::ServerError)
    failure.detail = ReasonPhrase(status);
  return failure;
}

SyncFailure StatusFailure(const DavResponse& response) {
  return Failure(SyncFailureKind::ServerError, response.url, response.status);
}

// What a fetch may be told by 404: the address book is gone, or only a card it asked for.
enum class NotFound { NotAddressBook, Status };

// The multistatus of a fetch's answer; nothing, with why set, where the request failed, the
// server answered another status than 207 (404 per notFound), or the body is no multistatus.
std::optional<DavMultistatus> FetchedMultistatus(const DavResponse& response,
                                                 const SyncFailure& failure, NotFound notFound,
                                                 SyncFailure& why) {
  if (failure.kind != SyncFailureKind::None) {
    why = failure;
  } else if (response.status == 404 && notFound == NotFound::NotAddressBook) {
    why = Failure(SyncFailureKind::NotAddressBook, response.url);
  } else if (response.status != kMultiStatus) {
    why = StatusFailure(response);
  } else if (auto parsed = ParseMultistatus(response.body)) {
    return parsed;
  } else {
    why = Failure(SyncFailureKind::BadResponse, response.url);
  }
  return std::nullopt;
}

// href, as a server sent it in a response to a request to base, as a URL to send requests to.
QUrl Resolve(const QUrl& base, const QString& href) {
  return base.resolved(QUrl(href));
}

// The same resource whichever way a server spells its path: "%7E" or "~", "/a/./b" or "/a/b".
QString Key(const QUrl& base, const QString& href) {
  return Resolve(base, href)
      .adjusted(QUrl::NormalizePathSegments | QUrl::StripTrailingSlash | QUrl::RemoveFragment)
      .toString(QUrl::FullyEncoded);
}

QString LastSegment(const QUrl& url) {
  const QStringList segments = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
  return segments.isEmpty() ? url.host() : segments.back();
}

// The multistatus entry that describes url itself (a Depth 0 PROPFIND's), or nothing.
const DavEntry* EntryFor(const DavMultistatus& status, const QUrl& url) {
  const QString key = Key(url, url.toString());
  for (const DavEntry& entry : status.responses) {
    if (Key(url, entry.href) == key)
      return &entry;
  }
  // A server behind a proxy may name the resource by another path; a single answer is still its.
  return status.responses.size() == 1 ? &status.responses.front() : nullptr;
}

SubscribedCard Card(const QString& href, const DavProps& props) {
  return CardFromVCard(href.toStdString(), props.etag.toStdString(),
                       props.addressData.toStdString());
}

}  // namespace

// One discovery, from the address the user gave to the sorted address books.
struct CardDav::Discovery {
  QUrl address;
  Found done;
  QString principalFromAddress;  // current-user-principal as the address itself gave it
  QList<QUrl> homes;
  std::vector<AddressBookInfo> books;
};

// One check of an address book.
struct CardDav::Check {
  QUrl book;
  Fetched done;
  std::map<QString, std::string> lastEtags;  // by Key
  CardChanges changes;
  int rounds = 0;
  // The hrefs whose cards changed, as the server sent them, with their new ETags.
  std::map<QString, std::pair<QString, QString>> changed;  // Key -> (href, etag)
  std::map<QString, QString> removed;                      // Key -> href, as the server sent it
};

CardDav::CardDav(DavHttp& http, QObject* parent) : QObject(parent), http_(http) {}

CardDav::~CardDav() = default;

void CardDav::Abort() {
  http_.AbortAll();
}

template <typename Then>
void CardDav::Send(const QByteArray& method, const QUrl& url, const QByteArray& depth,
                   const QByteArray& body, Then then) {
  // A reply that comes after this object is gone is dropped, not handed to a dangling callback.
  QPointer<CardDav> self(this);
  http_.Send(method, url, depth, body,
             [self, then = std::move(then)](const DavResponse& response,
                                            const SyncFailure& failure) mutable {
               if (self)
                 then(response, failure);
             });
}

// ---------------------------------------------------------------- discovery

void CardDav::Discover(const QUrl& address, Found done) {
  auto discovery = std::make_shared<Discovery>();
  discovery->address = address;
  discovery->done = std::move(done);
  Send("PROPFIND", address, "0", SelfPropfindBody(),
       [this, discovery](const DavResponse& response, const SyncFailure& failure) {
         if (failure.kind != SyncFailureKind::None)
           return discovery->done({}, failure);
         if (response.status >= 500)
           return discovery->done({}, StatusFailure(response));
         if (response.status == kMultiStatus) {
           const auto parsed = ParseMultistatus(response.body);
           if (!parsed)
             return discovery->done({}, Failure(SyncFailureKind::BadResponse, response.url));
           if (const DavEntry* self = EntryFor(*parsed, response.url)) {
             if (self->props.addressBook) {
               // The server's own spelling where it is the same resource ("/books/" for "/books"),
               // so that the URL kept is the one the server's hrefs will resolve against.
               const QUrl url = Key(response.url, self->href) == Key(response.url, {})
                                    ? Resolve(response.url, self->href)
                                    : response.url;
               const QString name =
                   self->props.displayName.isEmpty() ? LastSegment(url) : self->props.displayName;
               return discovery->done({AddressBookInfo{url, name}}, {});
             }
             discovery->principalFromAddress = self->props.principal;
           }
         }
         FindPrincipal(discovery);
       });
}

void CardDav::FindPrincipal(std::shared_ptr<Discovery> discovery) {
  const QUrl wellKnown = discovery->address.resolved(QUrl("/.well-known/carddav"));
  Send("PROPFIND", wellKnown, "0", PrincipalPropfindBody(),
       [this, discovery](const DavResponse& response, const SyncFailure& failure) {
         // A refused password or a certificate is the server's, whichever path asked; anything
         // else of the well-known address only means the server does not offer it.
         if (failure.kind == SyncFailureKind::PasswordWrong ||
             failure.kind == SyncFailureKind::Certificate ||
             failure.kind == SyncFailureKind::Timeout || failure.kind == SyncFailureKind::TooLarge)
           return discovery->done({}, failure);
         QUrl principal;
         if (failure.kind == SyncFailureKind::None && response.status == kMultiStatus) {
           if (const auto parsed = ParseMultistatus(response.body)) {
             for (const DavEntry& entry : parsed->responses) {
               if (!entry.props.principal.isEmpty()) {
                 principal = Resolve(response.url, entry.props.principal);
                 break;
               }
             }
           }
         }
         if (principal.isEmpty() && !discovery->principalFromAddress.isEmpty())
           principal = Resolve(discovery->address, discovery->principalFromAddress);
         // A well-known address sent to another server is worth saying: the user may give that
         // server's address instead.
         if (principal.isEmpty() && failure.kind == SyncFailureKind::Redirected)
           return discovery->done({}, failure);
         if (principal.isEmpty())
           return discovery->done({}, Failure(SyncFailureKind::NotAddressBook, discovery->address));
         FindHomes(discovery, principal);
       });
}

void CardDav::FindHomes(std::shared_ptr<Discovery> discovery, const QUrl& principal) {
  Send("PROPFIND", principal, "0", HomeSetPropfindBody(),
       [this, discovery](const DavResponse& response, const SyncFailure& failure) {
         if (failure.kind != SyncFailureKind::None)
           return discovery->done({}, failure);
         if (response.status >= 500)
           return discovery->done({}, StatusFailure(response));
         if (response.status == kMultiStatus) {
           if (const auto parsed = ParseMultistatus(response.body)) {
             for (const DavEntry& entry : parsed->responses) {
               for (const QString& home : entry.props.homeSet)
                 discovery->homes.append(Resolve(response.url, home));
             }
           }
         }
         if (discovery->homes.isEmpty())
           return discovery->done({}, Failure(SyncFailureKind::NotAddressBook, discovery->address));
         ListHome(discovery, 0);
       });
}

void CardDav::ListHome(std::shared_ptr<Discovery> discovery, qsizetype index) {
  if (index == discovery->homes.size())
    return FinishDiscovery(discovery);
  const QUrl home = discovery->homes[index];
  Send("PROPFIND", home, "1", CollectionsPropfindBody(),
       [this, discovery, index](const DavResponse& response, const SyncFailure& failure) {
         if (failure.kind != SyncFailureKind::None)
           return discovery->done({}, failure);
         if (response.status >= 500)
           return discovery->done({}, StatusFailure(response));
         if (response.status == kMultiStatus) {
           const auto parsed = ParseMultistatus(response.body);
           if (!parsed)
             return discovery->done({}, Failure(SyncFailureKind::BadResponse, response.url));
           for (const DavEntry& entry : parsed->responses) {
             if (!entry.props.addressBook)
               continue;
             const QUrl url = Resolve(response.url, entry.href);
             const QString name =
                 entry.props.displayName.isEmpty() ? LastSegment(url) : entry.props.displayName;
             discovery->books.push_back({url, name});
           }
         }
         ListHome(discovery, index + 1);
       });
}

void CardDav::FinishDiscovery(std::shared_ptr<Discovery> discovery) {
  std::vector<AddressBookInfo>& books = discovery->books;
  // Two home sets may both hold a shared address book.
  std::sort(books.begin(), books.end(), [](const AddressBookInfo& a, const AddressBookInfo& b) {
    return a.url.toString() < b.url.toString();
  });
  books.erase(std::unique(books.begin(), books.end(),
                          [](const AddressBookInfo& a, const AddressBookInfo& b) {
                            return a.url.toString() == b.url.toString();
                          }),
              books.end());
  std::stable_sort(books.begin(), books.end(),
                   [](const AddressBookInfo& a, const AddressBookInfo& b) {
                     return QString::compare(a.displayName, b.displayName, Qt::CaseInsensitive) < 0;
                   });
  if (books.empty())
    return discovery->done({}, Failure(SyncFailureKind::NotAddressBook, discovery->address));
  discovery->done(std::move(books), {});
}

// ---------------------------------------------------------------- fetch

void CardDav::Fetch(const QUrl& addressBook, const ContactsSettings& last, Fetched done) {
  auto check = std::make_shared<Check>();
  check->book = addressBook;
  check->done = std::move(done);
  for (const SubscribedCard& card : last.cards)
    check->lastEtags[Key(addressBook, QString::fromStdString(card.href))] = card.etag;
  if (last.syncToken.empty())
    return FetchWhole(check);
  SyncFrom(check, QString::fromStdString(last.syncToken));
}

void CardDav::SyncFrom(std::shared_ptr<Check> check, const QString& token) {
  Send("REPORT", check->book, "", SyncCollectionBody(token),
       [this, check](const DavResponse& response, const SyncFailure& failure) {
         if (failure.kind != SyncFailureKind::None)
           return check->done({}, failure);
         // A token the server no longer knows (it forgot it, or the collection was made anew):
         // start over from the whole address book.
         if (response.status == 412 ||
             ((response.status == 403 || response.status == 409) &&
              DavErrorNames(response.body, QStringLiteral("valid-sync-token"))))
           return FetchWhole(check);
         if (response.status == 404)
           return check->done({}, Failure(SyncFailureKind::NotAddressBook, response.url));
         if (response.status != kMultiStatus)
           return check->done({}, StatusFailure(response));
         const auto parsed = ParseMultistatus(response.body);
         if (!parsed)
           return check->done({}, Failure(SyncFailureKind::BadResponse, response.url));

         const QString bookKey = Key(check->book, check->book.toString());
         bool truncated = false;
         for (const DavEntry& entry : parsed->responses) {
           const QString key = Key(check->book, entry.href);
           if (key == bookKey) {
             truncated = truncated || entry.status == kInsufficientStorage;
             continue;
           }
           if (entry.status == 404) {
             check->changed.erase(key);
             check->removed[key] = entry.href;
           } else if (entry.props.hasEtag) {
             // Removed in an earlier round and made anew in this one: it is there.
             check->removed.erase(key);
             const auto known = check->lastEtags.find(key);
             if (known == check->lastEtags.end() || known->second != entry.props.etag.toStdString())
               check->changed[key] = {entry.href, entry.props.etag};
             else
               check->changed.erase(key);  // changed and changed back within the rounds
           }
         }
         check->changes.syncToken = parsed->syncToken.toStdString();
         if (truncated && !parsed->syncToken.isEmpty()) {
           if (++check->rounds >= kMaxSyncRounds)
             return FetchWhole(check);
           return SyncFrom(check, parsed->syncToken);
         }
         for (const auto& [key, href] : check->removed)
           check->changes.removed.push_back(href.toStdString());
         if (check->changed.empty())
           return check->done(std::move(check->changes), {});
         FetchChanged(check);
       });
}

void CardDav::FetchChanged(std::shared_ptr<Check> check) {
  QStringList hrefs;
  for (const auto& [key, change] : check->changed)
    hrefs.append(change.first);
  Send("REPORT", check->book, "1", AddressbookMultigetBody(hrefs),
       [this, check](const DavResponse& response, const SyncFailure& failure) {
         SyncFailure why;
         const auto parsed = FetchedMultistatus(response, failure, NotFound::Status, why);
         if (!parsed)
           return check->done({}, why);
         for (const DavEntry& entry : parsed->responses) {
           const auto change = check->changed.find(Key(check->book, entry.href));
           if (change == check->changed.end())
             continue;
           if (entry.status == 404) {
             // Gone between the two requests.
             check->changes.removed.push_back(change->second.first.toStdString());
           } else if (entry.props.hasAddressData) {
             DavProps props = entry.props;
             if (!props.hasEtag)
               props.etag = change->second.second;
             check->changes.cards.push_back(Card(change->second.first, props));
           } else {
             continue;
           }
           check->changed.erase(change);
         }
         // A card the server did not give would be lost under the new token: read everything.
         if (!check->changed.empty())
           return FetchWhole(check);
         check->done(std::move(check->changes), {});
       });
}

void CardDav::FetchWhole(std::shared_ptr<Check> check) {
  check->changes = CardChanges{};
  check->changes.full = true;
  check->changed.clear();
  check->removed.clear();
  // The token before the cards: a card changed between the two requests is then reported again
  // by the next check, rather than hidden behind a token newer than what was read.
  Send("PROPFIND", check->book, "0", SyncTokenPropfindBody(),
       [this, check](const DavResponse& response, const SyncFailure& failure) {
         SyncFailure why;
         const auto parsed = FetchedMultistatus(response, failure, NotFound::NotAddressBook, why);
         if (!parsed)
           return check->done({}, why);
         if (const DavEntry* self = EntryFor(*parsed, response.url))
           check->changes.syncToken = self->props.syncToken.toStdString();
         QueryCards(check);
       });
}

void CardDav::QueryCards(std::shared_ptr<Check> check) {
  Send("REPORT", check->book, "1", AddressbookQueryBody(),
       [check](const DavResponse& response, const SyncFailure& failure) {
         SyncFailure why;
         const auto parsed = FetchedMultistatus(response, failure, NotFound::NotAddressBook, why);
         if (!parsed)
           return check->done({}, why);
         const QString bookKey = Key(check->book, check->book.toString());
         for (const DavEntry& entry : parsed->responses) {
           if (entry.props.hasAddressData && Key(check->book, entry.href) != bookKey)
             check->changes.cards.push_back(Card(entry.href, entry.props));
         }
         check->done(std::move(check->changes), {});
       });
}

}  // namespace jb
