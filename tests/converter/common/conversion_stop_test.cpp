// The watchdog of a conversion: quiet while progress comes, stopping the
// conversion once it has gone without for the stall limit, or once it is
// cancelled.
#include "converter/common/conversion_stop.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace zentavo::converter;
using namespace std::chrono_literals;

namespace {

class Watchdog : public ::testing::Test {
  protected:
    Watchdog() : savedLimit_(stallLimit()) {}
    ~Watchdog() override {
        setStallLimit(savedLimit_);
        resumeConversions();
    }

    // Whether the watchdog calls its stop within a few seconds.
    bool stopsSoon() const {
        for (int i = 0; i < 500 && stops == 0; ++i)
            std::this_thread::sleep_for(10ms);
        return stops > 0;
    }

    std::atomic<int> stops{0};
    const std::chrono::milliseconds savedLimit_;
};

} // namespace

TEST_F(Watchdog, QuietWhileProgressComesThenStops) {
    setStallLimit(300ms);
    ConversionWatchdog watchdog([this] { ++stops; });
    for (int i = 0; i < 120; ++i) {
        noteProgress();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(stopReason(), StopReason::None);
    EXPECT_TRUE(stopsSoon());
    EXPECT_EQ(stopReason(), StopReason::Stalled);
}

TEST_F(Watchdog, CancelStopsAtOnceAndHoldsUntilResumed) {
    ConversionWatchdog watchdog([this] { ++stops; });
    cancelConversions();
    EXPECT_TRUE(stopsSoon());
    EXPECT_EQ(stopReason(), StopReason::Cancelled);
    EXPECT_TRUE(conversionsCancelled());
    resumeConversions();
    EXPECT_EQ(stopReason(), StopReason::None);
}
