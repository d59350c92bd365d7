// Mutated copies of good test files that found faults: each is converted or
// refused with a message, and neither hangs nor runs into undefined
// behaviour (the sanitizer build stops at the first).
#include "converter/pipeline/converter_state.h"
#include "converter/pipeline/file_pipeline.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <string>

using namespace zentavo::converter;
namespace fs = std::filesystem;

namespace {

struct Decoded {
    bool decoded = false;
    std::string messages;
    int width = 0, height = 0;
};

Decoded decodeFile(const fs::path& path) {
    options = ProcessingOptions{};
    options.use_camera_wb = 1;
    Decoded result;
    ::testing::internal::CaptureStderr();
    {
        FilePipeline file(path.c_str(), CallOptions{});
        result.decoded = file.identify() && file.decode();
        result.width = file.image().width;
        result.height = file.image().height;
    }
    result.messages = ::testing::internal::GetCapturedStderr();
    return result;
}

class BayerQualitySetting : public ::testing::Test {
  protected:
    ~BayerQualitySetting() override { zentavo_BayerQuality = 1; }
};

} // namespace

// A damaged pattern of two blues, one red and one green: interpolated as if
// it were a Bayer pattern, the colours run to the ends of the CIELab range,
// whose distances AHD squares.
TEST_F(BayerQualitySetting, PatternMutantThroughEveryBayerAlgorithm) {
    ZENTAVO_TESTDATA_FILE(sample, "raw/bad/mutant_emubayer_pattern_ahd_overflow.dng");
    zentavo::test::TempDir dir;
    const fs::path file = zentavo::test::copyInto(sample, dir.path());
    for (const int quality : {0, 1, 2, 3}) {
        zentavo_BayerQuality = quality;
        const Decoded result = decodeFile(file);
        EXPECT_TRUE(result.decoded) << "Bayer quality " << quality << ": " << result.messages;
        EXPECT_EQ(result.width, 1024) << quality;
        EXPECT_EQ(result.height, 1024) << quality;
    }
}
