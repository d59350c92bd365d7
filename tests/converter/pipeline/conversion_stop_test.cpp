// Stopping a conversion: cancelled at any point of the pipeline (in LibRaw's
// stages, in each demosaic, in the stages after it), or stopped by the
// watchdog when it has made no progress for too long, the file fails with a
// message and writes nothing; and a cancel holds for later files until
// conversions are resumed.
#include "converter/common/conversion_stop.h"
#include "converter/common/progress.h"
#include "converter/pipeline/converter.h"
#include "converter/pipeline/converter_state.h"
#include "mkraw/mkraw.h"
#include "support/test_support.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace zentavo::converter;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zentavo::mkraw::Pattern;

namespace {

// What the progress hook does at one mark; the marks it saw.
enum class AtMark { Nothing, Cancel, Stall };
std::atomic<int> hookMark{-1};
std::atomic<AtMark> hookAction{AtMark::Nothing};
std::atomic<bool> markSeen[101];

void progressHook(int percent, int) {
    markSeen[percent] = true;
    if (percent != hookMark)
        return;
    if (hookAction == AtMark::Cancel)
        cancelConversions();
    else if (hookAction == AtMark::Stall)
        std::this_thread::sleep_for(1s); // a host callout that does not return
}

class ConversionStop : public ::testing::Test {
  protected:
    ConversionStop() : savedLimit_(stallLimit()) {
        options = ProcessingOptions{};
        setProgressHook(progressHook);
        for (auto& seen : markSeen)
            seen = false;
    }
    ~ConversionStop() override {
        setProgressHook(nullptr);
        resumeConversions();
        setStallLimit(savedLimit_);
        hookMark = -1;
        hookAction = AtMark::Nothing;
    }

    // A chart large enough for every demosaic's marks (AHD's 75 % needs a
    // tile top past half the height).
    void writeChart(Pattern pattern = Pattern::Rggb) {
        zentavo::mkraw::DngOptions dng;
        dng.pattern = pattern;
        dng.previewSize = 160;
        zentavo::mkraw::writeDng(file_, zentavo::mkraw::makeChart(1200, 1040), dng);
    }

    // Converts to a TIFF; true on success.
    bool convert(const char* optionText = "zentavo -6 -T ", int bayerQuality = 3) {
        std::vector<char> text(optionText, optionText + std::strlen(optionText) + 1);
        ::testing::internal::CaptureStderr();
        const bool ok =
            zentavoConverter(text.data(), file_.c_str(), folder_.c_str(), 0, 0, 0, bayerQuality);
        messages_ = ::testing::internal::GetCapturedStderr();
        return ok;
    }
    bool nothingWritten() const { return fs::is_empty(out_.path()); }

    zentavo::test::TempDir raw_, out_;
    const fs::path file_ = raw_ / "chart.dng";
    const std::string folder_ = out_.path().string() + "/";
    std::string messages_;
    const std::chrono::milliseconds savedLimit_;
};

struct CancelCase {
    const char* name;
    Pattern pattern;
    int bayerQuality;
    int mark; // cancelled from the progress hook at this mark
};

// 25: found by LibRaw's colour scaling; 50: by its pre-interpolation; 62 and
// 75: from inside each demosaic, on its worker thread; 100: in the stages
// after the demosaic.
const CancelCase kCancelCases[] = {
    {"InLibRawsScaling", Pattern::Rggb, 3, 25}, {"InLibRawsPreInterpolation", Pattern::Rggb, 3, 50},
    {"InAmaze", Pattern::Rggb, 0, 62},          {"InAfd", Pattern::Rggb, 1, 75},
    {"InLmmse", Pattern::Rggb, 2, 75},          {"InAhdMod", Pattern::Rggb, 3, 75},
    {"InXtrans", Pattern::XTrans, 3, 75},       {"AfterTheDemosaic", Pattern::Rggb, 3, 100},
};

class CancelledAt : public ConversionStop, public ::testing::WithParamInterface<CancelCase> {};

} // namespace

TEST_P(CancelledAt, FailsWithAMessageAndWritesNothing) {
    const CancelCase& c = GetParam();
    writeChart(c.pattern);
    hookMark = c.mark;
    hookAction = AtMark::Cancel;
    EXPECT_FALSE(convert("zentavo -6 -T ", c.bayerQuality));
    EXPECT_EQ(messages_, file_.string() + ": conversion cancelled\n");
    EXPECT_TRUE(nothingWritten());

    resumeConversions();
    hookAction = AtMark::Nothing;
    EXPECT_TRUE(convert("zentavo -6 -T ", c.bayerQuality)) << messages_;
    EXPECT_TRUE(fs::exists(out_ / "chart.tiff"));
}

INSTANTIATE_TEST_SUITE_P(Pipeline, CancelledAt, ::testing::ValuesIn(kCancelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every worker leaves before its next tile: AMaZE, cancelled at its
// first mark, never reaches the other two.
TEST_F(ConversionStop, DemosaicEndsAtTheNextTile) {
    writeChart();
    hookMark = 62;
    hookAction = AtMark::Cancel;
    EXPECT_FALSE(convert("zentavo -6 -T ", 0));
    EXPECT_TRUE(markSeen[62]);
    EXPECT_FALSE(markSeen[75]);
    EXPECT_FALSE(markSeen[88]);
}

// The host is quitting, or the user pressed Ctrl-C: nothing more is converted,
// not even a thumbnail, until conversions are resumed.
TEST_F(ConversionStop, CancelHoldsForLaterFiles) {
    writeChart();
    cancelConversions();
    EXPECT_FALSE(convert());
    EXPECT_FALSE(convert("zentavo -e "));
    EXPECT_EQ(messages_, file_.string() + ": conversion cancelled\n");
    EXPECT_TRUE(nothingWritten());
    resumeConversions();
    EXPECT_TRUE(convert("zentavo -e ")) << messages_;
    EXPECT_TRUE(fs::exists(out_ / "chart.thumb.jpg"));
}

TEST_F(ConversionStop, WatchdogStopsAConversionWithoutProgress) {
    writeChart();
    setStallLimit(100ms);
    hookMark = 25;
    hookAction = AtMark::Stall;
    EXPECT_FALSE(convert());
    EXPECT_EQ(messages_, file_.string() + ": no progress for 0.1 seconds, conversion stopped\n");
    EXPECT_TRUE(nothingWritten());

    // The stop belongs to that conversion alone.
    setStallLimit(savedLimit_);
    hookAction = AtMark::Nothing;
    EXPECT_TRUE(convert()) << messages_;
    EXPECT_TRUE(fs::exists(out_ / "chart.tiff"));
}
