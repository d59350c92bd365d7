/*
 * Checks the queue of prepared answers that stands in for a user at dialogs and alerts. loadScript
 * or setScript fills the queue, and takeAnswer removes the front entry when its kind matches and
 * gives nothing otherwise. parseAnswerSteps then splits an answer's text into verbs and arguments.
 * The queue is shared by the process, so each test that takes answers first sets its own.
 */
#include "os/scripted_user.h"
#include "support/test_support.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace zentavo::os;

TEST(ScriptedUser, AnswersAreTakenInOrderByKind) {
    zentavo::test::TempDir dir;
    std::ofstream(dir / "script.txt") << "# opening two raw files\n"
                                         "alert Yes\n"
                                         "\n"
                                         "  dialog Dialog_Zentavo set 1010 2; click 1  \n"
                                         "camera-raw multi 1 0 1\n"
                                         "camera-raw\n";
    std::string error;
    ASSERT_TRUE(loadScript((dir / "script.txt").string(), error)) << error;
    // Six lines make four answers: the comment and the blank line are skipped.
    EXPECT_EQ(pendingAnswers().size(), 4u);
    EXPECT_EQ(takeAnswer("alert"), "Yes");
    EXPECT_FALSE(takeAnswer("dialog Dialog_Settings"));
    EXPECT_FALSE(takeAnswer("dialog Dialog_Zen")); // a kind is matched word by word
    EXPECT_EQ(takeAnswer("dialog Dialog_Zentavo"), "set 1010 2; click 1");
    EXPECT_EQ(takeAnswer("camera-raw"), "multi 1 0 1");
    // A line with only the kind is an answer with empty text, which differs from the missing
    // answer on the next call.
    EXPECT_EQ(takeAnswer("camera-raw"), "");
    EXPECT_FALSE(takeAnswer("camera-raw"));
}

TEST(ScriptedUser, AnAnswerForAnotherKindStaysForItsOwner) {
    setScript({"dialog Dialog_Zentavo click 2", "alert No"});
    testing::internal::CaptureStderr();
    // An alert answer is waiting, but a dialog answer stands before it. Nothing is skipped, so
    // both are still there for the calls below.
    EXPECT_FALSE(takeAnswer("alert"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("next answer is \"dialog Dialog_Zentavo click 2\""), std::string::npos);
    EXPECT_EQ(takeAnswer("dialog Dialog_Zentavo"), "click 2");
    EXPECT_EQ(takeAnswer("alert"), "No");
}

TEST(ScriptedUser, AMissingScriptIsAnError) {
    std::string error;
    EXPECT_FALSE(loadScript("/nonexistent/script.txt", error));
    EXPECT_NE(error.find("/nonexistent/script.txt"), std::string::npos);
}

TEST(ScriptedUser, TheDefaultButtonIsReported) {
    testing::internal::CaptureStderr();
    reportDefaultAnswer("alert \"Zentavo\"", "OK");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "scripted user: no answer for alert \"Zentavo\": pressing default button OK\n");
}

TEST(ScriptedUser, StepsSplitAtSemicolonsAndBlanksKeepingQuotedText) {
    // The semicolon and blanks inside the quotes do not split, so "My Camera; 2" stays one
    // argument. The empty parts after "click 1" add no steps, which leaves three.
    const auto steps = parseAnswerSteps("set 1010 2; set 1020 \"My Camera; 2\";click 1;;");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].verb, "set");
    EXPECT_EQ(steps[0].arguments, (std::vector<std::string>{"1010", "2"}));
    EXPECT_EQ(steps[1].arguments, (std::vector<std::string>{"1020", "My Camera; 2"}));
    EXPECT_EQ(steps[2].verb, "click");
    EXPECT_EQ(steps[2].arguments, (std::vector<std::string>{"1"}));
    EXPECT_TRUE(parseAnswerSteps("  ").empty());
    // Quotes around nothing still make an argument, so a field can be set to empty text.
    EXPECT_EQ(parseAnswerSteps("set 5 \"\"")[0].arguments.at(1), "");
}

} // namespace
