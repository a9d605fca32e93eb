/*
 * Shows the address book subscription and lets the user try, change or end it. The constructor
 * fills the fields from the host's settings. A trial reads the fields into a candidate, hands it
 * to the host and gets its answer later through a callback, which stores the address books found
 * and the one picked. Applying builds the candidate afresh, so that pick reaches the host with the
 * address and the user. The notes are reread from the host after a trial, after a failed removal
 * and when the host reports changed settings.
 */
#include "shell/SubscriptionDialog.h"

#include <QDateTime>
#include <QEvent>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <string>
#include <utility>

#include "base/Transliterate.h"
#include "subscription/ContactsStore.h"
#include "ui_Subscription.h"

namespace jb {

namespace {

// fromStdString and toStdString both convert as UTF-8, so umlauts survive the way from the
// settings into the fields and back.
QString FromUtf8(const std::string& text) {
  return QString::fromStdString(text);
}

std::string ToUtf8(const QString& text) {
  return text.toStdString();
}

constexpr char kRefusedNote[] =
    "Das Passwort wurde abgelehnt: die Abgleiche im Hintergrund warten, bis ein neues übernommen "
    "ist.";
constexpr char kMissingNote[] =
    "Das Passwort fehlt seit dem Start: die Abgleiche im Hintergrund warten, bis es übernommen "
    "ist.";
constexpr char kBusyText[] = "Das Adressbuch wird geprüft …";
constexpr char kNoAddressText[] = "Bitte die Adresse eines Servers oder eines Ordners angeben.";

}  // namespace

QString LastCheckText(std::int64_t seconds, const QTimeZone& zone) {
  // Without this, 0 would be shown as a check in 1970; the empty text makes ShowNotes hide the
  // line.
  if (seconds == 0)
    return {};
  const QDateTime when = QDateTime::fromSecsSinceEpoch(seconds, zone);
  // Written out rather than in the locale's format, which the machine decides: the program speaks
  // German wherever it runs.
  return QStringLiteral("Letzter Abgleich: ") + when.toString(QStringLiteral("dd.MM.yyyy, HH:mm"));
}

SubscriptionDialog::SubscriptionDialog(QWidget* parent, SubscriptionHost& host,
                                       MessageBoxService& boxes)
    : QDialog(parent), host_(host), boxes_(boxes), ui_(std::make_unique<Ui::SubscriptionDialog>()) {
  ui_->setupUi(this);
  // These stay hidden until Tried finds more than one address book to choose from.
  ui_->addressBookLabel->hide();
  ui_->addressBookList->hide();
  ui_->statusText->hide();
  if (const std::optional<ContactsSettings>& settings = host_.Settings()) {
    ui_->addressEdit->setText(FromUtf8(settings->address));
    ui_->userEdit->setText(FromUtf8(settings->user));
    // Left empty, the password kept stays.
    if (!settings->user.empty() && !IsFolderAddress(settings->address))
      ui_->passwordEdit->setPlaceholderText(QStringLiteral("(unverändert)"));
  }
  ShowNotes();

  // textEdited reports typing only, not setText, so filling the fields from the program never
  // counts as an edit.
  connect(ui_->addressEdit, &QLineEdit::textEdited, this, [this] { FieldsEdited(); });
  connect(ui_->userEdit, &QLineEdit::textEdited, this, [this] { FieldsEdited(); });
  connect(ui_->addressBookList, &QListWidget::currentRowChanged, this, [this] { BookChosen(); });
  connect(ui_->checkButton, &QPushButton::clicked, this, [this] { Check(); });
  connect(ui_->applyButton, &QPushButton::clicked, this, [this] { Apply(); });
  connect(ui_->unsubscribeButton, &QPushButton::clicked, this, [this] { Unsubscribe(); });
  connect(ui_->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  ui_->addressEdit->setFocus();
  FitToTexts();
}

// Defined here because the unique_ptr needs the complete Ui::SubscriptionDialog to delete it, and
// the header only declares that class.
SubscriptionDialog::~SubscriptionDialog() = default;

bool SubscriptionDialog::event(QEvent* event) {
  const bool handled = QDialog::event(event);
  // Qt sends a LayoutRequest when a child is shown, hidden or needs another size, so ShowNotes and
  // Tried need not call FitToTexts themselves.
  if (event->type() == QEvent::LayoutRequest)
    FitToTexts();
  return handled;
}

void SubscriptionDialog::FitToTexts() {
  QLayout* box = layout();
  if (box == nullptr)
    return;
  const QRect room = screen()->availableGeometry();
  // Before the first showing the size is Qt's default, no one's choice.
  const bool sized = testAttribute(Qt::WA_Resized);
  int width = std::max(sized ? this->width() : 0, box->totalSizeHint().width());
  // At least 1, or the loop below could run without getting wider.
  const int step = std::max(fontMetrics().averageCharWidth() * 4, 1);
  // With 1000 x 700 available, a width of 400 and a step of 28, it tries 428, 456 and so on until
  // the height is 700 or less. If no width is enough it stops at 988, as 1016 would pass the
  // screen's width.
  while (box->totalHeightForWidth(width) > room.height() && width + step <= room.width())
    width += step;
  const int height = std::max(sized ? this->height() : 0, box->totalHeightForWidth(width));
  // resize sets WA_Resized, so from the next call on the present size is the lower bound for both
  // directions.
  if (QSize(width, height) != size())
    resize(width, height);
}

// Only the notes are reread; the fields keep what the user has typed.
void SubscriptionDialog::SettingsChanged() {
  ShowNotes();
}

void SubscriptionDialog::ShowNotes() {
  const std::optional<ContactsSettings>& settings = host_.Settings();
  ui_->unsubscribeButton->setEnabled(settings.has_value());

  QStringList notes;
  if (host_.PasswordInMemoryOnly())
    notes << QString::fromUtf8(kPasswordInMemoryNote);
  // Either source is enough: the last trial in this dialog or the rejection kept in the settings.
  // A refused password hides the note about a missing one, while the note about memory can stand
  // beside either.
  if (passwordRefused_ || (settings && settings->passwordRejected)) {
    notes << QString::fromUtf8(kRefusedNote);
  } else if (settings && host_.WaitingForPassword()) {
    notes << QString::fromUtf8(kMissingNote);
  }
  ui_->passwordNote->setText(notes.join(QLatin1Char('\n')));
  ui_->passwordNote->setVisible(!notes.isEmpty());

  const QString lastCheck = settings ? LastCheckText(settings->lastCheck) : QString();
  ui_->lastCheckText->setText(lastCheck);
  ui_->lastCheckText->setVisible(!lastCheck.isEmpty());
  const QString lastError = settings && !settings->lastError.empty()
                                ? QStringLiteral("Letzter Fehler: ") + FromUtf8(settings->lastError)
                                : QString();
  ui_->lastErrorText->setText(lastError);
  ui_->lastErrorText->setVisible(!lastError.isEmpty());
}

ContactsSettings SubscriptionDialog::Candidate() const {
  ContactsSettings candidate;
  // The address is trimmed but the user is not; FieldsEdited and Tried compare in the same way, so
  // a trailing blank in the address does not count as a change.
  candidate.address = ToUtf8(ui_->addressEdit->text().trimmed());
  candidate.user = ToUtf8(ui_->userEdit->text());
  // The book picked in this dialog wins over the stored one. If neither applies, for example after
  // the address was changed, the address book stays empty.
  if (chosen_) {
    candidate.addressBook = ToUtf8(chosen_->url.toString());
    candidate.addressBookName = ToUtf8(chosen_->displayName);
  } else if (const std::optional<ContactsSettings>& settings = host_.Settings();
             settings && settings->address == candidate.address &&
             settings->user == candidate.user) {
    // The address book the checks so far have followed, so that no discovery is needed again.
    candidate.addressBook = settings->addressBook;
    candidate.addressBookName = settings->addressBookName;
  }
  return candidate;
}

QString SubscriptionDialog::Refusal(const QString& address) const {
  if (address.isEmpty())
    return QString::fromUtf8(kNoAddressText);
  if (IsFolderAddress(ToUtf8(address)))
    return {};
  // Only a plain http:// is refused here, before the password could go out with it; any other
  // address that is not one goes to the check, which says what is wrong with it.
  const QUrl url(address);
  // The host is asked about http addresses only; with https the first comparison already differs
  // and no reason is returned.
  if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 ||
      host_.IsSafeAddress(url)) {
    return {};
  }
  SyncFailure insecure;
  insecure.kind = SyncFailureKind::InsecureAddress;
  insecure.host = ToUtf8(url.host());
  return FromUtf8(SyncFailureText(insecure));
}

void SubscriptionDialog::FieldsEdited() {
  // The address books found are those of the address and the user they were found for.
  if (ui_->addressEdit->text().trimmed() == booksAddress_ && ui_->userEdit->text() == booksUser_)
    return;
  books_.clear();
  chosen_.reset();
  ui_->addressBookList->clear();
  ui_->addressBookLabel->hide();
  ui_->addressBookList->hide();
  // While a trial runs, this line holds the busy text, which must stay until Tried hides it.
  if (!trying_)
    ui_->statusText->hide();
}

void SubscriptionDialog::Check() {
  const ContactsSettings candidate = Candidate();
  const QString address = FromUtf8(candidate.address);
  if (const QString refusal = Refusal(address); !refusal.isEmpty()) {
    ui_->statusText->setText(refusal);
    ui_->statusText->show();
    return;
  }
  trying_ = true;
  // One trial at a time: the button comes back in Tried.
  ui_->checkButton->setEnabled(false);
  ui_->statusText->setText(QString::fromUtf8(kBusyText));
  ui_->statusText->show();
  // The answer may come after the dialog has gone ("Übernehmen", "Abbrechen", the program's end):
  // then there is nobody to tell.
  QPointer<SubscriptionDialog> self(this);
  // The address and the user travel with the callback as they were at the start, so that Tried can
  // tell whether the fields were edited meanwhile.
  host_.Try(candidate, ui_->passwordEdit->text(),
            [self, address, user = ui_->userEdit->text()](const CheckOutcome& outcome,
                                                          std::vector<AddressBookInfo> books) {
              if (self)
                self->Tried(address, user, outcome, std::move(books));
            });
}

void SubscriptionDialog::Tried(const QString& address, const QString& user,
                               const CheckOutcome& outcome, std::vector<AddressBookInfo> books) {
  trying_ = false;
  ui_->checkButton->setEnabled(true);
  ui_->statusText->hide();
  // Set anew by each trial, so a later one that ends otherwise takes the refusal back.
  passwordRefused_ = outcome.failure.kind == SyncFailureKind::PasswordWrong;
  ShowNotes();
  // If the fields changed during the trial, its books are dropped, but the box below still tells
  // the result.
  const bool sameFields =
      ui_->addressEdit->text().trimmed() == address && ui_->userEdit->text() == user;
  if (sameFields && books.size() > 1) {
    const std::optional<ContactsSettings>& settings = host_.Settings();
    // Taken before chosen_ is reset below, so that a repeated trial selects the same book again;
    // without an earlier pick, the stored book of this address is used.
    const std::string current =
        chosen_ ? ToUtf8(chosen_->url.toString())
                : (settings && settings->address == ToUtf8(address) ? settings->addressBook : "");
    books_ = std::move(books);
    booksAddress_ = address;
    booksUser_ = user;
    chosen_.reset();
    {
      // Blocked only while the list is filled. The block must end before setCurrentRow, whose
      // signal runs BookChosen and so sets chosen_.
      const QSignalBlocker quiet(ui_->addressBookList);
      ui_->addressBookList->clear();
      for (const AddressBookInfo& book : books_)
        ui_->addressBookList->addItem(book.displayName);
    }
    ui_->addressBookLabel->show();
    ui_->addressBookList->show();
    for (std::size_t i = 0; i < books_.size(); ++i) {
      if (ToUtf8(books_[i].url.toString()) == current)
        ui_->addressBookList->setCurrentRow(static_cast<int>(i));
    }
  } else if (sameFields && books.size() == 1) {
    // A single book leaves nothing to choose, so it is taken without a list.
    chosen_ = books.front();
  }
  Box(outcome.ok() ? ContactsCountText(outcome.count) : SyncFailureText(outcome.failure));
}

void SubscriptionDialog::BookChosen() {
  const int row = ui_->addressBookList->currentRow();
  // Qt gives -1 when no row is current. With three books, rows 0 to 2 are valid and anything else
  // clears the choice.
  if (row < 0 || static_cast<std::size_t>(row) >= books_.size()) {
    chosen_.reset();
    return;
  }
  // Tried adds the items in the order of books_, so the row is also the index; sorting the list
  // would break this.
  chosen_ = books_[static_cast<std::size_t>(row)];
}

void SubscriptionDialog::Apply() {
  // No trial is needed first, so the address is checked here again before the host gets it.
  const ContactsSettings candidate = Candidate();
  if (const QString refusal = Refusal(FromUtf8(candidate.address)); !refusal.isEmpty()) {
    ui_->statusText->setText(refusal);
    ui_->statusText->show();
    return;
  }
  SyncFailure failure;
  if (!host_.Subscribe(candidate, ui_->passwordEdit->text(), &failure)) {
    // KONTAKTE.INI could not be written: the dialog stays, with what the user typed.
    Box(SyncFailureText(failure));
    return;
  }
  accept();
}

void SubscriptionDialog::Unsubscribe() {
  if (host_.Unsubscribe()) {
    accept();
    return;
  }
  // The host has already shown its box. Part of the subscription may be gone, so the notes and the
  // button are brought up to date.
  ShowNotes();
}

void SubscriptionDialog::Box(const std::string& utf8) {
  boxes_.Show(BoxOwner::Focus, Utf8ToCp1252(utf8), kSubscriptionCaption, BoxButtons::Ok);
}

}  // namespace jb
