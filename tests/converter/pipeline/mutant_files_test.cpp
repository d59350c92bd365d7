// Mutated copies of good test files that found faults: each is converted or
// refused with a message, and neither hangs nor runs into undefined
// behaviour (the sanitizer build stops at the first).
#include "converter/pipeline/converter_state.h"
#include "converter/pipeline/file_pipeline.h"
#include "support/test_support.h"

#include <fstream>
#include <gtest/gtest.h>
#include <libraw/libraw.h>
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

// Where the lossy DNG keeps its opcode list, as LibRaw finds it.
long long opcodeListOffset(const fs::path& file) {
    LibRaw reader;
    if (reader.open_file(file.c_str()) != LIBRAW_SUCCESS)
        return -1;
    return reader.get_internal_data_pointer()->unpacker_data.meta_offset;
}

// A copy of `source` whose opcode list claims `count` entries.
fs::path withOpcodeCount(const fs::path& source, long long offset, uint32_t count,
                         const fs::path& copy) {
    std::string bytes = zentavo::test::readWholeFile(source);
    for (int i = 0; i < 4; ++i)
        bytes[size_t(offset) + i] = char(count >> (24 - 8 * i));
    std::ofstream(copy, std::ios::binary) << bytes;
    return copy;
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

// The 6D's opcode list offset damaged: LibRaw would read a count of about a
// billion entries and walk them for ever. Each entry takes 16 bytes, so the
// rest of the file bounds the count.
TEST(OpcodeListMutant, RefusedBeforeUnpacking) {
    ZENTAVO_TESTDATA_FILE(mutant, "raw/bad/mutant_canon_eos_6d_opcode_count_hang.dng");
    zentavo::test::TempDir dir;
    const fs::path file = zentavo::test::copyInto(mutant, dir.path());
    const Decoded result = decodeFile(file);
    EXPECT_FALSE(result.decoded);
    EXPECT_EQ(result.messages,
              file.string() + ": corrupt DNG opcode list (1065092207 entries in 280865 bytes)\n");
}

TEST(OpcodeListMutant, CountsUpToWhatTheFileHoldsAreLeftToLibRaw) {
    ZENTAVO_TESTDATA_FILE(sound, "raw/canon_eos_6d_lossy_linear.dng");
    zentavo::test::TempDir dir;
    const fs::path original = zentavo::test::copyInto(sound, dir.path());
    const long long offset = opcodeListOffset(original);
    ASSERT_GT(offset, 0);
    const long long fits = (long long)(fs::file_size(original) - offset - 4) / 16;

    const Decoded plain = decodeFile(original);
    EXPECT_TRUE(plain.decoded) << plain.messages;
    const Decoded full =
        decodeFile(withOpcodeCount(original, offset, uint32_t(fits), dir / "a.dng"));
    EXPECT_TRUE(full.decoded) << full.messages;
    const Decoded over =
        decodeFile(withOpcodeCount(original, offset, uint32_t(fits + 1), dir / "b.dng"));
    EXPECT_FALSE(over.decoded);
    EXPECT_NE(over.messages.find("corrupt DNG opcode list"), std::string::npos) << over.messages;
}
