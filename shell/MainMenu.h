#pragma once
// The main window's menu bar, built from one table of rows, and the running of its commands. A
// command is one row: its number, menu, object name and text, what it does, and when it is shown,
// enabled or checked.

#include <QObject>
#include <functional>
#include <vector>

class QAction;
class QMainWindow;

namespace jb {

class ReminderCommands;
class SpeechCommands;
class SubscriptionCommands;

// The menus in their order on the bar; the help menu sits at the bar's right end.
enum class MenuPlace { Event, Options, Help };

// One item of a menu; the columns after the handler may be left out.
struct MenuRow {
  int id = 0;  // the command number (MenuCommands.h); 0: a separator
  MenuPlace menu = MenuPlace::Event;
  const char* objectName = nullptr;
  const char* text = nullptr;  // UTF-8, with its mnemonic
  std::function<void()> handler = {};
  // Asked once, as the menu is built; a row not shown has no item, and its command does nothing.
  // Empty: always shown.
  std::function<bool()> shownWhen = {};
  // Asked as the menu is built, each time its menu opens, and before the command runs. Empty:
  // always enabled.
  std::function<bool()> enabledWhen = {};
  // A row with one is checkable; its check mark is read each time its menu opens and after its
  // command has run, never kept from an earlier reading.
  std::function<bool()> checkedWhen = {};
  // The item's shortcut in QKeySequence's portable text; none: no shortcut.
  const char* shortcut = nullptr;
};

// A separator line in menu.
inline MenuRow Separator(MenuPlace menu) {
  return {.id = 0, .menu = menu};
}

// The program's menu, run by commands, for the address book followed by subscription, and for the
// spoken announcement by speech.
std::vector<MenuRow> GeburtstagMenu(ReminderCommands& commands, SubscriptionCommands& subscription,
                                    SpeechCommands& speech);

class MainMenu {
 public:
  // Builds window's menu bar from rows, in their order; an item chosen calls trigger with its
  // command number.
  MainMenu(QMainWindow& window, std::vector<MenuRow> rows, std::function<void(int)> trigger);

  // The item of command id, or nullptr where no row of it is shown.
  QAction* Action(int id) const;
  // Runs command id; false, and nothing runs, when no row of it is shown or it is not enabled.
  bool Run(int id);

 private:
  struct Item {
    MenuRow row;
    QAction* action;
  };
  static void Update(const Item& item);

  std::vector<Item> items_;
  QObject context_;  // the connections to this object end with it
};

}  // namespace jb
