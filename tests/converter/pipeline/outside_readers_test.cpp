// What other programs read from our files of the real test files: exiftool,
// exiv2, tiffinfo and LibRaw's raw-identify see the shot's data as they see it
// in the raw file, and an embedded JPEG of a turned file opens upright.
#include "converter/pipeline/converter.h"
#include "converter/pipeline/converter_state.h"
#include "mkraw/mkraw.h"
#include "support/test_support.h"
#include "../output/writer_fixture.h"

#include <gtest/gtest.h>
#include <libraw/libraw.h>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace zentavo::converter;
namespace fs = std::filesystem;

namespace {

using zentavo::converter::test::CommandResult;
using zentavo::converter::test::quoted;

CommandResult run(const std::string& command) {
    return zentavo::converter::test::runCommand(command);
}

bool have(const char* program) {
    return zentavo::converter::test::haveProgram(program);
}

bool convert(const std::string& optionText, const fs::path& raw, const fs::path& folder, bool dng,
             std::string* messages) {
    std::vector<char> text(optionText.begin(), optionText.end());
    text.push_back('\0');
    const std::string out = folder.string() + "/";
    ::testing::internal::CaptureStderr();
    const bool ok = zentavoConverter(text.data(), raw.c_str(), out.c_str(), 0, dng, 0, 1) != 0;
    *messages = ::testing::internal::GetCapturedStderr();
    return ok;
}

// The lines of `text` that begin with one of `prefixes`.
std::string linesStartingWith(const std::string& text, std::initializer_list<const char*> prefixes) {
    std::istringstream lines(text);
    std::string line, kept;
    while (std::getline(lines, line))
        for (const char* prefix : prefixes)
            if (line.rfind(prefix, 0) == 0)
                kept += line + "\n";
    return kept;
}

const char* const kDecodable[] = {
    "canon_eos_6d_lossy_linear.dng",         "canon_eos_d30.crw",
    "kodak_c330_yrgb_headerless.raw",        "synthetic_emubayer_rggb_1024.dng",
    "synthetic_lossy_dng_256x168.dng",       "synthetic_oiio_bad_exif_type_32x32.dng",
    "synthetic_oiio_bayer_bggr_256x172.dng", "synthetic_oiio_valid_32x32.dng",
};

class OutsideReaders : public ::testing::TestWithParam<const char*> {};

// The shot as LibRaw reads it from a file, and as exiftool reads it from ours:
// exposure time, f-number, ISO and focal length, 0 where not given.
std::vector<double> libRawShot(const fs::path& file) {
    LibRaw libraw;
    if (libraw.open_file(file.c_str()) != LIBRAW_SUCCESS)
        return {};
    const auto& other = libraw.imgdata.other;
    return {other.shutter, other.aperture, other.iso_speed, other.focal_len};
}

std::vector<double> exiftoolShot(const fs::path& file) {
    std::istringstream lines(
        run("exiftool -n -s3 -f -ExposureTime -FNumber -ISO -FocalLength " + quoted(file)).output);
    std::vector<double> values;
    std::string line;
    while (std::getline(lines, line))
        values.push_back(line == "-" ? 0 : std::atof(line.c_str()));
    return values;
}

} // namespace

TEST_P(OutsideReaders, DngAndTiffShowTheShotAsTheRawFileHasIt) {
    if (!have("exiftool") || !have("exiv2") || !have("tiffinfo") || !have("raw-identify"))
        GTEST_SKIP() << "exiftool, exiv2, tiffinfo or raw-identify missing (Debian packages "
                        "libimage-exiftool-perl, exiv2, libtiff-tools, libraw-bin)";
    ZENTAVO_TESTDATA_FILE(sample, fs::path("raw") / GetParam());
    zentavo::test::TempDir raw, out;
    const fs::path copy = zentavo::test::copyInto(sample, raw.path());
    const std::string stem = copy.stem().string();
    options = ProcessingOptions{};
    std::string messages;
    ASSERT_TRUE(convert("zentavo -w -o 1 -6 -T ", copy, out.path(), true, &messages)) << messages;
    ASSERT_TRUE(convert("zentavo -w -o 1 -6 -T ", copy, out.path(), false, &messages)) << messages;
    const fs::path dng = out / (stem + ".dng"), tiff = out / (stem + ".tiff");

    // LibRaw's own reader: capture time, ISO, shutter and aperture as in the
    // raw file. A file without a capture time has the DNG's creation time.
    const auto identified = [](const fs::path& file) {
        return linesStartingWith(run("raw-identify -v " + quoted(file)).output,
                                 {"Timestamp:", "ISO speed:", "Shutter:", "Aperture:"});
    };
    std::string fromRaw = identified(copy), fromDng = identified(dng);
    if (fromRaw.find("1970") != std::string::npos) {
        fromRaw = fromRaw.substr(fromRaw.find('\n') + 1);
        fromDng = fromDng.substr(fromDng.find('\n') + 1);
    }
    EXPECT_EQ(fromDng, fromRaw);

    // exiftool sees in both files the values LibRaw read from the raw file.
    const std::vector<double> shot = libRawShot(copy);
    ASSERT_EQ(shot.size(), 4u);
    for (const fs::path& file : {dng, tiff}) {
        SCOPED_TRACE(file.filename());
        const std::vector<double> seen = exiftoolShot(file);
        ASSERT_EQ(seen.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(seen[i], shot[i], 1e-4 * shot[i] + 1e-6) << "value " << i;
    }
    // exiftool reads no headerless raw file; its complaints are not the time.
    const std::string captured =
        run("(exiftool -s3 -f -DateTimeOriginal " + quoted(copy) + " 2>/dev/null)").output;
    if (captured != "-\n" && !captured.empty()) {
        EXPECT_EQ(run("exiftool -s3 -f -DateTimeOriginal " + quoted(dng)).output, captured);
        EXPECT_EQ(run("exiftool -s3 -f -DateTimeOriginal " + quoted(tiff)).output, captured);
    }

    EXPECT_EQ(run("exiftool -s3 -validate -warning -error -a " + quoted(dng)).output, "OK\n");
    EXPECT_EQ(run("exiftool -s3 -validate -warning -error -a " + quoted(tiff)).output, "OK\n");
    for (const fs::path& file : {dng, tiff}) {
        const CommandResult info = run("tiffinfo " + quoted(file));
        EXPECT_EQ(info.status, 0) << info.output;
        EXPECT_EQ(info.output.find("Warning"), std::string::npos) << info.output;
        const CommandResult exiv2 = run("exiv2 -q -pa " + quoted(file));
        EXPECT_EQ(exiv2.output.find("Warning"), std::string::npos) << exiv2.output;
        EXPECT_EQ(exiv2.output.find("Error"), std::string::npos) << exiv2.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Raw, OutsideReaders, ::testing::ValuesIn(kDecodable));

// The embedded JPEG opens upright wherever the raw file is turned (by its
// own orientation or by -t), and is the camera's bytes where it is not.
TEST(EmbeddedJpeg, TurnedFilesGiveAnUprightThumbnail) {
    if (!have("exiftool") || !have("exiv2"))
        GTEST_SKIP() << "exiftool or exiv2 missing (Debian packages libimage-exiftool-perl, exiv2)";
    zentavo::test::TempDir raw, out;
    zentavo::mkraw::DngOptions turned;
    turned.orientation = 8;
    turned.previewSize = 128;
    zentavo::mkraw::writeDng(raw / "turned.dng", zentavo::mkraw::makeChart(96, 64), turned);
    struct Case {
        const char* file; // a test file, or our turned fixture
        const char* options;
        const char* orientation; // exiftool's name; "-" for none
    };
    const Case cases[] = {
        {"raw/canon_eos_d30.crw", "", "-"},
        {"raw/canon_eos_d30.crw", "-t 90 ", "Rotate 90 CW"},
        {"raw/canon_eos_6d_lossy_linear.dng", "-t 270 ", "Rotate 270 CW"},
        {"raw/bad/truncated_pentax_k3ii_lens_gps.pef", "-t 180 ", "Rotate 180"},
        {"turned.dng", "", "Rotate 270 CW"},
        {"turned.dng", "-t 0 ", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " " << c.options);
        fs::path copy = raw / "turned.dng";
        if (copy.filename() != c.file) {
            const fs::path sample = zentavo::test::testdataRoot() / c.file;
            if (!fs::exists(sample)) {
                ASSERT_FALSE(zentavo::test::testdataRequired()) << sample << " missing";
                continue;
            }
            copy = zentavo::test::copyInto(sample, raw.path());
        }
        std::string messages;
        ASSERT_TRUE(convert(std::string("zentavo ") + c.options + "-e ", copy, out.path(), false,
                            &messages))
            << messages;
        const fs::path thumb = out / (copy.stem().string() + ".thumb.jpg");
        EXPECT_EQ(run("exiftool -s3 -f -Orientation " + quoted(thumb)).output,
                  std::string(c.orientation) + "\n");

        LibRaw libraw;
        ASSERT_EQ(libraw.open_file(copy.c_str()), LIBRAW_SUCCESS);
        ASSERT_EQ(libraw.unpack_thumb(), LIBRAW_SUCCESS);
        const std::string stored(libraw.imgdata.thumbnail.thumb, libraw.imgdata.thumbnail.tlength);
        const std::string written = zentavo::test::readWholeFile(thumb);
        if (std::string(c.orientation) == "-") {
            EXPECT_EQ(written, stored) << "the camera's bytes";
            continue;
        }
        // The camera's bytes around one new segment, which names the camera.
        // Both have a segment's marker byte where they first differ.
        std::size_t at = 0;
        while (at < stored.size() && written[at] == stored[at])
            ++at;
        ASSERT_GT(at, 2u);
        --at;
        ASSERT_LT(at + 4, written.size());
        EXPECT_EQ(written.substr(at, 2), "\xFF\xE1");
        const std::size_t length = 2 + (uint8_t(written[at + 2]) << 8 | uint8_t(written[at + 3]));
        ASSERT_LE(at + length, written.size());
        EXPECT_TRUE(written.substr(0, at) + written.substr(at + length) == stored);
        EXPECT_EQ(run("exiftool -s3 -validate -warning -error -a " + quoted(thumb)).output, "OK\n");
        EXPECT_EQ(run("exiftool -s3 -f -Make " + quoted(thumb)).output,
                  run("exiftool -s3 -f -Make " + quoted(copy)).output);
        EXPECT_EQ(run("exiv2 -q -Pv -K Exif.Image.Orientation " + quoted(thumb)).output.empty(),
                  false);
        fs::remove(thumb);
    }
}
