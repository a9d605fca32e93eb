// Every text of the dialogs, boxes and menus shows whole on a desktop that asks for big type: the
// screen scaled by two and the desktop font at twice its size. The fonts are whatever fontconfig
// gives for the families asked for (on a bare Debian: DejaVu, Noto Mono where installed), so
// the checks measure each text in the font its widget has, never a size known in advance.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/dialogs/EventEditorDialog.h"
#include "editor/dialogs/SearchDialog.h"
#include "shell/Dialogs.h"
#include "shell/MainMenu.h"
#include "shell/SubscriptionDialog.h"
#include "tests/editor/EditorHarness.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/ModalScript.h"
#include "widgets/QtMessageBoxService.h"

namespace jb {
namespace {

using test::ModalScript;
using test::ScriptedBoxes;
using test::ThrowingExit;

// A text as it is drawn.
QString Drawn(QString text) {
  // A mnemonic's '&' is drawn as an underline, "&&" as one '&'.
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

std::string Name(const QWidget& widget) {
  return (widget.window()->objectName() + QLatin1Char('/') + widget.objectName() + " \"" +
          widget.property("text").toString() + '"')
      .toStdString();
}

void ExpectFits(const QRect& room, const QSize& needed, const std::string& what) {
  EXPECT_LE(needed.width(), room.width()) << what << " is cut at the side";
  EXPECT_LE(needed.height(), room.height()) << what << " is cut at the top or bottom";
}

void ExpectLabelFits(const QLabel& label) {
  if (label.text().isEmpty() || label.textFormat() == Qt::RichText)
    return;
  const QRect room = label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(),
                                                   -label.margin());
  const int flags = label.wordWrap() ? Qt::TextWordWrap : 0;
  // Only a label with a buddy draws its '&' as a mnemonic.
  const QString text = label.buddy() != nullptr ? Drawn(label.text()) : label.text();
  const QRect needed = label.fontMetrics().boundingRect(
      QRect(0, 0, label.wordWrap() ? room.width() : 100000, 100000), flags, text);
  ExpectFits(room, needed.size(), Name(label));
}

void ExpectButtonFits(const QPushButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.features =
      button.isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
  const QRect room =
      button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
  QSize needed = button.fontMetrics().size(Qt::TextShowMnemonic, button.text());
  if (!button.icon().isNull())
    needed.rwidth() += button.iconSize().width() + 4;
  ExpectFits(room, needed, Name(button));
}

void ExpectCheckBoxFits(const QCheckBox& box) {
  QStyleOptionButton option;
  option.initFrom(&box);
  const QRect room = box.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &box);
  ExpectFits(room, box.fontMetrics().size(Qt::TextShowMnemonic, box.text()), Name(box));
}

// A field's text may scroll sideways, but its line must show whole.
void ExpectLineEditFits(const QLineEdit& edit) {
  const QMargins margins = edit.textMargins();
  const int frame =
      edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit) : 0;
  const int room = edit.height() - 2 * frame - margins.top() - margins.bottom();
  EXPECT_LE(edit.fontMetrics().height(), room) << Name(edit) << " is cut at the top or bottom";
}

// Every visible label, button, check box and field of window.
void ExpectTextsWhole(const QWidget& window) {
  int checked = 0;
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&window))
      continue;
    ++checked;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
      ExpectLabelFits(*label);
    } else if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
      ExpectButtonFits(*button);
    } else if (const auto* box = qobject_cast<const QCheckBox*>(widget)) {
      ExpectCheckBoxFits(*box);
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
      ExpectLineEditFits(*edit);
    } else {
      --checked;
    }
  }
  EXPECT_GT(checked, 0) << window.objectName().toStdString() << " has no texts to check";
}

// Shows the dialog, as the user sees it, and checks it.
void ExpectDialogWhole(QDialog& dialog) {
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ExpectTextsWhole(dialog);
  dialog.close();
}

// ---------------------------------------------------------------------------------------------

// The line height of the desktop font before main doubled it.
int normalLineHeight = 0;

TEST(TextRoomTest, TheDesktopAsksForBigType) {
  // The conditions all other cases rely on: were they not met, every case would pass on a small
  // font and prove nothing.
  EXPECT_DOUBLE_EQ(qApp->devicePixelRatio(), 2.0);
  EXPECT_GE(QFontMetrics(QApplication::font()).height(), 2 * normalLineHeight - 1);
  // A full HD screen, whose height the dialogs must share at twice the scale.
  EXPECT_EQ(QApplication::primaryScreen()->availableGeometry().size(), QSize(960, 540));
}

TEST(TextRoomTest, TheMainWindowsDialogs) {
  EditBuffer alarm{};
  alarm[0] = '3';
  const std::vector<std::function<std::unique_ptr<QDialog>()>> makers = {
      [&] { return MakeAlarmDialog(nullptr, alarm); },
      [] { return MakeHelpDialog(nullptr); },
      [] { return MakeAboutDialog(nullptr); },
  };
  for (const auto& make : makers) {
    auto dialog = make();
    ExpectDialogWhole(*dialog);
  }
}

class EditorRoomTest : public test::EditorTest, public ::testing::WithParamInterface<EditorMode> {};

TEST_P(EditorRoomTest, EveryTextOfTheEditorShowsWhole) {
  Open(GetParam(), test::kDefaultEventBytes);
  ASSERT_TRUE(opened);
  ThrowingExit exit;
  auto dialog = MakeEventEditorDialog(nullptr, *editor, boxes, exit);
  ExpectDialogWhole(*dialog);
}

INSTANTIATE_TEST_SUITE_P(Modes, EditorRoomTest,
                         ::testing::Values(EditorMode::New, EditorMode::Change,
                                           EditorMode::Delete));

TEST(TextRoomTest, TheSearch) {
  std::optional<std::string> typed;
  auto dialog = MakeSearchDialog(nullptr, "Max", typed);
  ExpectDialogWhole(*dialog);
}

class QuietHost : public SubscriptionHost {
 public:
  const std::optional<ContactsSettings>& Settings() const override { return settings; }
  bool PasswordInMemoryOnly() const override { return inMemoryOnly; }
  bool WaitingForPassword() const override { return false; }
  void Try(ContactsSettings, const QString&, ContactsService::Tried done) override {
    pending = std::move(done);
  }
  bool Subscribe(ContactsSettings, const QString&, SyncFailure*) override { return false; }
  bool Unsubscribe() override { return false; }
  bool IsSafeAddress(const QUrl&) const override { return true; }

  std::optional<ContactsSettings> settings;
  bool inMemoryOnly = false;
  ContactsService::Tried pending;
};

TEST(TextRoomTest, TheSubscriptionWithAndWithoutASubscription) {
  for (const bool subscribed : {false, true}) {
    SCOPED_TRACE(subscribed ? "subscribed" : "not subscribed");
    QuietHost host;
    // The longest notes the dialog shows: where the password is kept, and the last check.
    host.inMemoryOnly = true;
    if (subscribed) {
      ContactsSettings settings;
      settings.address = "https://cloud.example.org/remote.php/dav/addressbooks/users/anna/";
      settings.user = "anna";
      host.settings = settings;
    }
    ScriptedBoxes boxes;
    SubscriptionDialog dialog(nullptr, host, boxes);
    ExpectDialogWhole(dialog);
  }
}

// What "Prüfen" finds comes into a dialog already shown: the status and the list of address books
// take their room from the notes above them unless the window grows.
TEST(TextRoomTest, TheSubscriptionAfterACheckFoundAddressBooks) {
  QuietHost host;
  host.inMemoryOnly = true;
  ScriptedBoxes boxes;
  SubscriptionDialog dialog(nullptr, host, boxes);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const QSize before = dialog.size();
  dialog.findChild<QLineEdit*>(QStringLiteral("addressEdit"))
      ->setText(QStringLiteral("https://cloud.example.org"));
  dialog.findChild<QLineEdit*>(QStringLiteral("userEdit"))->setText(QStringLiteral("anna"));
  dialog.findChild<QPushButton*>(QStringLiteral("checkButton"))->click();
  ASSERT_TRUE(host.pending);
  CheckOutcome outcome;
  outcome.count = {.contacts = 3, .birthdays = 2, .events = 2};
  host.pending(outcome, {{QUrl(QStringLiteral("https://cloud.example.org/dav/anna/arbeit/")),
                          QStringLiteral("Arbeit")},
                         {QUrl(QStringLiteral("https://cloud.example.org/dav/anna/familie/")),
                          QStringLiteral("Familie")}});
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(dialog.findChild<QWidget*>(QStringLiteral("addressBookList"))->isVisible());
  EXPECT_GT(dialog.height(), before.height());
  ExpectTextsWhole(dialog);
}

TEST(TextRoomTest, TheBoxes) {
  QtMessageBoxService service([] { return nullptr; });
  int seen = 0;
  ModalScript<QMessageBox> script({[&](QMessageBox* box) {
    ++seen;
    ExpectTextsWhole(*box);
    box->accept();
  }});
  service.Show(BoxOwner::None,
               "Die Datei EREIGNIS.DAT konnte nicht geschrieben werden. Bitte pr\xfc"
               "fen Sie den Datentr\xe4ger.",
               "Geburtstag", BoxButtons::YesNo);
  EXPECT_EQ(seen, 1);
}

TEST(TextRoomTest, TheMenus) {
  QMainWindow window;
  window.setObjectName(QStringLiteral("window"));
  // Texts of the program's length, with a mnemonic, a shortcut and a check mark.
  MenuRow checkable{.id = 3,
                    .menu = MenuPlace::Options,
                    .objectName = "item3",
                    .text = "Kontakte &jetzt abgleichen",
                    .checkedWhen = [] { return true; }};
  MenuRow shortcut{.id = 2,
                   .menu = MenuPlace::Event,
                   .objectName = "item2",
                   .text = "Ansage &vorlesen",
                   .shortcut = "Ctrl+L"};
  MainMenu menu(window,
                {{.id = 1,
                  .menu = MenuPlace::Event,
                  .objectName = "item1",
                  .text = "&Neue Ereignisse eingeben"},
                 shortcut,
                 checkable,
                 {.id = 4,
                  .menu = MenuPlace::Help,
                  .objectName = "item4",
                  .text = "\xc3\x9c&"
                          "ber"}},
                [](int) {});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QMenuBar* bar = window.menuBar();
  for (QAction* top : bar->actions()) {
    const QRect room = bar->actionGeometry(top);
    ExpectFits(room, bar->fontMetrics().size(Qt::TextShowMnemonic, top->text()),
               "bar item " + top->text().toStdString());
    QMenu* popup = top->menu();
    ASSERT_NE(popup, nullptr);
    popup->popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    for (QAction* item : popup->actions()) {
      if (item->isSeparator())
        continue;
      QString text = item->text();
      if (!item->shortcut().isEmpty())
        text += QLatin1Char('\t') + item->shortcut().toString(QKeySequence::NativeText);
      // The item holds its text and shortcut beside the check column, whose width does not grow
      // with the font: a menu sized for a smaller font would fail here.
      const QRect itemRoom = popup->actionGeometry(item);
      const QSize needed =
          popup->fontMetrics().size(Qt::TextShowMnemonic | Qt::TextExpandTabs, text);
      ExpectFits(itemRoom, needed, "menu item " + item->text().toStdString());
    }
    popup->close();
  }
}

}  // namespace
}  // namespace jb

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The offscreen screen is 800 by 600 pixels unless told otherwise, 400 by 300 at twice the
  // scale: smaller than any desktop asking for big type.
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen")
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" JB_FULL_HD_SCREEN);
  // Before the QApplication, which reads it once.
  if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
    qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  QFont font = QApplication::font();
  jb::normalLineHeight = QFontMetrics(font).height();
  if (font.pointSizeF() > 0)
    font.setPointSizeF(font.pointSizeF() * 2);
  else
    font.setPixelSize(font.pixelSize() * 2);
  QApplication::setFont(font);
  return RUN_ALL_TESTS();
}
