// The announcement as the main window draws it.

#include <QImage>
#include <QPainter>
#include <QScreen>
#include <chrono>
#include <filesystem>

#include "calendar/EventText.h"
#include "shell/AnnouncementView.h"
#include "shell/QtDrawSurface.h"
#include "tests/shell/WindowTestSupport.h"

namespace jb::test {
namespace {

// Each line gets its CRLF, the last one included, so an empty string in the list becomes an empty
// line of the file.
std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines)
    out += line + "\r\n";
  return out;
}

// A row is erased by drawing these spaces over it, which works only because the surface fills the
// background behind the text it draws; the last QtDrawSurface tests check that.
std::string Blanks() {
  return std::string(119, ' ');
}

class DisplayTest : public WindowTest {
 protected:
  // The window is made but not shown, so a test can write ANSAGE.TXT and draw it on a recording
  // surface without a paint of the window replacing the file in between.
  void SetUp() override { window = Make(); }
  std::unique_ptr<TReminderWindow> window;
};

// The bottom of line n is at y = 1 + 24 x n, so five lines end at 25, 49, 73, 97 and 121. The
// first three are the header in green and the rest are red, empty lines included. No blanks come
// first, since nothing was drawn before.
TEST_F(DisplayTest, HeaderGreenSentencesRedAtTheirBottoms) {
  WriteFile("ANSAGE.TXT", Lines({"Kopf", "Zeit", "", "Satz", ""}));
  RecordingSurface surface;
  window->ShowAnnouncement(surface);
  const std::vector<DrawnText> expected = {
      {8, 25, kGreen, "Kopf"}, {8, 49, kGreen, "Zeit"}, {8, 73, kGreen, ""},
      {8, 97, kRed, "Satz"},   {8, 121, kRed, ""},
  };
  EXPECT_EQ(surface.drawn, expected);
  EXPECT_EQ(window->ShownLineCount(), 5);
}

// The number of rows to blank comes from the previous drawing, not the new one: five rows are
// erased although only three lines follow. Blanking three would leave the old "Satz" at y 97
// standing. Blanks start at x 1 and text at x 8, and all blanks come before the first new line.
TEST_F(DisplayTest, TheNextDrawingFirstBlanksTheRowsOfThePreviousOne) {
  WriteFile("ANSAGE.TXT", Lines({"Kopf", "Zeit", "", "Satz", ""}));
  RecordingSurface first;
  window->ShowAnnouncement(first);
  WriteFile("ANSAGE.TXT", Lines({"Neu", "Zeit", ""}));
  RecordingSurface second;
  window->ShowAnnouncement(second);
  const std::vector<DrawnText> expected = {
      {1, 25, kGreen, Blanks()}, {1, 49, kGreen, Blanks()},  {1, 73, kGreen, Blanks()},
      {1, 97, kGreen, Blanks()}, {1, 121, kGreen, Blanks()}, {8, 25, kGreen, "Neu"},
      {8, 49, kGreen, "Zeit"},   {8, 73, kGreen, ""},
  };
  EXPECT_EQ(second.drawn, expected);
  // The count now is that of the new drawing, so a third one would blank three rows.
  EXPECT_EQ(window->ShownLineCount(), 3);
}

// Of the 150 characters the last 18 are dropped. They must not turn up as a line of their own,
// which would push "danach" from y 49 down to 73.
TEST_F(DisplayTest, LongLinesAreCutAt132AndTheRestIsSkipped) {
  std::string longLine;
  for (int i = 0; i < 150; ++i)
    longLine.push_back(static_cast<char>('A' + i % 26));
  WriteFile("ANSAGE.TXT", Lines({longLine, "danach"}));
  RecordingSurface surface;
  window->ShowAnnouncement(surface);
  ASSERT_EQ(surface.drawn.size(), 2u);
  EXPECT_EQ(surface.drawn[0].text, longLine.substr(0, 132));
  EXPECT_EQ(surface.drawn[1].text, "danach");
  EXPECT_EQ(surface.drawn[1].y, 49);
}

// The surface gets the Windows-1252 bytes undecoded; turning them into characters is left to
// QtDrawSurface when it draws.
TEST_F(DisplayTest, BytesReachTheSurfaceAsStored) {
  WriteFile("ANSAGE.TXT", "M\xE4rz \x80\r\n");
  RecordingSurface surface;
  window->ShowAnnouncement(surface);
  ASSERT_EQ(surface.drawn.size(), 1u);
  EXPECT_EQ(surface.drawn[0].text, "M\xE4rz \x80");
}

class LowestLineTest : public WindowTest {
 protected:
  // A window started with OPTIONS.DAT's height H has the vertical range (5 x H) div 12 and draws
  // the lines of ANSAGE.TXT (60 of them) down to it.
  void ExpectLowestLine(std::int16_t height, int range, int lines) {
    std::vector<std::string> file;
    for (int i = 1; i <= 60; ++i)
      file.push_back("Zeile " + std::to_string(i));
    const OptionsBytes bytes = OptionsRecordBytes({2, 1, 1, 400, height});
    // The window takes its height from this file when it starts, so the file has to be written
    // before Make().
    WriteFile("OPTIONS.DAT", std::string(bytes.begin(), bytes.end()));
    auto window = Make();
    EXPECT_EQ(window->View()->VerticalRange(), range);
    WriteFile("ANSAGE.TXT", Lines(file));
    RecordingSurface surface;
    window->ShowAnnouncement(surface);
    ASSERT_EQ(surface.drawn.size(), static_cast<std::size_t>(lines));
    EXPECT_EQ(surface.drawn.back().y, 1 + 24 * lines);
    EXPECT_EQ(surface.drawn.back().text, "Zeile " + std::to_string(lines));
    EXPECT_EQ(window->ShownLineCount(), lines);
  }
};

TEST_F(LowestLineTest, TheLowestLineFollowsTheVerticalRange) {
  struct Case {
    std::int16_t height;
    int range;
    int lines;
  };
  // With the default height 200: 83 units, 996 pixels; the 42nd line is tested at y 985.
  const std::vector<Case> cases = {{200, 83, 42}, {250, 104, 52}, {100, 41, 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    ExpectLowestLine(c.height, c.range, c.lines);
  }
}

// A frame is never higher than its screen, so this needs a screen of more than 6553 pixels, where
// 5 x H no longer fits 16 bits: shell_tall_screen_test runs it on one.
TEST_F(LowestLineTest, OnAVeryTallScreenTheRangeDoesNotWrapToNothing) {
  const int available = QGuiApplication::primaryScreen()->availableGeometry().height();
  if (available < 7000)
    GTEST_SKIP() << "the screen is only " << available << " pixels high";
  // 5 x 7000 = 35000 is over the 16-bit limit of 32767 and would wrap to -30536. Computed without
  // wrapping it gives 35000 div 12 = 2916 units, far more than the 60 lines need, so all of them
  // are drawn.
  ExpectLowestLine(7000, 2916, 60);
}

TEST_F(DisplayTest, EveryPaintRewritesTheAnnouncementFromTheEventFile) {
  WriteFile("ANSAGE.TXT", Lines({"alt"}));
  WriteFile("EREIGNIS.DAT", EventLine(5, 15, "", "Jahrestag", "Frieda"));
  // Cleared so that the melody expected below can only come from this paint.
  sound.clear();
  RecordingSurface surface;
  window->Paint(surface);
  // The five lines are the greeting, the time, an empty line, the sentence and an empty line, so
  // the sentence has index 3. The "alt" written above is gone, because the paint made the file
  // anew before drawing it.
  ASSERT_EQ(surface.drawn.size(), 5u);
  EXPECT_EQ(surface.drawn[0].text.rfind("Guten Morgen, heute ist Mittwoch", 0), 0u);
  EXPECT_EQ(surface.drawn[3].colour, kRed);
  EXPECT_NE(surface.drawn[3].text.find("Frieda"), std::string::npos);
  EXPECT_EQ(sound, std::vector<std::string>{"play 0"});
  EXPECT_TRUE(window->Announcement().EventPending);
}

TEST_F(DisplayTest, ABoxRaisedWhilePaintingIsShownRightAfterThePaint) {
  ShowAndWait(*window);
  std::vector<bool> paintingWhenShown;
  boxes.onShow = [&](const ScriptedBoxes::Box&) {
    paintingWhenShown.push_back(window->IsPainting());
  };
  // A tab in an event line makes the scan warn.
  WriteFile("EREIGNIS.DAT", "01 01      Jahrestag\tmit Tab\r\n");
  window->View()->viewport()->repaint();
  // repaint() returns only after the paint, so a box or beep raised directly from the scan would
  // already be recorded here.
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(boxes.beeps.empty());
  // Waiting runs the event loop, which is what lets the box held back during the paint appear.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.boxes.empty(); }));
  EXPECT_EQ(boxes.beeps.front(), BeepKind::Question);
  EXPECT_EQ(boxes.boxes.front(),
            (ScriptedBoxes::Box{BoxOwner::Focus, "01 01      Jahrestag\tmit Tab",
                                std::string(kLineCheckCaption), BoxButtons::Ok}));
  // One entry for each box, all false: no box came up while the window was painting, not even a
  // later one.
  EXPECT_EQ(paintingWhenShown, std::vector<bool>(boxes.boxes.size(), false));
}

TEST_F(WindowTest, AFatalErrorDuringAPaintEndsThePaintThenStops) {
  // Deferred calls are collected instead of run, so the test can look at the state between the end
  // of the paint and the stop, and then run the call itself.
  holdDeferred = true;
  auto window = Make();
  ShowAndWait(*window);
  const std::int16_t shown = window->ShownLineCount();
  // ANSAGE.TXT cannot be created while a directory has its name, not even by root.
  std::filesystem::remove(PathOf("ANSAGE.TXT"));
  std::filesystem::create_directory(PathOf("ANSAGE.TXT"));
  // Drops what was deferred while the window came up, so that front() below is the call this paint
  // leaves behind.
  deferred.clear();

  QStringList painterWarnings;
  // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture the list
  // and reaches it through this static pointer.
  static QStringList* sink = nullptr;
  sink = &painterWarnings;
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (message.contains(QLatin1String("Paint")))
          sink->push_back(message);
      });
  window->View()->viewport()->repaint();
  // The handler is put back before the checks, as it writes into a list that ends with this test.
  qInstallMessageHandler(previous);

  EXPECT_TRUE(painterWarnings.isEmpty()) << painterWarnings.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(boxes.boxes.empty());
  // The paint has ended with neither a box nor an exit; both come only from the deferred call.
  EXPECT_TRUE(exit.codes.empty());
  ASSERT_FALSE(deferred.empty());
  // The fake exit throws ExitCalled in place of ending the process, so the test can go on and
  // check the box and the code 5.
  EXPECT_THROW(deferred.front()(), ExitCalled);
  ASSERT_FALSE(boxes.boxes.empty());
  EXPECT_EQ(boxes.boxes.back(), ScriptedBoxes::Fatal("Runtime error 5 at 0001:0001."));
  EXPECT_EQ(exit.codes, std::vector<int>{5});

  // Nothing runs any more until the process has ended.
  window->View()->viewport()->repaint();
  EXPECT_EQ(window->ShownLineCount(), shown);
  // Closing is refused as well, since the program has already stopped and only the end of the
  // process is still to come.
  EXPECT_FALSE(window->close());
}

// The colours of the pixels in rows [top, bottom] of image.
bool HasColour(const QImage& image, QRgb colour, int top, int bottom) {
  // The range is cut to the image, so callers can pass image.height() as the bottom although the
  // last row is one less.
  for (int y = std::max(top, 0); y <= std::min(bottom, image.height() - 1); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // The mask leaves out the alpha byte, so only red, green and blue have to match.
      if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
        return true;
    }
  }
  return false;
}

TEST_F(WindowTest, TheWindowShowsGreenAboveRedAtTheScrolledPositions) {
  WriteFile("EREIGNIS.DAT", EventLine(5, 15, "", "Jahrestag", "Gustav"));
  auto window = Make();
  ShowAndWait(*window);
  const QRgb green = qRgb(0, 128, 0);
  const QRgb red = qRgb(192, 0, 0);
  struct Case {
    int scrollUnits;
  };
  for (const Case c : {Case{0}, Case{2}}) {
    SCOPED_TRACE(c.scrollUnits);
    window->View()->ScrollTo(0, c.scrollUnits);
    window->View()->viewport()->repaint();
    const QImage image = window->View()->viewport()->grab().toImage();
    const int shift = 12 * c.scrollUnits;
    // Line 2's cell ends at y 49, the sentence's at 97.
    EXPECT_TRUE(HasColour(image, green, 31 - shift, 49 - shift));
    EXPECT_FALSE(HasColour(image, green, 74 - shift, image.height()));
    EXPECT_TRUE(HasColour(image, red, 79 - shift, 97 - shift));
    EXPECT_FALSE(HasColour(image, red, 0, 78 - shift));
    EXPECT_FALSE(HasColour(image, red, 98 - shift, image.height()));
  }
}

TEST_F(WindowTest, RestoredOrUncoveredTheWindowShowsTheDayItIsNow) {
  // Qt puts a window back on screen from its last picture; the announcement must be rewritten and
  // drawn anew, or a window left open overnight keeps showing yesterday.
  WriteFile("EREIGNIS.DAT", EventLine(5, 16, "", "Jahrestag", "Cora"));
  clock.readings = {Stamp(2024, 5, 15, 23, 58, 3)};
  auto window = Make();
  // The window first shows 15 May at 23:58, so each case below has to bring up another day.
  ShowAndWait(*window);
  QWidget* viewport = window->View()->viewport();
  // What the window system shows, taken without painting.
  const auto onScreen = [&] {
    // Grabbing the window from the screen gives the pixels already there, while grab() on a widget
    // renders it anew and would hide a stale picture.
    const QImage all = window->screen()->grabWindow(window->winId()).toImage();
    return all.copy(QRect(viewport->mapTo(window.get(), QPoint(0, 0)), viewport->size()));
  };
  // What the window system sends for the part another window no longer covers.
  const auto expose = [&] {
    QExposeEvent event(QRegion(QRect(QPoint(0, 0), window->size())));
    QCoreApplication::sendEvent(window->windowHandle(), &event);
    // Runs what the expose has posted, so that a repaint it asks for is done when this returns.
    QApplication::processEvents();
  };
  struct Case {
    const char* name;
    TDateStamp now;
    std::function<void()> act;
    std::string header;
    std::vector<std::string> melodies;  // of exactly one refresh
  };
  const std::vector<Case> cases = {
      {"minimised and restored",
       Stamp(2024, 5, 16, 0, 5, 4),
       [&] {
         window->showMinimized();
         ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMinimized(); }));
         QApplication::processEvents();
         window->showNormal();
         ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isMinimized(); }));
         QApplication::processEvents();
       },
       "Guten Morgen, heute ist Donnerstag, der 16te Mai 2024.\r\nEs ist jetzt 0 Uhr 5.\r\n",
       {"play 0"}},
      {"uncovered",
       Stamp(2024, 5, 17, 9, 1, 5),
       [&] {
         // Exposes within half a second of a paint find the picture fresh.
         steadyClock.Advance(std::chrono::milliseconds(600));
         expose();
       },
       "Guten Morgen, heute ist Freitag, der 17te Mai 2024.\r\nEs ist jetzt 9 Uhr 1.\r\n",
       {"play 7"}},
  };
  // The cases share one window and build on each other: the second starts from the picture of 16
  // May that the first leaves. Cora's event is on the 16th only, so the expected melody changes
  // with the date too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage before = onScreen();
    clock.readings = {c.now};
    // Cleared for each case, so that a second refresh would show up as an extra melody.
    sound.clear();
    c.act();
    EXPECT_EQ(ReadFile("ANSAGE.TXT").substr(0, c.header.size()), c.header);
    EXPECT_EQ(sound, c.melodies);
    const QImage after = onScreen();
    EXPECT_NE(after, before);
    // The picture on screen is the announcement of now, as a paint of the view draws it.
    EXPECT_EQ(after, viewport->grab().toImage().convertToFormat(after.format()));
  }

  // An expose right after a paint (the second of a window manager's burst) repaints nothing, and
  // the melodies are not queued again.
  const std::string shown = ReadFile("ANSAGE.TXT");
  // The date clock moves on a minute but the steady clock, which gives the picture's age, does
  // not. A refresh would therefore write 9 Uhr 2 into the file and be seen.
  clock.readings = {Stamp(2024, 5, 17, 9, 2, 5)};
  sound.clear();
  expose();
  EXPECT_EQ(ReadFile("ANSAGE.TXT"), shown);
  EXPECT_TRUE(sound.empty());
}

// The limit itself counts as old: at 499 ms the picture is kept, at 500 ms it is painted again.
TEST_F(WindowTest, AnExposeRepaintsOnlyOnceThePictureIsHalfASecondOld) {
  WriteFile("EREIGNIS.DAT", EventLine(5, 15, "", "Jahrestag", "Cora"));
  struct Case {
    int sincePaint;  // milliseconds
    bool repaints;
  };
  for (const Case c : {Case{499, false}, Case{500, true}}) {
    SCOPED_TRACE(c.sincePaint);
    // A new window for each case, so that the age is counted from its own first paint and not from
    // one the case before caused.
    auto window = Make();
    ShowAndWait(*window);
    // The picture's age counts from a paint, so the first one has to be over before the clock is
    // moved and the melodies are cleared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->ShownLineCount() > 0; }));
    sound.clear();
    steadyClock.Advance(std::chrono::milliseconds(c.sincePaint));
    QExposeEvent event(QRegion(QRect(QPoint(0, 0), window->size())));
    QCoreApplication::sendEvent(window->windowHandle(), &event);
    QApplication::processEvents();
    // A refresh queues the melody of today's event, so the melody tells whether the expose led to
    // a paint.
    EXPECT_EQ(sound, c.repaints ? std::vector<std::string>{"play 0"} : std::vector<std::string>{});
  }
}

TEST(QtDrawSurfaceTest, DecodesWindows1252OnlyForDrawing) {
  const QFont font = QtDrawSurface::AnnouncementFont();
  auto draw = [&](const std::function<void(QPainter&, QtDrawSurface&)>& paint) {
    QImage image(200, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QtDrawSurface surface(painter, font, Qt::white);
    surface.SetTextColor({0, 0, 0});
    paint(painter, surface);
    // The painter has to let go of the image before it is returned and compared.
    painter.end();
    return image;
  };
  // 80 and 9F are the euro sign and Y with diaeresis in Windows-1252, controls in Latin-1.
  const QImage fromBytes =
      draw([](QPainter&, QtDrawSurface& s) { s.TextOut(8, 30, "M\xE4rz \x80\x9F"); });
  const QImage fromText = draw([&](QPainter& p, QtDrawSurface&) {
    // TextOut takes the bottom of the character cell as its y, drawText the baseline. The baseline
    // lies the font's descent above the bottom, hence the subtraction.
    p.drawText(QPoint(8, 30 - QFontMetrics(font).descent()), QStringLiteral("März €Ÿ"));
  });
  EXPECT_EQ(fromBytes, fromText);
  // Comparing with an empty drawing rules out that the two images above are equal only because
  // neither shows any text.
  EXPECT_NE(fromBytes, draw([](QPainter&, QtDrawSurface&) {}));
}

TEST(QtDrawSurfaceTest, BlanksPaintOverWhatWasThereAndTextSitsOnItsBottom) {
  const QFont font = QtDrawSurface::AnnouncementFont();
  QImage image(1000, 60, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  QtDrawSurface surface(painter, font, Qt::white);
  surface.SetTextColor({0, 128, 0});
  surface.TextOut(1, 25, std::string(119, ' '));
  painter.end();
  // The filled cell ends just above y 25. With a height of 18 it covers rows 7 to 24, which must
  // be white, while rows 5 and 27 must still be black.
  const int cell = QFontMetrics(font).height();
  for (int x : {2, 100, 300}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(image.pixel(x, 24), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(x, 25 - cell), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(x, 24 - cell - 1), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(x, 27), qRgb(0, 0, 0));
  }
}

TEST(QtDrawSurfaceTest, TheFontIsRomanWithACellOf18PixelsAndCharactersAbout8Wide) {
  const QFont font = QtDrawSurface::AnnouncementFont();
  const QFontMetrics metrics(font);
  EXPECT_EQ(font.styleHint(), QFont::Serif);
  EXPECT_LE(metrics.height(), 18);
  EXPECT_GE(metrics.height(), 16);
  EXPECT_NEAR(metrics.averageCharWidth(), 8, 1);
}

}  // namespace
}  // namespace jb::test
