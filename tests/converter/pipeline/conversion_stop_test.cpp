// Stopping a conversion: cancelled at any point of the pipeline (LibRaw's
// stages or ours), or stopped by the watchdog when it has made no progress
// for too long, the file fails with a message and writes nothing; and a
// cancel holds for later files until conversions are resumed.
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

namespace {

// What the progress hook does at one mark.
enum class AtMark { Nothing, Cancel, Stall };
std::atomic<int> hookMark{-1};
std::atomic<AtMark> hookAction{AtMark::Nothing};

void progressHook(int percent, int) {
    if (percent != hookMark.load())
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
        // Large enough for AHD's 75 % mark (a tile top past half the height).
        zentavo::mkraw::DngOptions dng;
        dng.previewSize = 160;
        zentavo::mkraw::writeDng(file_, zentavo::mkraw::makeChart(1200, 1040), dng);
    }
    ~ConversionStop() override {
        setProgressHook(nullptr);
        resumeConversions();
        setStallLimit(savedLimit_);
        hookMark = -1;
        hookAction = AtMark::Nothing;
    }

    // Converts to a TIFF with AHD-mod; true on success.
    bool convert(const char* optionText = "zentavo -6 -T ") {
        std::vector<char> text(optionText, optionText + std::strlen(optionText) + 1);
        ::testing::internal::CaptureStderr();
        const bool ok = zentavoConverter(text.data(), file_.c_str(), folder_.c_str(), 0, 0, 0, 3);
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
    int mark; // cancelled from the progress hook at this mark
};

// 25: found by LibRaw's colour scaling; 50: by its pre-interpolation; 75:
// from the demosaic's own worker thread, found after the demosaic; 100: in
// the stages after it.
const CancelCase kCancelCases[] = {
    {"InLibRawsScaling", 25},
    {"InLibRawsPreInterpolation", 50},
    {"DuringTheDemosaic", 75},
    {"AfterTheDemosaic", 100},
};

class CancelledAt : public ConversionStop, public ::testing::WithParamInterface<CancelCase> {};

} // namespace

TEST_P(CancelledAt, FailsWithAMessageAndWritesNothing) {
    hookMark = GetParam().mark;
    hookAction = AtMark::Cancel;
    EXPECT_FALSE(convert());
    EXPECT_EQ(messages_, file_.string() + ": conversion cancelled\n");
    EXPECT_TRUE(nothingWritten());

    resumeConversions();
    hookAction = AtMark::Nothing;
    EXPECT_TRUE(convert()) << messages_;
    EXPECT_TRUE(fs::exists(out_ / "chart.tiff"));
}

INSTANTIATE_TEST_SUITE_P(Pipeline, CancelledAt, ::testing::ValuesIn(kCancelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The host is quitting, or the user pressed Ctrl-C: nothing more is converted,
// not even a thumbnail, until conversions are resumed.
TEST_F(ConversionStop, CancelHoldsForLaterFiles) {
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
