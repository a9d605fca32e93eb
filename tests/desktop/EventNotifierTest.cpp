// Which announced events become notifications and what their bodies say, without a bus.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/EventNotifier.h"
#include "tests/fakes/FakePlatform.h"

namespace jb {
namespace {

using test::Stamp;

// Stands in for the desktop's notifications and keeps the bodies in the order they were raised, so
// that a test can compare both their number and their sequence.
class RecordingNotifier : public Notifier {
 public:
  void Show(const std::string& body) override { shown.push_back(body); }
  std::vector<std::string> shown;
};

class EventNotifierTest : public ::testing::Test {
 protected:
  // The distance d counts days from now to the event: 0 is today, 1 tomorrow, -1 yesterday. It is
  // passed beside the line and the sentence, so a test must keep the three in step itself.
  void Announce(const std::string& line, int d, const TDateStamp& now,
                const std::string& sentence) {
    events.AnnouncedEvent(line, static_cast<std::int16_t>(d), now, sentence);
  }

  // Must be declared before events, which is constructed with it; members are built in this order
  // and destroyed in reverse.
  RecordingNotifier notifier;
  EventNotifier events{notifier};
};

const TDateStamp kMay15 = Stamp(2024, 5, 15, 10, 30);
// Month, day and year lead the line. The 80sten in the sentences fits 2024 less 1944.
const std::string kOma = "05 15 1944 Geburtstag                       Oma";
const std::string kOpa = "05 15 1940 Geburtstag                       Opa";

TEST_F(EventNotifierTest, OnlyTheEventsOfTodayAreRaised) {
  Announce(kOma, 0, kMay15, "Oma hat heute 80sten Geburtstag.");
  Announce("05 16 ...", 1, kMay15, "Anna hat morgen Geburtstag.");
  Announce("05 14 ...", -1, kMay15, "Ben hatte gestern Geburtstag.");
  Announce("05 20 ...", 5, kMay15, "Cem hat in  5 Tagen Geburtstag.");
  EXPECT_EQ(notifier.shown, (std::vector<std::string>{"Oma hat heute 80sten Geburtstag."}));
}

TEST_F(EventNotifierTest, EachEventOncePerDayAndRun) {
  // Every paint refreshes: the same events come again and again on the same day, at other times.
  for (int hour : {10, 14, 23}) {
    // The hour changes and the date does not, so an event remembered by its full time stamp would
    // be raised three times.
    const TDateStamp now = Stamp(2024, 5, 15, hour, 0);
    Announce(kOma, 0, now, "Oma hat heute 80sten Geburtstag.");
    Announce(kOpa, 0, now, "Opa hat heute 84sten Geburtstag.");
  }
  EXPECT_EQ(notifier.shown, (std::vector<std::string>{"Oma hat heute 80sten Geburtstag.",
                                                      "Opa hat heute 84sten Geburtstag."}));
}

TEST_F(EventNotifierTest, AnEventOfTodayOnAnotherDayIsNew) {
  // A line of the same day every year (a window left open for a year), and a changed line.
  Announce(kOma, 0, kMay15, "Oma hat heute 80sten Geburtstag.");
  // Same line, new date: raised again.
  Announce(kOma, 0, Stamp(2025, 5, 15), "Oma hat heute 81sten Geburtstag.");
  // Same date and same sentence as the call before, but another line: the event is told by its
  // line, not by its sentence. That makes three in all.
  Announce(kOma + "x", 0, Stamp(2025, 5, 15), "Oma hat heute 81sten Geburtstag.");
  EXPECT_EQ(notifier.shown.size(), 3u);
}

TEST_F(EventNotifierTest, TheFirstRefreshAfterMidnightRaisesTheEventsOfTheNewDay) {
  const std::string kAnna = "05 16 1990 Geburtstag                       Anna";
  Announce(kOma, 0, kMay15, "Oma hat heute 80sten Geburtstag.");
  // Announced a day early, Anna's event is not raised, and it must not be remembered as shown
  // either, or the call with distance 0 after midnight would stay silent.
  Announce(kAnna, 1, kMay15, "Anna hat morgen 34sten Geburtstag.");
  const TDateStamp kMay16 = Stamp(2024, 5, 16, 0, 1);
  Announce(kOma, -1, kMay16, "Oma hatte gestern 80sten Geburtstag.");
  Announce(kAnna, 0, kMay16, "Anna hat heute 34sten Geburtstag.");
  Announce(kAnna, 0, Stamp(2024, 5, 16, 0, 2), "Anna hat heute 34sten Geburtstag.");
  EXPECT_EQ(notifier.shown, (std::vector<std::string>{"Oma hat heute 80sten Geburtstag.",
                                                      "Anna hat heute 34sten Geburtstag."}));
}

TEST(NotificationBody, IsTheSentenceInUtf8WithNoControlCharacterLeft) {
  struct Case {
    const char* name;
    std::string sentence;  // Windows-1252
    std::string body;      // UTF-8
  };
  // The literals are split behind hex escapes because an escape takes in every hex digit that
  // follows: the e after \xDF would become part of it. The control character case gives its
  // length, 7, since the text would otherwise end at its zero byte.
  const std::vector<Case> cases = {
      {"plain", "Oma hat heute Geburtstag.", "Oma hat heute Geburtstag."},
      {"umlauts and sharp s",
       "J\xFCrgen und Gro\xDF"
       "e M\xE4"
       "dchen \xC4\xD6\xDC",
       "J\xC3\xBCrgen und Gro\xC3\x9F"
       "e M\xC3\xA4"
       "dchen \xC3\x84\xC3\x96\xC3\x9C"},
      {"the euro sign and quotes of the code page",
       "\x80 \x84"
       "Fest\x93",
       "\xE2\x82\xAC \xE2\x80\x9E"
       "Fest\xE2\x80\x9C"},
      {"control characters",
       std::string("A\tB\x1B"
                   "C\0D",
                   7),
       "A\xEF\xBF\xBD"
       "B\xEF\xBF\xBD"
       "C\xEF\xBF\xBD"
       "D"},
      {"DEL and the undefined bytes", "\x7F\x81\x8D\x8F\x90\x9D",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"markup is left to the sender", "Oma & Opa <3", "Oma & Opa <3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Ampersand and angle bracket come through unchanged here; EscapeBodyMarkup is the separate
    // step for them.
    EXPECT_EQ(NotificationBody(c.sentence), c.body);
  }
}

TEST(EscapeBodyMarkup, WritesAmpersandAndAngleBracketsAsEntities) {
  EXPECT_EQ(EscapeBodyMarkup("Oma & Opa haben heute Hochzeitstag."),
            "Oma &amp; Opa haben heute Hochzeitstag.");
  // The input is plain text, so an entity already in it is escaped again and shows as typed. The
  // ampersands of newly written entities must not be: < gives &lt; and not &amp;lt;.
  EXPECT_EQ(EscapeBodyMarkup("<b>Ben</b> & &amp;"), "&lt;b&gt;Ben&lt;/b&gt; &amp; &amp;amp;");
  EXPECT_EQ(EscapeBodyMarkup("M\xC3\xA4rz \"quoted\" 'x'"), "M\xC3\xA4rz \"quoted\" 'x'");
}

}  // namespace
}  // namespace jb
