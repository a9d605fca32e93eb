// The menu bar built from a table of rows: which items each row makes, and when a row's command
// runs, is enabled or checked. The program's own rows are tested through the window
// (MenuCommandTest.cpp, DesktopWindowTest.cpp).

#include "shell/MainMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace jb {
namespace {

using enum MenuPlace;

class MainMenuTest : public ::testing::Test {
 protected:
  // A row whose command records its number in ran.
  MenuRow Row(int id, MenuPlace place, const char* text) {
    return {id, place, "item", text, [this, id] { ran.push_back(id); }};
  }

  // Builds the menu; an item chosen runs its command, as in the window.
  void Build(std::vector<MenuRow> rows) {
    menu = std::make_unique<MainMenu>(window, std::move(rows), [this](int id) {
      triggered.push_back(id);
      menu->Run(id);
    });
  }

  QMenu* Menu(const char* name) { return window.findChild<QMenu*>(QLatin1String(name)); }

  // Opens menu as the user does, and closes it again.
  static void Open(QMenu* menu) {
    menu->popup(QPoint(0, 0));
    menu->close();
  }

  QMainWindow window;
  std::unique_ptr<MainMenu> menu;
  std::vector<int> ran;
  std::vector<int> triggered;
};

TEST_F(MainMenuTest, RowsMakeTheItemsOfTheirMenusInTheirOrder) {
  MenuRow hidden = Row(3, Options, "Drei");
  hidden.shownWhen = [] { return false; };
  MenuRow hiddenSeparator = Separator(Options);
  hiddenSeparator.shownWhen = [] { return false; };
  MenuRow shortcut = Row(2, Event, "Zwei");
  shortcut.shortcut = "Ctrl+F";
  MenuRow checkable = Row(4, Options, "&Vier");
  checkable.checkedWhen = [] { return false; };
  Build({Row(1, Event, "&Eins"), Separator(Event), shortcut, hidden, hiddenSeparator, checkable,
         Row(5, Help, "F\xC3\xBCnf")});

  struct Item {
    const char* text;  // nullptr: a separator
    int id;
  };
  struct Expected {
    const char* name;
    const char* title;
    std::vector<Item> items;
  };
  const std::vector<Expected> menus = {
      {"menuEvent", "&Ereignis", {{"&Eins", 1}, {nullptr, 0}, {"Zwei", 2}}},
      {"menuOptions", "&Optionen", {{"&Vier", 4}}},
      {"menuHelp", "&Hilfe", {{"F\xC3\xBCnf", 5}}},
  };
  for (const Expected& m : menus) {
    SCOPED_TRACE(m.name);
    QMenu* built = Menu(m.name);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->title(), QString::fromUtf8(m.title));
    const QList<QAction*> actions = built->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(m.items.size()));
    for (std::size_t i = 0; i < m.items.size(); ++i) {
      SCOPED_TRACE(i);
      if (m.items[i].text == nullptr) {
        EXPECT_TRUE(actions[i]->isSeparator());
        continue;
      }
      EXPECT_EQ(actions[i]->text(), QString::fromUtf8(m.items[i].text));
      EXPECT_EQ(actions[i]->objectName(), QStringLiteral("item"));
      EXPECT_EQ(actions[i]->data().toInt(), m.items[i].id);
      EXPECT_EQ(menu->Action(m.items[i].id), actions[i]);
      EXPECT_TRUE(actions[i]->isEnabled());
      EXPECT_EQ(actions[i]->isCheckable(), m.items[i].id == 4);
    }
  }
  EXPECT_EQ(menu->Action(2)->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
  EXPECT_TRUE(menu->Action(1)->shortcut().isEmpty());
  EXPECT_EQ(menu->Action(3), nullptr);
  // Ereignis and Optionen on the bar, Hilfe in the bar in its right corner.
  const QList<QAction*> top = window.menuBar()->actions();
  ASSERT_EQ(top.size(), 2);
  EXPECT_EQ(top[0]->menu(), Menu("menuEvent"));
  EXPECT_EQ(top[1]->menu(), Menu("menuOptions"));
  auto* corner = qobject_cast<QMenuBar*>(window.menuBar()->cornerWidget(Qt::TopRightCorner));
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(corner->actions().at(0)->menu(), Menu("menuHelp"));
}

TEST_F(MainMenuTest, EachItemRunsTheCommandOfItsOwnRowOnly) {
  MenuRow hidden = Row(3, Event, "Drei");
  hidden.shownWhen = [] { return false; };
  Build({Row(1, Event, "Eins"), Row(2, Options, "Zwei"), hidden, Row(4, Help, "Vier")});
  for (const int id : {2, 4, 1}) {
    SCOPED_TRACE(id);
    ran.clear();
    triggered.clear();
    menu->Action(id)->trigger();
    EXPECT_EQ(triggered, std::vector<int>{id});
    EXPECT_EQ(ran, std::vector<int>{id});
  }
  // A command whose row is not shown, or that has no row, does nothing.
  ran.clear();
  EXPECT_FALSE(menu->Run(3));
  EXPECT_FALSE(menu->Run(99));
  EXPECT_TRUE(menu->Run(4));
  EXPECT_EQ(ran, std::vector<int>{4});
}

TEST_F(MainMenuTest, EnabledWhenIsAskedAsTheMenuIsBuiltAsItOpensAndBeforeTheCommandRuns) {
  bool enabled = false;
  MenuRow row = Row(7, Options, "Sieben");
  row.enabledWhen = [&] { return enabled; };
  Build({Row(1, Options, "Eins"), row});
  QAction* action = menu->Action(7);
  EXPECT_FALSE(action->isEnabled());
  EXPECT_TRUE(menu->Action(1)->isEnabled());
  EXPECT_FALSE(menu->Run(7));
  EXPECT_TRUE(ran.empty());

  enabled = true;
  EXPECT_FALSE(action->isEnabled()) << "not before the menu opens";
  Open(Menu("menuOptions"));
  EXPECT_TRUE(action->isEnabled());
  action->trigger();
  EXPECT_EQ(ran, std::vector<int>{7});

  // Turned off while the item still shows enabled: the command does not run.
  enabled = false;
  ran.clear();
  EXPECT_FALSE(menu->Run(7));
  EXPECT_TRUE(ran.empty());
  EXPECT_FALSE(action->isEnabled());
}

TEST_F(MainMenuTest, TheCheckMarkIsReadAsTheMenuOpensAndAfterTheCommandNeverKept) {
  bool on = true;
  int reads = 0;
  MenuRow row = Row(4, Options, "Vier");
  row.checkedWhen = [&] {
    ++reads;
    return on;
  };
  Build({row});
  QAction* action = menu->Action(4);
  EXPECT_TRUE(action->isCheckable());
  EXPECT_FALSE(action->isChecked());
  EXPECT_EQ(reads, 0) << "not read as the menu is built";

  Open(Menu("menuOptions"));
  EXPECT_TRUE(action->isChecked());

  // Choosing a checkable item turns its mark over before the command runs; what counts is what
  // the command left.
  action->trigger();
  EXPECT_EQ(ran, std::vector<int>{4});
  EXPECT_TRUE(action->isChecked());
  on = false;
  action->trigger();
  EXPECT_FALSE(action->isChecked());

  on = true;
  Open(Menu("menuOptions"));
  EXPECT_TRUE(action->isChecked());
}

}  // namespace
}  // namespace jb
