#include "shell/MainMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <array>
#include <cstddef>
#include <utility>

#include "editor/TEventEditor.h"
#include "shell/MenuCommands.h"
#include "shell/ReminderCommands.h"
#include "shell/SpeechCommands.h"
#include "shell/SubscriptionCommands.h"

namespace jb {

namespace {

struct MenuTitle {
  const char* objectName;
  const char* title;
};
constexpr std::array<MenuTitle, 3> kMenus{{
    {"menuEvent", "&Ereignis"},
    {"menuOptions", "&Optionen"},
    {"menuHelp", "&Hilfe"},
}};

bool Refreshed(const MenuRow& row) {
  return row.enabledWhen || row.checkedWhen;
}

}  // namespace

std::vector<MenuRow> GeburtstagMenu(ReminderCommands& commands, SubscriptionCommands& subscription,
                                    SpeechCommands& speech) {
  using enum MenuPlace;
  using C = ReminderCommands;
  const auto run = [&commands](void (C::*command)()) {
    return [&commands, command] { (commands.*command)(); };
  };
  const auto ask = [&commands](bool (C::*question)() const) {
    return [&commands, question] { return (commands.*question)(); };
  };
  const auto edit = [&commands](EditorMode mode) {
    return [&commands, mode] { commands.RunEditor(mode); };
  };
  return {
      {cmd::kNew, Event, "actionNew", "&Neu", edit(EditorMode::New)},
      {cmd::kChange, Event, "actionChange", "&Ändern", edit(EditorMode::Change)},
      {cmd::kDelete, Event, "actionDelete", "&Löschen", edit(EditorMode::Delete)},
      Separator(Event),
      {cmd::kImport, Event, "actionImport", "Importieren", run(&C::ImportEvents)},
      {cmd::kExport, Event, "actionExport", "Exportieren", run(&C::ExportEvents)},
      // N, Ä, L and E are taken in this menu.
      {cmd::kImportContacts, Event, "actionImportContacts", "&Kontakte importieren...",
       run(&C::ImportContacts)},
      {cmd::kImportCalendar, Event, "actionImportCalendar", "Kalender &importieren...",
       run(&C::ImportCalendar)},
      {cmd::kExportCalendar, Event, "actionExportCalendar", "Als Kalender e&xportieren...",
       run(&C::ExportCalendar)},
      Separator(Event),
      {cmd::kPrint, Event, "actionPrint", "Drucken", run(&C::PrintEventList)},
      // The speaker tells when it can speak; the window sets the items' status tips from it.
      {cmd::kSpeak, Event, "actionSpeak", "Ansage &vorlesen", [&speech] { speech.SpeakNow(); },
       nullptr, [&speech] { return speech.Available(); }, nullptr, "Ctrl+L"},
      Separator(Event),
      {cmd::kEnd, Event, "actionEnd", "&Ende", run(&C::End)},
      {cmd::kAlarm, Options, "actionAlarm", "&Alarmzeit", run(&C::RunAlarmDialog)},
      // Only an installed program has a launcher for the desktop to start at login; the entry is
      // read as the menu opens, as another tool may have changed it.
      {cmd::kAutostart, Options, "actionAutostart", "Beim A&nmelden starten",
       run(&C::ToggleAutostart), ask(&C::CanStartAtLogin), nullptr, ask(&C::StartsAtLogin)},
      Separator(Options),
      {cmd::kSubscribe, Options, "actionSubscribe", "Adressbuch a&bonnieren...",
       [&subscription] { subscription.RunDialog(); }, nullptr,
       [&subscription] { return subscription.Available(); }},
      // Read as the menu opens: a check or the dialog may have ended the subscription meanwhile.
      {cmd::kSyncNow, Options, "actionSyncNow", "Kontakte &jetzt abgleichen",
       [&subscription] { subscription.SyncNow(); }, nullptr,
       [&subscription] { return subscription.Subscribed() && subscription.Available(); }},
      Separator(Options),
      {cmd::kSpeakAtStart, Options, "actionSpeakAtStart", "Beim Start vorlesen",
       [&speech] { speech.ToggleSpeakAtStart(); }, nullptr,
       [&speech] { return speech.Available(); }, [&speech] { return speech.SpeaksAtStart(); }},
      // The separator below these two comes with the first item after them: a menu that ends in
      // a line looks unfinished.
      {cmd::kHelp, Help, "actionHelp", "&Hilfe", run(&C::ShowHelp)},
      {cmd::kAbout, Help, "actionAbout", "&Über", run(&C::ShowAbout)},
  };
}

MainMenu::MainMenu(QMainWindow& window, std::vector<MenuRow> rows,
                   std::function<void(int)> trigger) {
  QMenuBar* bar = window.menuBar();
  // A global menu elsewhere on the desktop would lose the help menu's place at the right end.
  bar->setNativeMenuBar(false);
  // The help menu sits at the right end of the bar: a menu bar of its own in the bar's corner,
  // which every style places there.
  auto* helpBar = new QMenuBar(bar);
  helpBar->setObjectName(QStringLiteral("helpMenuBar"));
  helpBar->setNativeMenuBar(false);
  std::array<QMenu*, kMenus.size()> menus{};
  for (std::size_t i = 0; i < kMenus.size(); ++i) {
    QMenuBar* holder = static_cast<MenuPlace>(i) == MenuPlace::Help ? helpBar : bar;
    menus[i] = holder->addMenu(QString::fromUtf8(kMenus[i].title));
    menus[i]->setObjectName(QLatin1String(kMenus[i].objectName));
  }

  std::array<bool, kMenus.size()> refreshed{};
  for (MenuRow& row : rows) {
    if (row.shownWhen && !row.shownWhen())
      continue;
    const auto place = static_cast<std::size_t>(row.menu);
    QMenu* menu = menus[place];
    if (row.id == 0) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromUtf8(row.text));
    action->setObjectName(QLatin1String(row.objectName));
    action->setData(row.id);
    action->setCheckable(static_cast<bool>(row.checkedWhen));
    if (row.shortcut != nullptr)
      action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
    if (row.enabledWhen)
      action->setEnabled(row.enabledWhen());
    QObject::connect(action, &QAction::triggered, &context_,
                     [trigger, id = row.id] { trigger(id); });
    refreshed[place] = refreshed[place] || Refreshed(row);
    items_.push_back({std::move(row), action});
  }
  for (std::size_t i = 0; i < kMenus.size(); ++i) {
    if (!refreshed[i])
      continue;
    QObject::connect(menus[i], &QMenu::aboutToShow, &context_, [this, menu = menus[i]] {
      for (const Item& item : items_) {
        if (item.action->parent() == menu)
          Update(item);
      }
    });
  }
  bar->setCornerWidget(helpBar, Qt::TopRightCorner);
}

QAction* MainMenu::Action(int id) const {
  for (const Item& item : items_) {
    if (item.row.id == id)
      return item.action;
  }
  return nullptr;
}

bool MainMenu::Run(int id) {
  for (const Item& item : items_) {
    if (item.row.id != id)
      continue;
    if (item.row.enabledWhen && !item.row.enabledWhen()) {
      item.action->setEnabled(false);
      return false;
    }
    item.row.handler();
    Update(item);
    return true;
  }
  return false;
}

void MainMenu::Update(const Item& item) {
  if (item.row.enabledWhen)
    item.action->setEnabled(item.row.enabledWhen());
  if (item.row.checkedWhen)
    item.action->setChecked(item.row.checkedWhen());
}

}  // namespace jb
