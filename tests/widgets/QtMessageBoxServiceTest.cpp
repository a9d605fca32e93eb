#include "widgets/QtMessageBoxService.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fakes/ModalScript.h"

namespace jb {
namespace {

using test::ModalScript;

// What a box looked like while it was open.
struct SeenBox {
  QString title;
  QString text;
  Qt::TextFormat format = Qt::AutoText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  QString defaultButton;
  QWidget* parent = nullptr;
  Qt::WindowModality modality = Qt::NonModal;
  int width = 0;
  int captionNeeds = 0;  // the caption in the title font, beside every button of a title bar
};

// What a title bar needs for the caption of box: the caption's width in the title font, and the
// icon and the three buttons of a frame, as the style lays out a title bar with all of them.
int CaptionNeeds(const QMessageBox& box) {
  QStyleOptionTitleBar bar;
  bar.initFrom(&box);
  bar.text = box.windowTitle();
  bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                      Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                      Qt::WindowCloseButtonHint;
  bar.subControls = QStyle::SC_All;
  bar.rect = QRect(0, 0, 1000, box.style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, &box));
  const QRect label =
      box.style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel, &box);
  const int buttons = bar.rect.width() - label.width();
  return QFontMetrics(QApplication::font("QTitleBar")).horizontalAdvance(box.windowTitle()) +
         buttons;
}

// The button clicked with the mouse (in the order the user sees them), or the key pressed.
enum class Press { First, Second, Escape, CloseBox, KeyJ, KeyN, AltN, KeyO };

// Records the next box into seen and answers it, while the script returned lives.
ModalScript<QMessageBox> AnswerNextBox(SeenBox& seen, Press press) {
  return ModalScript<QMessageBox>({[&seen, press](QMessageBox* box) {
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.format = box->textFormat();
    seen.icon = box->icon();
    for (QAbstractButton* button : box->buttons())
      seen.buttons << button->text();
    seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
    seen.parent = box->parentWidget();
    seen.modality = box->windowModality();
    seen.width = box->width();
    seen.captionNeeds = CaptionNeeds(*box);
    // The buttons in the order the user sees them.
    QList<QAbstractButton*> buttons = box->buttons();
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
      return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    // Keys go where the user's keys go, to the widget with the focus of the active box; Alt and a
    // letter is a shortcut, which only the active window takes.
    box->activateWindow();
    if (!QTest::qWaitForWindowActive(box))
      ADD_FAILURE() << "the box did not become active";
    QWidget* keys = box->focusWidget() != nullptr ? box->focusWidget() : box;
    switch (press) {
      case Press::First:
        buttons.at(0)->click();
        break;
      case Press::Second:
        buttons.at(1)->click();
        break;
      case Press::Escape:
        QTest::keyClick(keys, Qt::Key_Escape);
        break;
      case Press::CloseBox:
        box->close();
        break;
      case Press::KeyJ:
        QTest::keyClick(keys, Qt::Key_J);
        break;
      case Press::KeyN:
        QTest::keyClick(keys, Qt::Key_N);
        break;
      case Press::AltN:
        QTest::keyClick(keys, Qt::Key_N, Qt::AltModifier);
        break;
      case Press::KeyO:
        QTest::keyClick(keys, Qt::Key_O);
        break;
    }
    // A key that answers nothing leaves the box open: the test fails instead of waiting.
    QTimer::singleShot(3000, box, [box] {
      ADD_FAILURE() << "the box is still open";
      box->done(0);
    });
  }});
}

struct AnswerCase {
  const char* name;
  BoxButtons buttons;
  Press press;
  QStringList expectedButtons;
  BoxAnswer expected;
};
void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << c.name;
}

class BoxAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(BoxAnswers, GermanButtonsWithMnemonicsNoIconAndTheAnswerPressed) {
  const AnswerCase& c = GetParam();
  QtMessageBoxService service([] { return nullptr; });
  SeenBox seen;
  const auto answer = AnswerNextBox(seen, c.press);
  EXPECT_EQ(
      service.Show(BoxOwner::None, "Wirklich beenden ?", "Es ist steht ein Ereignis an", c.buttons),
      c.expected);
  EXPECT_EQ(seen.title, QStringLiteral("Es ist steht ein Ereignis an"));
  EXPECT_EQ(seen.text, QStringLiteral("Wirklich beenden ?"));
  EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen.buttons, c.expectedButtons);
  EXPECT_EQ(seen.defaultButton, c.expectedButtons.front());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BoxAnswers,
    ::testing::Values(
        AnswerCase{"OkBox", BoxButtons::Ok, Press::First, {"&OK"}, BoxAnswer::Ok},
        AnswerCase{"OkBoxEscape", BoxButtons::Ok, Press::Escape, {"&OK"}, BoxAnswer::Ok},
        AnswerCase{"OkBoxKeyO", BoxButtons::Ok, Press::KeyO, {"&OK"}, BoxAnswer::Ok},
        AnswerCase{"Ja", BoxButtons::YesNo, Press::First, {"&Ja", "&Nein"}, BoxAnswer::Yes},
        AnswerCase{"Nein", BoxButtons::YesNo, Press::Second, {"&Ja", "&Nein"}, BoxAnswer::No},
        AnswerCase{"KeyJ", BoxButtons::YesNo, Press::KeyJ, {"&Ja", "&Nein"}, BoxAnswer::Yes},
        AnswerCase{"KeyN", BoxButtons::YesNo, Press::KeyN, {"&Ja", "&Nein"}, BoxAnswer::No},
        AnswerCase{"AltN", BoxButtons::YesNo, Press::AltN, {"&Ja", "&Nein"}, BoxAnswer::No},
        AnswerCase{
            "EscapeRefuses", BoxButtons::YesNo, Press::Escape, {"&Ja", "&Nein"}, BoxAnswer::No},
        AnswerCase{"CloseBoxRefuses",
                   BoxButtons::YesNo,
                   Press::CloseBox,
                   {"&Ja", "&Nein"},
                   BoxAnswer::No}),
    [](const ::testing::TestParamInfo<AnswerCase>& param) { return param.param.name; });

struct TextCase {
  const char* name;
  std::string text;
  std::string caption;
  QString expectedText;
  QString expectedTitle;
};
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class BoxTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(BoxTexts, AreWindows1252ShownAsPlainText) {
  const TextCase& c = GetParam();
  QtMessageBoxService service([] { return nullptr; });
  SeenBox seen;
  const auto answer = AnswerNextBox(seen, Press::First);
  service.Show(BoxOwner::None, c.text, c.caption, BoxButtons::Ok);
  EXPECT_EQ(seen.text, c.expectedText);
  EXPECT_EQ(seen.title, c.expectedTitle);
  EXPECT_EQ(seen.format, Qt::PlainText);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BoxTexts,
    ::testing::Values(TextCase{"Umlauts",
                               "M\xFC"
                               "ller \x80 5",
                               "\xC4nderung", QStringLiteral("M\u00FCller \u20AC 5"),
                               QStringLiteral("\u00C4nderung")},
                      TextCase{"EndsAtTheFirstNul", std::string("Oma\0Opa", 7),
                               std::string("Fehler\0x", 8), QStringLiteral("Oma"),
                               QStringLiteral("Fehler")},
                      TextCase{"MarkupStaysText", "<b>Oma</b>\tGeburtstag", "x",
                               QStringLiteral("<b>Oma</b>\tGeburtstag"), QStringLiteral("x")}),
    [](const ::testing::TestParamInfo<TextCase>& param) { return param.param.name; });

TEST(BoxOwners, NoneMainWindowAndTheFocusWindow) {
  QWidget mainWindow;
  mainWindow.show();
  QWidget other;
  auto* field = new QLineEdit(&other);
  other.show();
  QApplication::setActiveWindow(&other);
  field->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), field);

  QtMessageBoxService service([&mainWindow] { return &mainWindow; });
  const std::vector<std::pair<BoxOwner, QWidget*>> cases = {
      {BoxOwner::None, nullptr}, {BoxOwner::MainWindow, &mainWindow}, {BoxOwner::Focus, &other}};
  for (const auto& [owner, expected] : cases) {
    // A closed box hands the activation back as the window system likes; start each case alike.
    QApplication::setActiveWindow(&other);
    field->setFocus();
    SeenBox seen;
    const auto answer = AnswerNextBox(seen, Press::First);
    service.Show(owner, "x", "y", BoxButtons::Ok);
    EXPECT_EQ(seen.parent, expected) << static_cast<int>(owner);
  }
}

TEST(BoxOwners, WithNothingFocusedTheModalWindowOnTopOwnsTheBox) {
  // As right after a dialog over the editor closed, before the window system activates the editor.
  QDialog editor;
  editor.setModal(true);
  editor.show();
  QApplication::setActiveWindow(nullptr);
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  ASSERT_EQ(QApplication::activeModalWidget(), &editor);
  QtMessageBoxService service([] { return nullptr; });
  SeenBox seen;
  const auto answer = AnswerNextBox(seen, Press::First);
  service.Show(BoxOwner::Focus, "Nicht gefunden", "Suche", BoxButtons::YesNo);
  EXPECT_EQ(seen.parent, &editor);
}

TEST(BoxTexts, TheBoxIsWideEnoughForItsCaption) {
  struct Case {
    const char* text;
    const char* caption;
    BoxButtons buttons;
  };
  const std::vector<Case> cases = {
      {"Wirklich beenden ?", "Es ist steht ein Ereignis an", BoxButtons::YesNo},
      {"Wirklich l\xF6schen ?", "Satz soll gel\xF6scht werden", BoxButtons::YesNo},
      {"x", "   ***   Fehler in \\EREIGNIS.DAT ( Tabulator ?)   ***", BoxButtons::Ok},
  };
  // The title font of the desktop, and one far wider than the boxes' own, as some desktops have.
  QFont wide = QApplication::font();
  wide.setPointSize(wide.pointSize() * 2);
  wide.setBold(true);
  for (const std::optional<QFont>& titleFont : {std::optional<QFont>(), std::optional(wide)}) {
    if (titleFont)
      QApplication::setFont(*titleFont, "QTitleBar");
    for (const Case& c : cases) {
      QtMessageBoxService service([] { return nullptr; });
      SeenBox seen;
      const auto answer = AnswerNextBox(seen, Press::Escape);
      service.Show(BoxOwner::None, c.text, c.caption, c.buttons);
      EXPECT_GE(seen.width, seen.captionNeeds) << c.caption << (titleFont ? ", wide title" : "");
      // Beyond the caption alone: the buttons of the frame take room of their own.
      EXPECT_GT(seen.captionNeeds,
                QFontMetrics(QApplication::font("QTitleBar")).horizontalAdvance(seen.title));
    }
  }
}

TEST(BoxOwners, MainWindowBeforeItExistsIsNone) {
  QtMessageBoxService service([] { return nullptr; });
  SeenBox seen;
  const auto answer = AnswerNextBox(seen, Press::First);
  service.Show(BoxOwner::MainWindow, "Feature not implemented", "Parameter", BoxButtons::Ok);
  EXPECT_EQ(seen.parent, nullptr);
}

TEST(FatalBox, HasTheStopIconTheDefaultCaptionAndOk) {
  QtMessageBoxService service([] { return nullptr; });
  SeenBox seen;
  const auto answer = AnswerNextBox(seen, Press::First);
  service.ShowFatal("Runtime error 5 at 0003:0004.");
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.title, QStringLiteral("Error"));
  EXPECT_EQ(seen.text, QStringLiteral("Runtime error 5 at 0003:0004."));
  EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("&OK")});
  EXPECT_EQ(seen.modality, Qt::ApplicationModal);
  EXPECT_EQ(seen.parent, nullptr);
}

}  // namespace
}  // namespace jb
