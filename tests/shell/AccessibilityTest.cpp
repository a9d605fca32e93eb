// What a screen reader finds in the main window and the editor, through QAccessible as the
// AT-SPI bridge asks it.

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <memory>

#include "shell/AccessibleAnnouncement.h"
#include "shell/AnnouncementView.h"
#include "shell/MenuCommands.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/ModalScript.h"
#include "tests/shell/WindowTestSupport.h"

namespace jb::test {
namespace {

// The conversion under test does three things: each CRLF becomes a single LF, only the very last
// line end is dropped, and the bytes are decoded as Windows-1252. So "Kopf\r\n\r\n\r\n", with
// three ends, keeps two of them as "Kopf\n\n", while a CR with no LF after it stays in the text.
TEST(AnnouncementAccessibleTextTest, LinesJoinedAsTheFileHoldsThem) {
  struct Case {
    const char* name;
    std::string bytes;
    QString text;
  };
  const std::vector<Case> cases = {
      {"crlf", "Kopf\r\nZeit\r\n\r\nSatz\r\n", QStringLiteral("Kopf\nZeit\n\nSatz")},
      {"no end after the last", "Kopf\r\nSatz", QStringLiteral("Kopf\nSatz")},
      {"lf only", "Kopf\nSatz\n", QStringLiteral("Kopf\nSatz")},
      {"a lone cr is kept", "a\rb\r\n", QStringLiteral("a\rb")},
      {"trailing empty lines but the last end", "Kopf\r\n\r\n\r\n", QStringLiteral("Kopf\n\n")},
      {"windows-1252", "J\xfcrgen \x80\r\n", QStringLiteral(u"Jürgen €")},
      {"empty file", "", QString()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AnnouncementAccessibleText(c.bytes), c.text) << c.name;
}

class AccessibleWindowTest : public WindowTest {
 protected:
  // count events today (15 May), so that ANSAGE.TXT gets a sentence for each.
  void WriteEvents(int count, const std::string& name) {
    std::string file;
    // The index makes each name unique, so a test can look for one particular sentence: with 60
    // events the names run from Anna0 to Anna59.
    for (int i = 0; i < count; ++i)
      file += EventLine(5, 15, "1980", "Geburtstag", name + std::to_string(i));
    WriteFile("EREIGNIS.DAT", file);
  }

  // The file goes through the same conversion that the first test pins down, so comparing with
  // this shows which bytes the view holds, not how they are decoded.
  QString AnnouncementFile() const { return AnnouncementAccessibleText(ReadFile("ANSAGE.TXT")); }

  // Qt keeps the interface in its own cache and owns it; callers must not delete it.
  static QAccessibleInterface* Of(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
  }
};

TEST_F(AccessibleWindowTest, TheViewIsStaticTextHoldingAllOfAnsageTxt) {
  // More sentences than the window draws: the text holds them all the same.
  WriteEvents(60, "Anna");
  auto window = Make();
  ShowAndWait(*window);
  // Without this the test would prove little: were all sentences drawn, a text made from the drawn
  // lines alone would pass as well.
  ASSERT_LT(window->ShownLineCount(), 60);

  QAccessibleInterface* view = Of(window->View());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->role(), QAccessible::StaticText);
  EXPECT_EQ(view->text(QAccessible::Name), QStringLiteral("Ansage"));
  EXPECT_FALSE(view->text(QAccessible::Description).isEmpty());
  QAccessibleTextInterface* text = view->textInterface();
  ASSERT_NE(text, nullptr);
  const QString expected = AnnouncementFile();
  // Anna59 is the last of the 60, counted from 0. Finding it shows that the expected text itself
  // is complete before anything is compared with it.
  ASSERT_TRUE(expected.contains(QStringLiteral("Anna59")));
  EXPECT_EQ(text->text(0, text->characterCount()), expected);
  // An end offset of -1 has to mean the end of the text, as it does in AT-SPI.
  EXPECT_EQ(text->text(0, -1), expected);
  EXPECT_EQ(text->characterCount(), expected.size());
  // A line as a screen reader reads it line by line: the first, the header's.
  int start = -1;
  int end = -1;
  EXPECT_EQ(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end),
            expected.section(QLatin1Char('\n'), 0, 0) + QLatin1Char('\n'));
  EXPECT_EQ(start, 0);
  // The focus stays with the view, so that the window's text is read when it comes up.
  EXPECT_TRUE(view->state().focusable);
  EXPECT_TRUE(window->View()->hasFocus());
  QAccessibleInterface* bar = Of(window->View()->verticalScrollBar());
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->text(QAccessible::Name).isEmpty());
}

// The offscreen platform keeps QAccessible inactive, so no update event reaches a handler here:
// the event itself is seen over AT-SPI (shell_at_spi_test).
TEST_F(AccessibleWindowTest, ARepaintAfterAnEditGivesTheNewText) {
  WriteEvents(1, "Anna");
  auto window = Make();
  ShowAndWait(*window);
  // The interface is fetched once and used again after the repaint, so it has to give the view's
  // current text and not a copy from when it was asked for.
  QAccessibleTextInterface* text = Of(window->View())->textInterface();
  ASSERT_TRUE(text->text(0, -1).contains(QStringLiteral("Anna0")));

  WriteEvents(2, "Bernd");
  // repaint() paints before it returns, and the paint writes ANSAGE.TXT anew from EREIGNIS.DAT, so
  // both the file and the view's text can be read straight after it.
  window->View()->viewport()->repaint();
  const QString after = AnnouncementFile();
  ASSERT_TRUE(after.contains(QStringLiteral("Bernd1")));
  EXPECT_FALSE(after.contains(QStringLiteral("Anna0")));
  EXPECT_EQ(text->text(0, -1), after);
  EXPECT_EQ(text->characterCount(), after.size());
}

TEST_F(AccessibleWindowTest, AnAnnouncementThatCannotBeReadKeepsTheLastText) {
  AnnouncementView view(
      nullptr, [] {}, [] {});
  std::optional<std::string> bytes = "Kopf\r\nSatz\r\n";
  // The source refers to the local variable, so resetting it below makes the next paint's read
  // fail. The variable has to outlive the view's last paint.
  view.SetTextSource([&bytes] { return bytes; });
  view.resize(200, 100);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.viewport()->repaint();
  EXPECT_EQ(view.AccessibleText(), QStringLiteral("Kopf\nSatz"));
  // An empty optional stands for a file that could not be read. It differs from an empty string,
  // which would be a readable file without text.
  bytes.reset();
  view.viewport()->repaint();
  EXPECT_EQ(view.AccessibleText(), QStringLiteral("Kopf\nSatz"));
}

TEST_F(AccessibleWindowTest, TheEditorsFieldsAreNamedForWhatTheyHold) {
  WriteEvents(1, "Anna");
  auto window = Make();
  ShowAndWait(*window);
  struct Field {
    const char* object;
    QString name;
  };
  const std::vector<Field> fields = {{"dateEdit", QStringLiteral("Datum")},
                                     {"nameEdit", QStringLiteral("Name")},
                                     {"eventEdit", QStringLiteral("Ereignis")}};
  for (const int command : {cmd::kNew, cmd::kChange, cmd::kDelete}) {
    // The checks run inside the script, so a command that opened no dialog would pass unnoticed
    // without this flag.
    bool seen = false;
    // The script has to be in place before trigger(), because the dialog is answered and closed
    // while that call is still running.
    const ModalScript<QDialog> answer({[&](QDialog* editor) {
      seen = true;
      for (const Field& field : fields) {
        auto* edit = editor->findChild<QLineEdit*>(QString::fromLatin1(field.object));
        ASSERT_NE(edit, nullptr) << field.object;
        EXPECT_EQ(Of(edit)->text(QAccessible::Name), field.name) << command << field.object;
      }
      auto* bar = editor->findChild<QScrollBar*>();
      ASSERT_NE(bar, nullptr);
      EXPECT_FALSE(Of(bar)->text(QAccessible::Name).isEmpty()) << command;
      editor->reject();
    }});
    window->Action(command)->trigger();
    EXPECT_TRUE(seen) << command;
  }
}

TEST_F(AccessibleWindowTest, AboutAndHelpReadAsTheyShow) {
  WriteEvents(1, "Anna");
  auto window = Make();
  ShowAndWait(*window);
  for (const int command : {cmd::kAbout, cmd::kHelp}) {
    bool seen = false;
    const ModalScript<QDialog> answer({[&](QDialog* dialog) {
      seen = true;
      EXPECT_FALSE(Of(dialog)->text(QAccessible::Name).isEmpty()) << command;
      const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
      // With no labels the loop below would check nothing and still pass.
      ASSERT_FALSE(labels.isEmpty()) << command;
      for (QLabel* label : labels)
        EXPECT_EQ(Of(label)->text(QAccessible::Name), label->text()) << command;
      for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        EXPECT_EQ(Of(button)->role(), QAccessible::Button) << command;
        // Qt leaves the mnemonic's ampersand out of a button's accessible name, so being equal to
        // text() also means that the button's text has none.
        EXPECT_EQ(Of(button)->text(QAccessible::Name), button->text()) << command;
      }
      dialog->reject();
    }});
    window->Action(command)->trigger();
    EXPECT_TRUE(seen) << command;
  }
}

}  // namespace
}  // namespace jb::test
