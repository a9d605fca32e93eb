// Qt TextToSpeech through a private speech-dispatcher (QtSpeakerTest.sh starts it and gives its
// socket in SPEECHD_ADDRESS), with libao's null driver: no sound card, and no real-time playing.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <vector>

#include "speech/qt/Speaker.h"

namespace jb {
namespace {

using State = Speaker::State;

// Drives a real speaker through its states: Starting until the engine answers, Ready, Speaking
// during a sentence and Ready again, or Unavailable with a German reason. State changes arrive
// through the event loop, so the tests wait with QTest::qWaitFor, which keeps processing events
// until its condition holds or ten seconds pass.
TEST(QtSpeakerTest, StartsThenSpeaksGermanAndIsReadyAgain) {
  ASSERT_FALSE(qEnvironmentVariableIsEmpty("SPEECHD_ADDRESS"));
  std::vector<State> states;
  auto speaker = MakeQtSpeaker();
  // Made without waiting for the server: the engine answers on the event loop.
  EXPECT_EQ(speaker->GetState(), State::Starting);
  speaker->OnStateChanged([&states](State state) { states.push_back(state); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return speaker->GetState() != State::Starting; }, 10000));
  ASSERT_EQ(speaker->GetState(), State::Ready) << speaker->Problem().toStdString();
  // Drops the changes seen during the start: its Ready could end the wait below too early, and
  // front() would not be the first state after Say.
  states.clear();

  speaker->Say(QStringLiteral("Heute hat Anna Geburtstag, den achtzigsten."));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return !states.empty() && states.back() == State::Ready; }, 10000));
  ASSERT_GE(states.size(), 2u);
  EXPECT_EQ(states.front(), State::Speaking);
  EXPECT_EQ(states.back(), State::Ready);
}

TEST(QtSpeakerTest, TheEndNeitherWaitsForTheServerNorLeavesItSpeaking) {
  auto speaker = MakeQtSpeaker();
  ASSERT_TRUE(QTest::qWaitFor([&] { return speaker->GetState() == State::Ready; }, 10000));
  speaker->Say(QStringLiteral("Ein langer Satz, der nicht zu Ende gesprochen wird."));
  speaker->Stop();
  QElapsedTimer timer;
  timer.start();
  speaker.reset();
  EXPECT_LT(timer.elapsed(), 2000);
}

TEST(QtSpeakerTest, NoServerMakesItUnavailableWithAGermanReason) {
  // The environment belongs to the whole process, so the address is kept here and put back at the
  // end for whatever test runs next.
  const QByteArray address = qgetenv("SPEECHD_ADDRESS");
  qputenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/speechd.sock");
  auto speaker = MakeQtSpeaker();
  EXPECT_TRUE(QTest::qWaitFor([&] { return speaker->GetState() != State::Starting; }, 10000));
  EXPECT_EQ(speaker->GetState(), State::Unavailable);
  EXPECT_TRUE(speaker->Problem().startsWith(QStringLiteral("Vorlesen nicht möglich")))
      << speaker->Problem().toStdString();
  speaker->Say(QStringLiteral("nichts"));
  EXPECT_EQ(speaker->GetState(), State::Unavailable);
  qputenv("SPEECHD_ADDRESS", address);
}

}  // namespace
}  // namespace jb

// A main of its own, because Qt's event loop needs the QCoreApplication to exist before a test
// waits on it.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
