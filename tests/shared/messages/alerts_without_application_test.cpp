// A process without a widget application (a tool, a test) cannot show an
// alert; it must neither abort nor wait.
#include "shared/messages/alerts.h"

#include <gtest/gtest.h>

using namespace zentavo;

TEST(AlertsWithoutApplication, PressTheDefaultButtonAndSaySo) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxYesNo("Delete?", "y"), 1);
    Info2("Title", "%d", 3);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("alert \"Delete?\": no application to show it in"), std::string::npos)
        << log;
    EXPECT_NE(log.find("pressing default button Yes"), std::string::npos) << log;
    EXPECT_NE(log.find("alert \"Title\""), std::string::npos) << log;
}
