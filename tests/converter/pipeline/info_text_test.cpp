// The info request: the one-line text of a raw file and its thumbnail in
// the temporary folder, for real files and for synthetic ones that reach
// each shutter and lens branch.
#include "converter/pipeline/converter_state.h"
#include "converter/pipeline/hooks.h"
#include "converter/pipeline/info_text.h"
#include "mkraw/mkraw.h"
#include "support/test_support.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <limits>
#include <memory>
#include <optional>
#include <setjmp.h>
#include <string>
#include <vector>

namespace zentavo::converter {
namespace {

namespace fs = std::filesystem;

// The lookup is a plain function pointer, so the folder it hands out is kept at file scope. A test
// may change it between requests.
std::string tempFolder;
void testTempFolder(char* folder) {
    std::snprintf(folder, 512, "%s", tempFolder.c_str());
}

struct JpegSize {
    int width = 0, height = 0;
};

// The libjpeg manager must stay the first member: onJpegError gets a pointer to it and casts that
// to the whole struct to reach the jump buffer.
struct JpegFailure {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// libjpeg's error_exit must not return, and its default ends the process. Jumping back to the
// setjmp turns a bad file into an empty result instead.
void onJpegError(j_common_ptr info) {
    longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

// The size of a JPEG file that libjpeg decodes to the end without error.
std::optional<JpegSize> decodeJpeg(const fs::path& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    jpeg_decompress_struct info{};
    JpegFailure failure{};
    // The error manager is attached before jpeg_create_decompress, which can already fail and
    // report through it.
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = onJpegError;
    // Warnings are silenced, so only what libjpeg reports through error_exit leaves the result
    // empty.
    failure.manager.emit_message = [](j_common_ptr, int) {};
    std::optional<JpegSize> size;
    if (setjmp(failure.jump) == 0) {
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        // The output width and component count are settled only by jpeg_start_decompress, so the
        // row cannot be allocated earlier.
        std::vector<JSAMPLE> row(size_t(info.output_width) * info.output_components);
        JSAMPROW rows[] = {row.data()};
        while (info.output_scanline < info.output_height)
            jpeg_read_scanlines(&info, rows, 1);
        jpeg_finish_decompress(&info);
        // The size is set as the last step, after all rows are decoded, so an error at any point
        // before leaves it empty.
        size = JpegSize{int(info.output_width), int(info.output_height)};
    }
    // Success and the jump from onJpegError both end up here. The struct was zeroed at the start,
    // so destroying it also works when creating it failed.
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return size;
}

struct Info {
    std::string text;
    std::string thumb;
};

// Points the converter's temporary folder at a fresh one for each test. The destructor withdraws
// the lookup before the members are destroyed, so it is gone before the folder object it refers
// to.
class InfoRequest : public testing::Test {
  protected:
    InfoRequest() {
        // The trailing slash belongs to the value, as the thumbnail's name is appended to it
        // directly.
        tempFolder = temp.path().string() + "/";
        setTempFolderLookup(&testTempFolder);
    }
    ~InfoRequest() override { setTempFolderLookup(nullptr); }

    Info request(const fs::path& file) {
        char info[256], thumb[260];
        // Both buffers are filled with characters other than zero, so a request that left one
        // untouched could not pass for one that gave an empty text. It also shows that the request
        // terminates its texts itself.
        std::memset(info, 'x', sizeof info);
        std::memset(thumb, 'x', sizeof thumb);
        testing::internal::CaptureStderr();
        zentavoConverterGetInfo(file.c_str(), info, thumb);
        testing::internal::GetCapturedStderr();
        return {info, thumb};
    }

    test::TempDir temp;  // the user's temporary folder
    test::TempDir input; // where the raw files lie
};

struct RealFile {
    const char* file;
    const char* info;
    const char* thumbName;
    // A size of -1 asks for a valid JPEG without checking its dimensions.
    int thumbWidth, thumbHeight; // 0: pixel data, not a JPEG
};

const RealFile kRealFiles[] = {
    {"raw/canon_eos_d30.crw",
     "Canon EOS D30, ISO 100, 5.0 s, f/5.6, 31 mm, 16-35mm, 2224 x 1456 px", "preview.thumb.jpg",
     1440, 960},
    {"raw/canon_eos_6d_lossy_linear.dng",
     "Canon EOS 6D, ISO 1000, 1/60 s, f/5.6, 65 mm, EF24-105mm f/4L IS USM, 1224 x 816 px",
     "preview.thumb.jpg", 1024, 683},
    // Decoding fails; the metadata and the thumbnail are readable.
    {"raw/bad/truncated_sony_a330.arw",
     "Sony DSLR-A330, ISO 100, 1/160 s, f/4.5, 100 mm, 55-200mm/4.0-5.6, 3880 x 2608 px",
     "preview.thumb.jpg", 160, 120},
    {"raw/bad/truncated_pentax_k3ii_lens_gps.pef",
     "Pentax K-3 II, ISO 100, 1/40 s, f/7.1, 50 mm, Unknown Lens, 6080 x 4032 px",
     "preview.thumb.jpg", 160, 120},
    {"raw/bad/stripped_fujifilm_s5pro_superccd.raf",
     "Fujifilm S5Pro, ISO 100, 1/250 s, f/8.0, 70 mm, 28-70mm/2.8, 4352 x 1444 px",
     "preview.thumb.jpg", -1, -1},
    {"raw/bad/truncated_canon_sd450_chdk.dng",
     "Canon PowerShot SD450, ISO 100, 1/16 s, f/2.8, 5 mm, Unknown Lens, 2672 x 1968 px",
     "preview.thumb.ppm", 0, 0},
};

class RealFileInfo : public InfoRequest, public testing::WithParamInterface<RealFile> {};

TEST_P(RealFileInfo, TextAndThumbnail) {
    const RealFile& real = GetParam();
    ZENTAVO_TESTDATA_FILE(source, real.file);
    // The request works on a copy, so nothing it might write beside the raw reaches the test data.
    const Info info = request(test::copyInto(source, input.path()));
    EXPECT_EQ(info.text, real.info);
    const fs::path thumb = temp / real.thumbName;
    EXPECT_EQ(info.thumb, thumb.string());
    ASSERT_TRUE(fs::exists(thumb));
    // Pixel data is no JPEG, so the path and the file's existence are all that is checked for it.
    if (real.thumbWidth == 0)
        return;
    const std::optional<JpegSize> size = decodeJpeg(thumb);
    ASSERT_TRUE(size) << "not a valid JPEG";
    if (real.thumbWidth > 0) {
        EXPECT_EQ(size->width, real.thumbWidth);
        EXPECT_EQ(size->height, real.thumbHeight);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RealFileInfo, testing::ValuesIn(kRealFiles), [](const auto& info) {
    // Test names may hold only letters, digits and underscores, so other characters of the stem
    // are replaced. Two files with the same stem would give a duplicate name. The cast keeps
    // isalnum's argument in the range it is defined for.
    std::string name = fs::path(info.param.file).stem().string();
    for (char& c : name)
        if (!isalnum((unsigned char)c))
            c = '_';
    return name;
});

// The lens list names the lens from the maker notes' 20 mm f/2.8; the
// thumbnail is pixel data.
TEST_F(InfoRequest, NikonWithoutLensName) {
    ZENTAVO_TESTDATA_FILE(source, "raw/bad/truncated_nikon_d1.nef");
    const Info info = request(test::copyInto(source, input.path()));
    // rfind with position 0 can match at the very start only, so this is a prefix test. The lens
    // name that follows is checked just for the maker's word.
    EXPECT_EQ(info.text.rfind("Nikon D1, ISO 200, 1/250 s, f/7.6, 20 mm, ", 0), 0u) << info.text;
    EXPECT_NE(info.text.find("Nikkor"), std::string::npos) << info.text;
    EXPECT_EQ(info.thumb, (temp / "preview.thumb.ppm").string());
}

// Without a thumbnail (or one that cannot be read) the request gives empty
// texts, not the previous file's.
TEST_F(InfoRequest, NoThumbnailGivesEmptyTexts) {
    ZENTAVO_TESTDATA_FILE(withThumb, "raw/canon_eos_d30.crw");
    ZENTAVO_TESTDATA_FILE(noThumb, "raw/kodak_c330_yrgb_headerless.raw");
    ZENTAVO_TESTDATA_FILE(lostThumb, "raw/bad/stripped_nikon_d70.nef");
    const fs::path first = test::copyInto(withThumb, input.path());
    for (const fs::path& source : {noThumb, lostThumb, input.path() / "missing.crw"}) {
        // Each round first requests a good file, so texts from it are there to be wrongly kept.
        ASSERT_FALSE(request(first).text.empty());
        // The missing file has nothing to copy, so its path is passed as it is. The other two are
        // copied like any raw.
        const Info info = request(
            source.filename() == "missing.crw" ? source : test::copyInto(source, input.path()));
        EXPECT_EQ(info.text, "") << source;
        EXPECT_EQ(info.thumb, "") << source;
    }
}

TEST_F(InfoRequest, TemporaryFolderWithADot) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_d30.crw");
    // The dot in the folder's name must not be taken for the start of a file extension when the
    // thumbnail's ending is added or removed.
    const fs::path dotted = temp / "my.folder";
    fs::create_directories(dotted);
    tempFolder = dotted.string() + "/";
    const Info info = request(test::copyInto(source, input.path()));
    EXPECT_EQ(info.thumb, (dotted / "preview.thumb.jpg").string());
    EXPECT_TRUE(fs::exists(dotted / "preview.thumb.jpg"));
    // Later conversions without an output folder write there too.
    EXPECT_EQ(std::string(zentavo_outputPath), (dotted / "preview").string());
}

// A thumbnail path that would not fit the caller's 260 bytes is not written.
TEST_F(InfoRequest, TemporaryFolderTooLongForTheThumbnailPath) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_d30.crw");
    const fs::path raw = test::copyInto(source, input.path());
    const std::string prefix = temp.path().string() + "/";
    // For 259, the folder and its slash take 242 characters and the file name 17. With the
    // terminating zero that fills the 260 bytes exactly, while a path of 260 characters would need
    // 261.
    for (const size_t length : {size_t(259), size_t(260)}) {
        // folder + "preview.thumb.jpg" (17 characters) is `length` long
        const fs::path folder = prefix + std::string(length - 17 - prefix.size() - 1, 'f');
        fs::create_directories(folder);
        tempFolder = folder.string() + "/";
        const Info info = request(raw);
        if (length < 260) {
            EXPECT_EQ(info.thumb, (folder / "preview.thumb.jpg").string());
            EXPECT_FALSE(info.text.empty());
        } else {
            EXPECT_EQ(info.thumb, "");
            EXPECT_EQ(info.text, "");
            EXPECT_FALSE(fs::exists(folder / "preview.thumb.jpg"));
        }
    }
}

// One synthetic DNG's exposure and lens tags, with the shutter and lens parts expected in the info
// line.
struct SyntheticCase {
    const char* name;
    // Empty leaves the tag unset, which is expected to read as "0.0 s".
    std::optional<double> exposureTime;
    double focalLength;
    const char* lensModel;                     // EXIF LensModel, "" for none
    std::optional<std::array<double, 4>> spec; // EXIF LensSpecification
    const char* shutterText;
    const char* lensText;
};

// Times below one second become a fraction with a whole denominator: 0.3 gives 1 / 0.3 = 3.33 and
// so "1/3 s". Equal ends of a range shrink to one number, so 50, 50, 1.8, 1.8 reads "50mm/1.8".
// The padded lens model checks that trailing spaces are cut and that the name goes before the
// specification.
const SyntheticCase kSyntheticCases[] = {
    {"fast_zoom", 0.004, 17.5, "", std::array<double, 4>{18, 55, 3.5, 5.6}, "1/250 s",
     "18-55mm/3.5-5.6"},
    {"third_prime", 0.3, 50, "", std::array<double, 4>{50, 50, 1.8, 1.8}, "1/3 s", "50mm/1.8"},
    {"hundredth", 0.01, 35, "", std::array<double, 4>{10, 20, 4, 4}, "1/100 s", "10-20mm/4.0"},
    {"long_constant_zoom", 2.0, 35, "", std::array<double, 4>{24, 70, 2.8, 2.8}, "2.0 s",
     "24-70mm/2.8"},
    {"no_exposure_no_lens", std::nullopt, 35, "", std::nullopt, "0.0 s", "Unknown Lens"},
    {"lens_model_wins", 1.0, 35, "Some Lens 35mm   ", std::array<double, 4>{18, 55, 3.5, 5.6},
     "1.0 s", "Some Lens 35mm"},
};

class SyntheticInfo : public InfoRequest, public testing::WithParamInterface<SyntheticCase> {};

TEST_P(SyntheticInfo, ShutterAndLensTexts) {
    const SyntheticCase& c = GetParam();
    mkraw::DngOptions dng;
    dng.previewSize = 320;
    dng.exposure.iso = 400;
    dng.exposure.exposureTime = c.exposureTime;
    dng.exposure.fNumber = 4;
    dng.exposure.focalLength = c.focalLength;
    dng.lens.model = c.lensModel;
    dng.lens.specification = c.spec;
    const fs::path file = input / "synthetic.dng";
    mkraw::writeDng(file, mkraw::makeChart(480, 320), dng);

    const Info info = request(file);
    // The focal length is cut to a whole number here as in the converter's text, so 17.5 is
    // expected as "17 mm".
    const std::string expected = std::string("Zentavo Test Camera, ISO 400, ") + c.shutterText +
                                 ", f/4.0, " + std::to_string(int(c.focalLength)) + " mm, " +
                                 c.lensText + ", 480 x 320 px";
    EXPECT_EQ(info.text, expected);
    const std::optional<JpegSize> size = decodeJpeg(info.thumb);
    ASSERT_TRUE(size);
    // The 480 x 320 chart scaled to 320 wide is 320 * 320 / 480 = 213.3 high, hence 213.
    EXPECT_EQ(size->width, 320);
    EXPECT_EQ(size->height, 213);
}

INSTANTIATE_TEST_SUITE_P(Cases, SyntheticInfo, testing::ValuesIn(kSyntheticCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The lens branches that need maker notes, on a record filled by hand.
class LensText : public testing::Test {
  protected:
    // Starts from a zeroed record in which no lens is known. The make is Nikon because the list
    // lookup depends on it, and tests of the plain range text replace it.
    LensText() : data(std::make_unique<libraw_data_t>()) {
        std::memset(data.get(), 0, sizeof *data);
        std::strcpy(data->idata.make, "Nikon");
        // All bits set is LibRaw's mark for a lens ID that is not set; zero would be an ID like
        // any other.
        data->lens.makernotes.LensID = ~0ull;
    }
    std::string text() {
        char lens[256];
        formatLensText(*data, lens);
        return lens;
    }
    libraw_makernotes_lens_t& notes() { return data->lens.makernotes; }
    // A zero stands for a value the maker notes do not have.
    void setRange(float minFocal, float maxFocal, float apertureAtMin, float apertureAtMax) {
        notes().MinFocal = minFocal;
        notes().MaxFocal = maxFocal;
        notes().MaxAp4MinFocal = apertureAtMin;
        notes().MaxAp4MaxFocal = apertureAtMax;
    }
    std::unique_ptr<libraw_data_t> data;
};

// The key and range would find a lens in the list and the EXIF name is filled too, so the result
// shows that the maker-note name goes before both. Its trailing spaces are cut.
TEST_F(LensText, MakerNoteNameWinsOverExifAndLookups) {
    std::strcpy(notes().Lens, "Maker Lens  ");
    std::strcpy(data->lens.Lens, "Exif Lens");
    notes().LensID = 0x26402D502C3C1C06ull;
    setRange(18, 50, 3.5, 5.6);
    EXPECT_EQ(text(), "Maker Lens");
}

TEST_F(LensText, NikonKeyWithMatchingRange) {
    notes().LensID = 0x26402D502C3C1C06ull;
    setRange(18, 50, 3.5, 5.6);
    EXPECT_EQ(text(), "Sigma 18-50mm f/3.5-5.6 DC");
}

TEST_F(LensText, NikonRangeWithoutKey) {
    // The lens ID keeps its unset value, so the search has the range alone to go by.
    setRange(70, 200, 2.8, 2.8);
    // The first row of the list whose name holds both ends and the aperture.
    EXPECT_EQ(text(), "Sigma 70-200mm f/2.8 EX APO IF HSM");
}

TEST_F(LensText, OtherMakesAreNotLookedUp) {
    // Key and range are those that name a Sigma lens under Nikon. With another make the text falls
    // back to the bare range.
    std::strcpy(data->idata.make, "Canon");
    notes().LensID = 0x26402D502C3C1C06ull;
    setRange(18, 50, 3.5, 5.6);
    EXPECT_EQ(text(), "18-50mm/3.5-5.6");
}

// Maker-note values first, EXIF values where the maker notes have none.
TEST_F(LensText, RangeFromMakerNotesAndExif) {
    std::strcpy(data->idata.make, "Canon");
    // Each end is filled in by itself: 24 mm and f/4 come from the maker notes, 105 mm and f/5.6
    // from EXIF.
    setRange(24, 0, 4, 0);
    data->lens.MaxFocal = 105;
    data->lens.MaxAp4MaxFocal = 5.6f;
    EXPECT_EQ(text(), "24-105mm/4.0-5.6");
}

TEST_F(LensText, FocalRangeWithoutApertures) {
    std::strcpy(data->idata.make, "Canon");
    setRange(10, 20, 0, 0);
    EXPECT_EQ(text(), "10-20mm");
}

// With no focal length known, no lens of the list is named after "0".
TEST_F(LensText, NothingKnownIsUnknownLens) {
    EXPECT_EQ(text(), "Unknown Lens");
}

// Whole numbers are truncated; the size is the raw frame's. A run that
// wrote no file leaves the thumbnail path alone.
TEST_F(LensText, InfoLineOfAHandFilledRecord) {
    std::strcpy(data->idata.model, "D1X");
    data->other.iso_speed = 99.9f;
    data->other.shutter = 0.004f;
    data->other.aperture = 5.6f;
    data->other.focal_len = 17.5f;
    // The raw width differs from the image width set below, so the expected 4028 shows which of
    // the two is printed.
    data->sizes.raw_width = 4028;
    data->sizes.raw_height = 1324;
    data->sizes.width = 4000;
    std::strcpy(data->lens.Lens, "Exif Lens");
    std::strcpy(thumbFile, "earlier.thumb.jpg");
    // The null second argument stands for a run that wrote no thumbnail, so the path set just
    // above must survive.
    composeInfoText(*data, nullptr);
    EXPECT_STREQ(imageInfo, "Nikon D1X, ISO 99, 1/250 s, f/5.6, 17 mm, Exif Lens, 4028 x 1324 px");
    EXPECT_STREQ(thumbFile, "earlier.thumb.jpg");
}

// A damaged file's numbers beyond int (or not numbers at all) are held at
// int's ends or read as 0, never converted with undefined results.
TEST_F(LensText, NumbersOutsideIntAreClamped) {
    std::strcpy(data->idata.make, "Canon");
    std::strcpy(data->idata.model, "X");
    // Both focal lengths exceed int's largest value, 2147483647, and are held there. They are then
    // equal, so the text shows one number and not a range.
    setRange(3e9f, 1e30f, 0, 0);
    data->other.iso_speed = -1e20f;
    // The reciprocal, about 1e30, is what leaves int's range here, so the denominator is held at
    // the upper end.
    data->other.shutter = 1e-30f;
    data->other.focal_len = std::numeric_limits<float>::quiet_NaN();
    composeInfoText(*data, nullptr);
    EXPECT_STREQ(imageInfo, "Canon X, ISO -2147483648, 1/2147483647 s, f/0.0, 0 mm, "
                            "2147483647mm, 0 x 0 px");
}

} // namespace
} // namespace zentavo::converter
