/*
 * ExecDialog gets a function that makes a dialog, runs the dialog modally and hands back its end
 * code. The failure tests let that function return null or throw, and then answer the resulting
 * question box with Yes or No. Yes leads to nullopt, No to the exit object, which throws here so
 * that the test process lives on. The last test takes the path without failure, where neither box
 * nor beep may appear.
 */
#include "widgets/ExecDialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <ostream>

#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/ModalScript.h"
#include "widgets/ResourceDialog.h"

namespace jb {
namespace {

using test::ExitCalled;
using test::ModalScript;
using test::ScriptedBoxes;
using test::ThrowingExit;

struct FailedCreation {
  const char* name;
  std::function<std::unique_ptr<QDialog>()> make;
};
void PrintTo(const FailedCreation& c, std::ostream* os) {
  *os << c.name;
}

class ExecDialogFailure : public ::testing::TestWithParam<FailedCreation> {};

TEST_P(ExecDialogFailure, AnswerYesAbandonsTheCommand) {
  ScriptedBoxes boxes;
  ThrowingExit exit;
  boxes.answers = {BoxAnswer::Yes};
  EXPECT_EQ(ExecDialog(GetParam().make, boxes, exit), std::nullopt);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0], (ScriptedBoxes::Box{BoxOwner::Focus, "Error code = -1. Continue?",
                                                "Application Error", BoxButtons::YesNo}));
  EXPECT_THAT(boxes.beeps, ::testing::ElementsAre(BeepKind::Exclamation));
  EXPECT_TRUE(exit.codes.empty());
}

TEST_P(ExecDialogFailure, AnswerNoEndsTheProgramWithTheErrorCode) {
  ScriptedBoxes boxes;
  ThrowingExit exit;
  boxes.answers = {BoxAnswer::No};
  // ThrowingExit reports the exit as an ExitCalled exception, so ADD_FAILURE is reached only if
  // ExecDialog comes back to its caller after No.
  try {
    ExecDialog(GetParam().make, boxes, exit);
    ADD_FAILURE() << "ExecDialog returned after No";
  } catch (const ExitCalled& called) {
    EXPECT_EQ(called.code, kErrorDialogNotCreated);
  }
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Error code = -1. Continue?");
}

// An empty pointer and std::bad_alloc must look the same to the user, so both run through both
// answers.
INSTANTIATE_TEST_SUITE_P(
    Failures, ExecDialogFailure,
    ::testing::Values(FailedCreation{"NoDialog", [] { return std::unique_ptr<QDialog>(); }},
                      FailedCreation{"OutOfMemory",
                                     []() -> std::unique_ptr<QDialog> { throw std::bad_alloc(); }}),
    [](const ::testing::TestParamInfo<FailedCreation>& param) { return param.param.name; });

TEST(ExecDialog, RunsModallyReturnsTheEndCodeAndDisposesTheDialog) {
  ScriptedBoxes boxes;
  ThrowingExit exit;
  QPointer<QDialog> made;
  const ModalScript<QDialog> answer({[](QDialog* dialog) { dialog->done(505); }});
  const std::optional<int> code = ExecDialog(
      [&made] {
        auto dialog = std::make_unique<ResourceDialog>(nullptr);
        // The QPointer turns null by itself when the dialog is destroyed, so it can show after the
        // call that ExecDialog kept no dialog alive.
        made = dialog.get();
        return dialog;
      },
      boxes, exit);
  EXPECT_EQ(code, 505);
  EXPECT_TRUE(made.isNull());
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(boxes.beeps.empty());
}

}  // namespace
}  // namespace jb
