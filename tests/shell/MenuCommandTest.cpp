// The menu GEBURTSTAG, its commands, and the responses that silence the melodies.

#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>

#include "shell/AnnouncementView.h"
#include "shell/MenuCommands.h"
#include "tests/shell/WindowTestSupport.h"

namespace jb::test {
namespace {

using Log = std::vector<std::string>;

// One expected row of a menu. In a separator row the id is not compared, and enabled is spelled
// out just where an item must start disabled, as for 111, 404 and 405.
struct Item {
  const char* text;  // nullptr: a separator
  int id;
  bool enabled = true;  // as the window opens in a data directory with no subscription
};

// Compares each menu with its table by position, so a new, moved or dropped item must be entered
// here too. No menu is opened first: the enabled states compared are those the items have before
// any opening could refresh them.
TEST_F(WindowTest, TheMenuHasItsItemsInOrderEnabledAsTheyCanRun) {
  struct Menu {
    const char* name;
    const char* title;
    std::vector<Item> items;
  };
  const std::vector<Menu> menus = {
      {"menuEvent",
       "&Ereignis",
       {{"&Neu", 101},
        {"&Ändern", 102},
        {"&Löschen", 103},
        {nullptr, 0},
        {"Importieren", 104},
        {"Exportieren", 105},
        {"&Kontakte importieren...", 108},
        {"Kalender &importieren...", 109},
        {"Als Kalender e&xportieren...", 110},
        {nullptr, 0},
        {"Drucken", 106},
        // No speech server in the tests: the speaker is Unavailable.
        {"Ansage &vorlesen", 111, false},
        {nullptr, 0},
        {"&Ende", 107}}},
      // No KONTAKTE.INI: nothing to check yet.
      {"menuOptions",
       "&Optionen",
       {{"&Alarmzeit", 401},
        {nullptr, 0},
        {"Adressbuch a&bonnieren...", 403},
        {"Kontakte &jetzt abgleichen", 404, false},
        {nullptr, 0},
        {"Beim Start vorlesen", 405, false}}},
      {"menuHelp", "&Hilfe", {{"&Hilfe", 201}, {"&Über", 202}}},
  };
  auto window = Make();
  for (const Menu& m : menus) {
    SCOPED_TRACE(m.name);
    auto* menu = window->findChild<QMenu*>(QLatin1String(m.name));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QString::fromUtf8(m.title));
    const QList<QAction*> actions = menu->actions();
    // An assertion, not an expectation, because the loop indexes actions by the length of the
    // table and a shorter menu would be read past its end.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(m.items.size()));
    for (std::size_t i = 0; i < m.items.size(); ++i) {
      const Item& item = m.items[i];
      SCOPED_TRACE(i);
      if (item.text == nullptr) {
        EXPECT_TRUE(actions[i]->isSeparator());
        continue;
      }
      EXPECT_EQ(actions[i]->text(), QString::fromUtf8(item.text));
      EXPECT_EQ(actions[i]->data().toInt(), item.id);
      // The lookup by id must give the very action that sits in the menu, since the other tests
      // trigger commands through Action(id) and never through the menu itself.
      EXPECT_EQ(window->Action(item.id), actions[i]);
      EXPECT_FALSE(actions[i]->objectName().isEmpty());
      EXPECT_EQ(actions[i]->isEnabled(), item.enabled);
    }
  }
  // The bar itself holds the first two; the help menu sits in its own bar in the corner.
  QList<QAction*> top = window->menuBar()->actions();
  ASSERT_EQ(top.size(), 2);
  EXPECT_EQ(top[0]->menu()->objectName(), QStringLiteral("menuEvent"));
  EXPECT_EQ(top[1]->menu()->objectName(), QStringLiteral("menuOptions"));
}

// Checks the place of the help menu by geometry and its Alt+H mnemonic by a real key event. Both
// need the window shown and laid out, hence ShowAndWait first.
TEST_F(WindowTest, TheHelpMenuSitsAtTheRightEndOfTheMenuBarAndOpensWithAltH) {
  auto window = Make();
  ShowAndWait(*window);
  QMenuBar* bar = window->menuBar();
  auto* helpBar = qobject_cast<QMenuBar*>(bar->cornerWidget(Qt::TopRightCorner));
  ASSERT_NE(helpBar, nullptr);
  ASSERT_TRUE(helpBar->isVisible());
  const QRect options = bar->actionGeometry(bar->actions().at(1));
  // The corner widget is a child of the bar, so its geometry is in the bar's coordinates, the same
  // as those of actionGeometry, and the two can be compared directly.
  const QRect help = helpBar->geometry();
  EXPECT_GT(help.left(), options.right());
  // QRect::right() is left + width - 1, so a help bar flush with the end of a bar 600 wide has
  // right 599. The check accepts 588 or more, which leaves room for a small margin of the style.
  EXPECT_GE(help.right(), bar->width() - 12);

  auto* helpMenu = window->findChild<QMenu*>(QStringLiteral("menuHelp"));
  QTest::keyClick(window.get(), Qt::Key_H, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return QApplication::activePopupWidget() == static_cast<QWidget*>(helpMenu); }));
  helpMenu->close();
}

TEST_F(WindowTest, HelpAndAboutRunTheirDialogs) {
  struct Case {
    int id;
    const char* title;
  };
  auto window = Make();
  ShowAndWait(*window);
  // The titles are read straight after trigger(), without waiting, so each dialog must have opened
  // and closed within that call. The script therefore has to exist before the command is
  // triggered.
  for (const Case c : {Case{cmd::kHelp, "Hinweise zum Jahresbote"}, Case{cmd::kAbout, "Über"}}) {
    SCOPED_TRACE(c.title);
    DialogScript script({{std::nullopt, true}});
    window->Action(c.id)->trigger();
    EXPECT_EQ(script.titles, std::vector<QString>{QString::fromUtf8(c.title)});
    EXPECT_EQ(script.unscripted, 0);
  }
  EXPECT_TRUE(window->isVisible());
}

// Command 401 on 15 May with AlarmDays 2 in force and an event 4 days ahead, so that every
// rewrite with AlarmDays 4 or more announces it ("play 6").
TEST_F(WindowTest, TheAlarmCommandConvertsRetriesSavesAndRewritesWhenChanged) {
  // One run of the command: answers are given to the dialogs in turn, and shown holds the text
  // each of them starts with, one for each answer. A refused entry therefore shows as one more
  // dialog and one more element in shown.
  struct Case {
    const char* name;
    // Contents put into OPTIONS.DAT after the window has opened, so that the file and the value in
    // force differ when the command runs; nullopt leaves the file alone.
    std::optional<std::string> optionsBeforeCommand;
    std::vector<DialogAnswer> answers;
    std::vector<QString> shown;
    std::int16_t alarmDays;
    bool rewritten;
  };
  // Builds the string from the iterators of the record, not from a C string, so zero bytes inside
  // it are kept.
  const auto record = [](std::int16_t days) {
    const OptionsBytes bytes = OptionsRecordBytes({days, 1, 1, 400, 200});
    return std::string(bytes.begin(), bytes.end());
  };
  // Blanks are accepted before the digits but not after them: "  7" gives 7, while "7 " brings the
  // dialog up again. The new dialog starts from "2" again, not from the refused text. Whether the
  // announcement is rewritten depends on the value, not on the button: OK with 2 changes nothing,
  // while Cancel with a saved 9 goes from 2 to 9 and rewrites.
  const std::vector<Case> cases = {
      {"5 and OK", std::nullopt, {{QStringLiteral("5"), true}}, {"2"}, 5, true},
      {"leading blanks", std::nullopt, {{QStringLiteral("  7"), true}}, {"2"}, 7, true},
      {"a letter after the digits, then Cancel",
       std::nullopt,
       {{QStringLiteral("7a"), true}, {std::nullopt, false}},
       {"2", "2"},
       2,
       false},
      {"a blank after the digits, then 4",
       std::nullopt,
       {{QStringLiteral("7 "), true}, {QStringLiteral("4"), true}},
       {"2", "2"},
       4,
       true},
      {"empty, then 6",
       std::nullopt,
       {{QStringLiteral(""), true}, {QStringLiteral("6"), true}},
       {"2", "2"},
       6,
       true},
      {"hexadecimal and a lone sign are refused",
       std::nullopt,
       {{QStringLiteral("$10"), true}, {QStringLiteral("-"), true}, {std::nullopt, false}},
       {"2", "2", "2"},
       2,
       false},
      {"Cancel", std::nullopt, {{QStringLiteral("9"), false}}, {"2"}, 2, false},
      {"the value in force", std::nullopt, {{QStringLiteral("2"), true}}, {"2"}, 2, false},
      {"the saved value is shown, and Cancel takes it",
       record(9),
       {{std::nullopt, false}},
       {"9"},
       9,
       true},
      {"a short OPTIONS.DAT shows the value in force",
       std::string("\x09", 1),
       {{std::nullopt, false}},
       {"2"},
       2,
       false},
  };
  // 19 May is 4 days after 15 May: outside the 2 days in force at the start, inside the 4, 5, 6, 7
  // and 9 days that the rewriting cases end with.
  WriteFile("EREIGNIS.DAT", EventLine(5, 19, "", "Jahrestag", "Hanna"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before has left its own OPTIONS.DAT. Without the removal the next window would
    // start with that value instead of 2.
    QFile::remove(QString::fromStdString(PathOf("OPTIONS.DAT")));
    auto window = Make();
    ShowAndWait(*window);
    if (c.optionsBeforeCommand)
      WriteFile("OPTIONS.DAT", *c.optionsBeforeCommand);
    // Scrolls away from the top so that a rewrite can be seen by the view's return to 0; where
    // nothing is rewritten the position must still be 3.
    window->View()->ScrollTo(0, 3);
    QApplication::processEvents();
    // Drops what opening and scrolling have recorded, so that the log starts with the command.
    sound.clear();

    DialogScript script(c.answers);
    window->Action(cmd::kAlarm)->trigger();

    std::vector<QString> shown;
    for (const QString& s : c.shown)
      shown.push_back(s);
    EXPECT_EQ(script.shownTexts, shown);
    EXPECT_EQ(script.unscripted, 0);
    EXPECT_EQ(window->Announcement().AlarmDays, c.alarmDays);
    // The file must hold the window's options in every case, Cancel included: the one-byte file
    // has to be replaced by a complete record with 2 in it.
    const OptionsBytes saved = OptionsRecordBytes(window->Options());
    EXPECT_EQ(ReadFile("OPTIONS.DAT"), std::string(saved.begin(), saved.end()));
    EXPECT_EQ(window->Options().AlarmDays, c.alarmDays);
    if (c.rewritten) {
      // Silenced first, then the rewrite and the immediate repaint each announce the event.
      ASSERT_GE(sound.size(), 3u);
      EXPECT_EQ((Log{sound.begin(), sound.begin() + 3}), (Log{"stop", "play 6", "play 6"}));
      EXPECT_EQ(window->View()->verticalScrollBar()->value(), 0);
    } else {
      // Without a rewrite the melodies must play on, so no "stop" may appear anywhere in the log.
      EXPECT_EQ(std::find(sound.begin(), sound.end(), "stop"), sound.end());
      EXPECT_EQ(window->View()->verticalScrollBar()->value(), 3);
    }
  }
}

// The event is one day ahead on 15 May, so it is announced at the start. With -1 the rewritten
// ANSAGE.TXT no longer names it, yet the question on closing must still come: it does not follow
// from the new text alone.
TEST_F(WindowTest, AfterAlarmDaysIsLoweredSoThatNothingIsAnnouncedClosingStillAsks) {
  WriteFile("EREIGNIS.DAT", EventLine(5, 16, "", "Jahrestag", "Ida"));
  auto window = Make();
  ShowAndWait(*window);
  // Without an event pending at the start, the question on closing would show nothing about what
  // lowering the value does.
  ASSERT_TRUE(window->Announcement().EventPending);
  DialogScript script({{QStringLiteral("-1"), true}});
  window->Action(cmd::kAlarm)->trigger();
  EXPECT_EQ(window->Announcement().AlarmDays, -1);
  EXPECT_EQ(ReadFile("ANSAGE.TXT").find("Ida"), std::string::npos);
  // The answer is set before close(), which asks while it runs. No must keep the window open, as
  // the last check confirms.
  boxes.answers = {BoxAnswer::No};
  window->close();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Wirklich beenden ?");
  EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowTest, KeysAndTheMouseSilenceTheMelodiesAndDoNothingElse) {
  struct Case {
    const char* name;
    std::function<void(AnnouncementView&)> act;
    bool stops;
  };
  // Makes an action that sends one mouse event straight to the viewport. The inner lambda copies
  // the arguments, since it runs long after this call has returned. buttons is the state after the
  // event, so a release passes NoButton there while button names the one let go.
  auto mouse = [](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
    return [=](AnnouncementView& view) {
      const QPointF at(40, 40);
      QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), button, buttons,
                        Qt::NoModifier);
      QApplication::sendEvent(view.viewport(), &event);
    };
  };
  const std::vector<Case> cases = {
      {"Page Down", [](AnnouncementView& v) { QTest::keyClick(&v, Qt::Key_PageDown); }, true},
      {"Down", [](AnnouncementView& v) { QTest::keyClick(&v, Qt::Key_Down); }, true},
      {"a letter", [](AnnouncementView& v) { QTest::keyClick(&v, Qt::Key_A); }, true},
      {"Tab", [](AnnouncementView& v) { QTest::keyClick(&v, Qt::Key_Tab); }, true},
      {"left button down", mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton), true},
      {"left button up", mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton), true},
      {"left double click", mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton),
       true},
      {"right button down", mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton),
       true},
      {"a move without a button", mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton), true},
      {"right button up", mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton), false},
  };
  auto window = Make();
  ShowAndWait(*window);
  AnnouncementView& view = *window->View();
  // All cases share one window, so position and log are set anew for each. Starting at 5 leaves
  // room to notice scrolling both ways, and the log must hold exactly one "stop", not one or more.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.ScrollTo(0, 5);
    QApplication::processEvents();
    sound.clear();
    c.act(view);
    EXPECT_EQ(sound, c.stops ? Log{"stop"} : Log{});
    EXPECT_EQ(view.verticalScrollBar()->value(), 5);
    EXPECT_TRUE(window->isVisible());
  }
}

TEST_F(WindowTest, TheMenuBarAndTheScrollBarAreNotPartOfTheAnnouncement) {
  // Only the announcement is the window's own area; moving over or clicking the bars around it
  // leaves the melodies playing.
  struct Case {
    const char* name;
    // A function instead of a pointer, because the table is built before the window and its
    // widgets exist.
    std::function<QWidget*(TReminderWindow&)> target;
  };
  const std::vector<Case> cases = {
      {"menu bar", [](TReminderWindow& w) -> QWidget* { return w.menuBar(); }},
      {"help menu in the corner",
       [](TReminderWindow& w) { return w.menuBar()->cornerWidget(Qt::TopRightCorner); }},
      {"scroll bar", [](TReminderWindow& w) -> QWidget* { return w.View()->verticalScrollBar(); }},
  };
  auto window = Make();
  ShowAndWait(*window);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* target = c.target(*window);
    ASSERT_NE(target, nullptr);
    const QPoint at(target->width() - 4, target->height() / 2);
    sound.clear();
    QTest::mouseMove(target, at);
    // The two moves go to different points, so at least one of them changes the pointer's position
    // wherever the case before has left it.
    QTest::mouseMove(target, at - QPoint(1, 0));
    QTest::mousePress(target, Qt::RightButton, {}, at);
    QApplication::processEvents();
    // A right click may open a context menu. Left open, it would take the mouse events meant for
    // the next case.
    if (QWidget* popup = QApplication::activePopupWidget())
      popup->close();
    EXPECT_EQ(sound, Log{});
  }
  // The same actions over the announcement do silence it.
  QWidget* viewport = window->View()->viewport();
  // The counterpart shows that the empty logs above mean silence on purpose and not events that
  // went astray: one move and one press give one "stop" each.
  sound.clear();
  QTest::mouseMove(viewport, QPoint(40, 40));
  QTest::mousePress(viewport, Qt::RightButton, {}, QPoint(40, 40));
  EXPECT_EQ(sound, (Log{"stop", "stop"}));
}

TEST_F(WindowTest, KeysSilenceTheMelodiesWhereverTheAnnouncementHasTheKeyboard) {
  // The announcement is the whole of the window below its menu bar: it takes the keyboard when the
  // window shows and gets it back from the menu bar, from menus and from dialogs once the window is
  // active again (the offscreen platform, unlike a window manager, does not reactivate it). While
  // the menu bar has it (after Alt), the keys are the menu's, as the mouse over the bar is.
  auto window = Make();
  ShowAndWait(*window);
  // Keys are sent below without naming a widget, so they reach this window only while it is the
  // active one.
  const auto activate = [&] {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  };
  activate();
  // The steps run in order on one window and build on each other: Alt moves the keyboard to the
  // menu bar, the Page Down step relies on its still being there, and Escape brings it back.
  // Moving or removing one changes what the next one tests.
  struct Step {
    const char* name;
    std::function<void()> before;
    Qt::Key key;
    bool stops;
  };
  const auto nothing = [] {};
  const std::vector<Step> steps = {
      {"shown", nothing, Qt::Key_X, true},
      {"Alt hands the keyboard to the menu bar",
       [] {
         // Alt pressed and let go with no other key between is what moves the keyboard to the menu
         // bar; together with a letter it would open a menu, as Alt+H does.
         QTest::keyPress(static_cast<QWidget*>(nullptr), Qt::Key_Alt, Qt::AltModifier);
         QTest::keyRelease(static_cast<QWidget*>(nullptr), Qt::Key_Alt, Qt::NoModifier);
       },
       Qt::Key_X, false},
      {"a key the menu bar has no use for", nothing, Qt::Key_PageDown, false},
      {"Escape gives the keyboard back",
       [] { QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape); }, Qt::Key_X, true},
      {"a menu opened with the mouse and closed",
       [&] {
         QMenuBar* bar = window->menuBar();
         QTest::mouseClick(bar, Qt::LeftButton, {},
                           bar->actionGeometry(bar->actions()[0]).center());
         // The popup is waited for before it is closed, since the next line uses the active popup
         // without a check.
         ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
         QApplication::activePopupWidget()->close();
         activate();
       },
       Qt::Key_X, true},
      {"the About dialog closed",
       [&] {
         DialogScript script({{std::nullopt, true}});
         window->Action(cmd::kAbout)->trigger();
         activate();
       },
       Qt::Key_X, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.before();
    QApplication::processEvents();
    // Cleared after the preparation, because its own keys, clicks and dialogs may silence the
    // melodies too; just the one key that follows is to be judged.
    sound.clear();
    // Through the active window, which hands the key to whatever has the keyboard.
    QTest::keyClick(static_cast<QWidget*>(nullptr), step.key);
    EXPECT_EQ(sound, step.stops ? Log{"stop"} : Log{});
    EXPECT_TRUE(window->isVisible());
  }
}

}  // namespace
}  // namespace jb::test
