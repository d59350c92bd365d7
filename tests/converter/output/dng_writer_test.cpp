#include "converter/common/thread_engine.h"
#include "converter/output/dng_writer.h"
#include "converter/output/output_tables.h"
#include "converter/output/sidecar_text.h"
#include "support/test_support.h"
#include "support/tiff_image.h"
#include "writer_fixture.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <libraw/libraw.h>
#include <memory>
#include <tiffio.h>

namespace zentavo::converter {
namespace {

using test::SyntheticImage;

// The path is filled in even when writing failed, so check written before reading the file.
struct WrittenDng {
    bool written = false;
    std::filesystem::path path;
};

// The defaults give an unrotated Bayer picture without sidecar or lens data, and a test changes
// only the fields it is about. make and model are bare pointers: what they point to must live
// until the DNG is written.
struct DngRequest {
    int outputColor = 1;
    int orientation = 0;
    bool isXTrans = false;
    std::string xmpPath;
    LensSpecification lens;
    // The trailing blank is deliberate: a test below expects it to survive in the Make tag.
    const char* make = "Cam Maker ";
    const char* model = "Model 7";
};

WrittenDng writeTestDng(const SyntheticImage& image, const zentavo::test::TempDir& folder,
                        const DngRequest& request = {}) {
    WrittenDng dng{false, folder / "IMG_0001.dng"};
    // No such raw file is created. Only its name matters, since the DNG records it without the
    // folder. The DNG's own name is fixed as well, so a second call in one folder writes to the
    // same path.
    const std::string raw = (folder / "IMG_0001.NEF").string();
    dng.written = writeDNG(image.pixels(), request.outputColor, image.width(), image.height(),
                           raw.c_str(), dng.path.c_str(), request.isXTrans, request.orientation,
                           request.xmpPath.c_str(), request.make, request.model, request.lens);
    return dng;
}

// LibRaw as the reader a raw converter would be.
struct ReadBack {
    // A LibRaw object is large, so it is kept on the heap.
    std::unique_ptr<LibRaw> raw = std::make_unique<LibRaw>();
    // Holds the first failing LibRaw code, or LIBRAW_SUCCESS once both opening and unpacking have
    // worked.
    int result = -1;

    explicit ReadBack(const std::filesystem::path& path) {
        result = raw->open_file(path.c_str());
        if (result == LIBRAW_SUCCESS)
            result = raw->unpack();
    }
    // LibRaw unpacks full-colour raw data into three or four values per pixel, depending on the
    // file, so the test accepts either buffer. One of them must be present, which expectSamePixels
    // asserts before it calls this.
    uint16_t sample(int row, int col, int c) const {
        const auto& data = raw->imgdata.rawdata;
        const int width = raw->imgdata.sizes.raw_width;
        if (data.color3_image != nullptr)
            return data.color3_image[row * width + col][c];
        return data.color4_image[row * width + col][c];
    }
};

// Expects the file to hold the image less margin pixels on each side: with margin 6, its pixel
// (0,0) is the image's (6,6). A failed ASSERT leaves only this helper, and the calling test
// carries on.
void expectSamePixels(const ReadBack& back, const SyntheticImage& image, int margin) {
    const int width = image.width() - 2 * margin, height = image.height() - 2 * margin;
    ASSERT_EQ(back.raw->imgdata.sizes.raw_width, width);
    ASSERT_EQ(back.raw->imgdata.sizes.raw_height, height);
    ASSERT_TRUE(back.raw->imgdata.rawdata.color3_image != nullptr ||
                back.raw->imgdata.rawdata.color4_image != nullptr);
    // Differences are counted and reported once; a separate check per sample could print 64 * 48 *
    // 3 = 9216 failures.
    int differences = 0;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            for (int c = 0; c < 3; ++c)
                differences +=
                    back.sample(row, col, c) != image.sample(row + margin, col + margin, c);
    EXPECT_EQ(differences, 0);
}

TEST(DngWriter, LibRawReadsBackPixelsMatrixOrientationAndLens) {
    struct Case {
        int outputColor;
        int orientation;
        LensSpecification lens;
        float lensInfo[4]; // expected; all zero for no LensInfo
    };
    // In these rows the third and fourth lens numbers are used when they are not zero, and the
    // fifth and sixth stand in for a zero. {24, 70, 2.8, 0, 4, 2.8} thus gives 2.8 from the third
    // number and 2.8 from the sixth.
    const Case cases[] = {
        {1, 0, {18, 55, 3.5f, 5.6f, 0, 0}, {18, 55, 3.5f, 5.6f}},
        {2, 5, {50, 50, 0, 0, 1.8f, 1.8f}, {50, 50, 1.8f, 1.8f}},
        {3, 6, {}, {0, 0, 0, 0}},
        {4, 3, {24, 70, 2.8f, 0, 4, 2.8f}, {24, 70, 2.8f, 2.8f}},
    };
    zentavo::test::TempDir folder;
    SyntheticImage image(64, 48);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "output colour " << c.outputColor);
        DngRequest request;
        request.outputColor = c.outputColor;
        request.orientation = c.orientation;
        request.lens = c.lens;
        WrittenDng dng = writeTestDng(image, folder, request);
        ASSERT_TRUE(dng.written);

        ReadBack back(dng.path);
        ASSERT_EQ(back.result, LIBRAW_SUCCESS);
        expectSamePixels(back, image, 0);
        // The orientation is given as LibRaw's flip code and must come back as the same code,
        // although the file stores a TIFF orientation in between.
        EXPECT_EQ(back.raw->imgdata.sizes.flip, c.orientation);
        const auto& matrix = back.raw->imgdata.color.dng_color[0].colormatrix;
        const auto& expected = colorMatrix1(c.outputColor);
        // The nine expected values run row by row, so element 5 is compared with matrix[1][2]. DNG
        // stores the matrix as fractions, hence the small tolerance.
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(matrix[i / 3][i % 3], expected[i], 1e-6) << "element " << i;
        const auto& lens = back.raw->imgdata.lens; // where LibRaw puts LensInfo
        EXPECT_FLOAT_EQ(lens.MinFocal, c.lensInfo[0]);
        EXPECT_FLOAT_EQ(lens.MaxFocal, c.lensInfo[1]);
        EXPECT_FLOAT_EQ(lens.MaxAp4MinFocal, c.lensInfo[2]);
        EXPECT_FLOAT_EQ(lens.MaxAp4MaxFocal, c.lensInfo[3]);
    }
}

TEST(DngWriter, EveryOrientationCodeSurvivesTheRoundTrip) {
    zentavo::test::TempDir folder;
    SyntheticImage image(32, 32);
    // Each code is checked through two readers: libtiff shows the stored tag and LibRaw the flip
    // code it derives from it.
    for (int code = 0; code < 8; ++code) {
        DngRequest request;
        request.orientation = code;
        WrittenDng dng = writeTestDng(image, folder, request);
        ASSERT_TRUE(dng.written);
        const auto read = zentavo::test::readTiffImage(dng.path);
        ASSERT_TRUE(read.opened);
        EXPECT_EQ(read.orientation, tiffOrientation(code)) << "code " << code;
        // The temporary ReadBack lives to the end of this statement, long enough for its flip
        // value to be read.
        EXPECT_EQ(ReadBack(dng.path).raw->imgdata.sizes.flip, code);
    }
    // Fixed values pin down the mapping itself. The loop takes its expected tag from
    // tiffOrientation, so it could not notice a wrong entry there by itself.
    EXPECT_EQ(tiffOrientation(5), 8);
    EXPECT_EQ(tiffOrientation(6), 6);
    EXPECT_EQ(tiffOrientation(3), 3);
}

TEST(DngWriter, XTransLosesSixPixelsOnEachSide) {
    zentavo::test::TempDir folder;
    SyntheticImage image(60, 44);
    DngRequest request;
    request.isXTrans = true;
    WrittenDng dng = writeTestDng(image, folder, request);
    ASSERT_TRUE(dng.written);
    ReadBack back(dng.path);
    ASSERT_EQ(back.result, LIBRAW_SUCCESS);
    // From 60 x 44 pixels 48 x 32 must remain. The pixel comparison also shows that the loss is
    // even on both sides, which the size alone would not.
    expectSamePixels(back, image, 6);
}

// The image goes out in strips of many rows, packed a block of strips at a
// time: two blocks, the last strip short, read back by LibRaw and accepted by
// libtiff and exiftool, for both geometries.
TEST(DngWriter, ImagesOfManyStripsAndBlocksReadBack) {
    zentavo::test::TempDir folder;
    SyntheticImage image(1000, 1601); // 174 rows a strip, 4 strips a block
    for (const bool xtrans : {false, true}) {
        SCOPED_TRACE(testing::Message() << "X-Trans " << xtrans);
        DngRequest request;
        request.isXTrans = xtrans;
        WrittenDng dng = writeTestDng(image, folder, request);
        ASSERT_TRUE(dng.written);
        ReadBack back(dng.path);
        ASSERT_EQ(back.result, LIBRAW_SUCCESS);
        expectSamePixels(back, image, xtrans ? kXTransMargin : 0);
        if (test::haveProgram("tiffinfo")) {
            test::CommandResult info = test::runCommand("tiffinfo " + test::quoted(dng.path));
            EXPECT_EQ(info.status, 0) << info.output;
            EXPECT_EQ(info.output.find("Error"), std::string::npos) << info.output;
            // Several strips of many rows each (the preview has no such line).
            const std::size_t at = info.output.find("Rows/Strip: ");
            ASSERT_NE(at, std::string::npos) << info.output;
            const int stripRows = std::atoi(info.output.c_str() + at + 12);
            EXPECT_GT(stripRows, 100);
            EXPECT_LT(stripRows, image.height() / 4);
        }
        if (test::haveProgram("exiftool")) {
            test::CommandResult check =
                test::runCommand("exiftool -validate -warning -error -a " + test::quoted(dng.path));
            EXPECT_EQ(check.output.find("Error"), std::string::npos) << check.output;
        }
    }
}

// Sizes stay 0 when a directory can't be read, so they can't match an expected size by accident.
struct Directories {
    uint32_t previewWidth = 0, previewHeight = 0, width = 0, height = 0;
};

Directories readSizes(const std::filesystem::path& path) {
    Directories sizes;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr)
        return sizes;
    // The first directory holds the preview; the full picture sits in a sub-directory, so these
    // two reads have to come before the switch below.
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &sizes.previewWidth);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &sizes.previewHeight);
    uint16_t subCount = 0;
    uint64_t* subOffsets = nullptr;
    // The offsets lie in memory owned by libtiff that belongs to the current directory. The one
    // needed is passed by value, before the call changes directory.
    if (TIFFGetField(tiff, TIFFTAG_SUBIFD, &subCount, &subOffsets) && subCount == 1 &&
        TIFFSetSubDirectory(tiff, subOffsets[0])) {
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &sizes.width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &sizes.height);
    }
    TIFFClose(tiff);
    return sizes;
}

TEST(DngWriter, FullSizeXTransAndBayerGeometry) {
    zentavo::test::TempDir folder;
    struct Case {
        int width, height;
        bool xtrans;
        Directories expected;
    };
    // The preview is a sixteenth of the written size, rounded down but at least 1. For X-Trans,
    // 6032 - 12 = 6020 and 6020 / 16 gives 376; for the last case 8 / 16 gives 0, which is raised
    // to 1.
    const Case cases[] = {{6032, 4032, true, {376, 251, 6020, 4020}},
                          {1000, 666, false, {62, 41, 1000, 666}},
                          {8, 20, false, {1, 1, 8, 20}}}; // never a preview without pixels
    for (const Case& c : cases) {
        // Zeroed pages cost nothing until touched, so the full frame stays cheap.
        std::unique_ptr<uint16_t[][4], decltype(&std::free)> pixels(
            static_cast<uint16_t(*)[4]>(
                std::calloc(static_cast<std::size_t>(c.width) * c.height, sizeof(uint16_t[4]))),
            &std::free);
        // The largest case asks for 6032 * 4032 * 8 bytes, about 195 MB, so a failed allocation is
        // worth telling apart from a failed write.
        ASSERT_NE(pixels, nullptr);
        const auto path = folder / "frame.dng";
        ASSERT_TRUE(writeDNG(pixels.get(), 1, c.width, c.height, "/x/frame.RAF", path.c_str(),
                             c.xtrans, 0, "", "M", "N", {}));
        Directories sizes = readSizes(path);
        EXPECT_EQ(sizes.previewWidth, c.expected.previewWidth);
        EXPECT_EQ(sizes.previewHeight, c.expected.previewHeight);
        EXPECT_EQ(sizes.width, c.expected.width);
        EXPECT_EQ(sizes.height, c.expected.height);
        // An additional check where the tool is installed; the sizes above are tested in any case.
        if (test::haveProgram("tiffinfo")) {
            test::CommandResult info = test::runCommand("tiffinfo " + test::quoted(path));
            EXPECT_EQ(info.status, 0) << info.output;
        }
        // The cases share one path, so the file is removed to give the next one a clean start.
        std::filesystem::remove(path);
    }
}

// The tags of the first directory as libtiff reads them.
struct FirstDirectory {
    // A missing tag leaves its field empty or 0, which the tests can tell from a stored value.
    std::string make, model, software, uniqueModel, rawName, xmp;
    uint32_t xmpCount = 0;
    uint16_t rawNameCount = 0, illuminant = 0;
    std::vector<float> neutral;
    std::vector<uint8_t> version, backward;
};

// Strings and arrays returned by libtiff belong to the open file, so everything is copied before
// TIFFClose.
FirstDirectory readFirstDirectory(const std::filesystem::path& path) {
    FirstDirectory first;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr)
        return first;
    // For tags that libtiff returns as terminated text; a missing tag and a null pointer both
    // become an empty string.
    auto text = [&](uint32_t tag) {
        char* value = nullptr;
        return TIFFGetField(tiff, tag, &value) && value != nullptr ? std::string(value)
                                                                   : std::string();
    };
    first.make = text(TIFFTAG_MAKE);
    first.model = text(TIFFTAG_MODEL);
    first.software = text(TIFFTAG_SOFTWARE);
    first.uniqueModel = text(TIFFTAG_UNIQUECAMERAMODEL);
    void* data = nullptr;
    // TIFFGetField takes variable arguments and can't convert them, so the count must have the
    // width libtiff writes: 32 bits for the XMP packet, 16 for the raw file name below. The count
    // is also needed for the copy, as the data may include a terminator.
    if (TIFFGetField(tiff, TIFFTAG_XMLPACKET, &first.xmpCount, &data))
        first.xmp.assign(static_cast<const char*>(data), first.xmpCount);
    if (TIFFGetField(tiff, TIFFTAG_ORIGINALRAWFILENAME, &first.rawNameCount, &data))
        first.rawName.assign(static_cast<const char*>(data), first.rawNameCount);
    TIFFGetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, &first.illuminant);
    uint16_t count = 0;
    float* floats = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ASSHOTNEUTRAL, &count, &floats))
        first.neutral.assign(floats, floats + count);
    uint8_t* bytes = nullptr;
    // The version tags have a fixed length of four bytes, so libtiff returns only a pointer and no
    // count.
    if (TIFFGetField(tiff, TIFFTAG_DNGVERSION, &bytes))
        first.version.assign(bytes, bytes + 4);
    if (TIFFGetField(tiff, TIFFTAG_DNGBACKWARDVERSION, &bytes))
        first.backward.assign(bytes, bytes + 4);
    TIFFClose(tiff);
    return first;
}

TEST(DngWriter, FirstDirectoryDescribesCameraAndRawFile) {
    zentavo::test::TempDir folder;
    const auto sidecar = folder / "IMG_0001.xmp";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // writer looks for it.
    std::ofstream(sidecar) << "<x:xmpmeta>sidecar</x:xmpmeta>";
    DngRequest request;
    request.xmpPath = sidecar.string();
    WrittenDng dng = writeTestDng(SyntheticImage(32, 32), folder, request);
    ASSERT_TRUE(dng.written);
    FirstDirectory first = readFirstDirectory(dng.path);
    EXPECT_EQ(first.make, "Cam Maker "); // as stored, trailing blank included
    EXPECT_EQ(first.model, "Model 7");
    EXPECT_EQ(first.software, "Zentavo 3");
    EXPECT_EQ(first.uniqueModel, "Zentavo 3");
    EXPECT_EQ(first.rawName, std::string("IMG_0001.NEF", 13)); // with its terminator
    // The text has 30 characters and its terminator makes 31. Giving the length explicitly keeps
    // the final zero in the expected string.
    EXPECT_EQ(first.xmp, std::string("<x:xmpmeta>sidecar</x:xmpmeta>", 31));
    EXPECT_EQ(first.illuminant, 23);
    EXPECT_EQ(first.neutral, (std::vector<float>{1, 1, 1}));
    // The file declares DNG 1.1 but lets readers that know only 1.0 open it.
    EXPECT_EQ(first.version, (std::vector<uint8_t>{1, 1, 0, 0}));
    EXPECT_EQ(first.backward, (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST(DngWriter, SidecarIsEmbeddedOnlyWhenItHasText) {
    zentavo::test::TempDir folder;
    const auto empty = folder / "empty.xmp";
    // Braces are needed: with parentheses this would declare a new stream called empty instead of
    // creating the file.
    std::ofstream{empty};
    const auto oversized = folder / "big.xmp";
    std::ofstream(oversized) << std::string(kSidecarAreaSize + 500, 'x');
    struct Case {
        std::string path;
        uint32_t expectedCount; // 0: no XMLPacket
    };
    // A sidecar that is unnamed, missing or without text must not stop the DNG from being written;
    // it just has no packet. The oversized one fills the area exactly, terminator included.
    const Case cases[] = {{"", 0},
                          {(folder / "missing.xmp").string(), 0},
                          {empty.string(), 0},
                          {oversized.string(), kSidecarAreaSize}};
    for (const Case& c : cases) {
        DngRequest request;
        request.xmpPath = c.path;
        WrittenDng dng = writeTestDng(SyntheticImage(16, 16), folder, request);
        ASSERT_TRUE(dng.written);
        FirstDirectory first = readFirstDirectory(dng.path);
        EXPECT_EQ(first.xmpCount, c.expectedCount) << c.path;
        if (c.expectedCount > 0) {
            EXPECT_EQ(first.xmp.back(), '\0');
            // The first character other than x is the last byte, so the cut text keeps
            // kSidecarAreaSize - 1 characters and loses none to padding.
            EXPECT_EQ(first.xmp.find_first_not_of('x'), kSidecarAreaSize - 1);
        }
    }
}

// A sidecar written by a tool that copied Latin-1 or control bytes still
// gives the DNG and the TIFF a packet that XML readers take.
TEST(EmbeddedSidecar, PacketIsWellFormedUtf8) {
    zentavo::test::TempDir folder;
    // The example value lands inside an attribute, and the tab before b checks that this control
    // character, which XML allows, is kept.
    const std::string head = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><a\tb='";
    const std::string tail = "'/></x:xmpmeta>\n";
    // A lone B0 is taken as Latin-1 and becomes C2 B0, while a complete three-byte sequence stays
    // as it is. In the cut sequence E2 becomes C3 A2, and 82, a control character in Latin-1, is
    // dropped. Other control bytes vanish too, but line ends remain.
    const struct {
        std::string value;
        std::string expected;
    } cases[] = {
        {"18\xB0", "18\xC2\xB0"},
        {"bell\x07 escape\x1B del\x7F", "bell escape del"},
        {"ok \xE2\x82\xAC", "ok \xE2\x82\xAC"},
        {"cut \xE2\x82", "cut \xC3\xA2"},
        {"line\r\nbreak", "line\r\nbreak"},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.value);
        const auto sidecar = folder / "IMG_0001.xmp";
        std::ofstream(sidecar, std::ios::binary) << head << example.value << tail;
        std::vector<char> area(kSidecarAreaSize);
        // The text is checked twice: straight from the reader here, and further down as the packet
        // found in a finished DNG.
        const std::size_t length = readSidecarText(sidecar.c_str(), area.data(), area.size());
        EXPECT_EQ(std::string(area.data(), length), head + example.expected + tail);

        DngRequest request;
        request.xmpPath = sidecar.string();
        WrittenDng dng = writeTestDng(SyntheticImage(16, 16), folder, request);
        ASSERT_TRUE(dng.written);
        std::string packet = readFirstDirectory(dng.path).xmp;
        // Removing the last character of an empty string is undefined, so this has to be an
        // ASSERT. The terminator must go because XML allows no zero character.
        ASSERT_FALSE(packet.empty());
        packet.pop_back(); // the terminator
        const auto extracted = folder / "packet.xml";
        std::ofstream(extracted, std::ios::binary) << packet;
        EXPECT_EQ(zentavo::test::xmlProblems(extracted), "");
    }
}

// A sidecar larger than the area is cut between characters.
TEST(EmbeddedSidecar, CutNeverSplitsACharacter) {
    zentavo::test::TempDir folder;
    const auto sidecar = folder / "big.xmp";
    // The text may take kSidecarAreaSize - 1 bytes. The first two fills leave one and two bytes of
    // room, too few for the three-byte euro sign; the third leaves exactly three, so the sign fits
    // and nothing after it does.
    for (std::size_t fill : {kSidecarAreaSize - 2, kSidecarAreaSize - 3, kSidecarAreaSize - 4}) {
        SCOPED_TRACE(fill);
        std::ofstream(sidecar, std::ios::binary) << std::string(fill, 'x') << "\xE2\x82\xAC\xB0tail";
        std::vector<char> area(kSidecarAreaSize);
        const std::size_t length = readSidecarText(sidecar.c_str(), area.data(), area.size());
        EXPECT_LE(length, kSidecarAreaSize - 1);
        const std::string text(area.data(), length);
        // The terminator follows the text directly, which is why the text may never fill the whole
        // area.
        EXPECT_EQ(area[length], '\0');
        // All x, then whole characters only: the euro sign when it fits.
        const std::string rest = text.substr(fill);
        EXPECT_EQ(rest, fill + 3 <= kSidecarAreaSize - 1 ? "\xE2\x82\xAC" : "");
    }
}

TEST(DngWriter, OutsideReadersAcceptTheFile) {
    zentavo::test::TempDir folder;
    const auto sidecar = folder / "IMG_0001.xmp";
    std::ofstream(sidecar) << "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                              "<x:xmpmeta xmlns:x='adobe:ns:meta/'/><?xpacket end='w'?>";
    DngRequest request;
    request.xmpPath = sidecar.string();
    request.lens = {18, 55, 3.5f, 5.6f, 0, 0};
    WrittenDng dng = writeTestDng(SyntheticImage(64, 48), folder, request);
    ASSERT_TRUE(dng.written);

    // The SubIFDs entry as LONG, the type every reader takes, pointing at
    // the image.
    const std::vector<uint8_t> bytes = test::readFileBytes(dng.path);
    const test::TiffDirectory first = test::readDirectory(bytes, test::read32(bytes, 4));
    ASSERT_EQ(first.entries.count(TIFFTAG_SUBIFD), 1u);
    const test::TiffEntry subIfds = first.entries.at(TIFFTAG_SUBIFD);
    EXPECT_EQ(subIfds.type, TIFF_LONG);
    EXPECT_EQ(subIfds.count, 1u);
    ASSERT_LT(subIfds.value, bytes.size());
    const test::TiffDirectory image = test::readDirectory(bytes, subIfds.value);
    EXPECT_EQ(image.entries.at(TIFFTAG_IMAGEWIDTH).value, 64u);
    EXPECT_EQ(image.entries.at(TIFFTAG_PHOTOMETRIC).value, 34892u);

    if (test::haveProgram("dcraw_emu")) {
        const test::CommandResult decoded =
            test::runCommand("dcraw_emu -T " + test::quoted(dng.path) + " 2>&1");
        EXPECT_EQ(decoded.status, 0) << decoded.output;
        EXPECT_TRUE(std::filesystem::exists(dng.path.string() + ".tiff")) << decoded.output;
    }
    if (!test::haveProgram("tiffinfo"))
        GTEST_SKIP() << "tiffinfo missing (Debian package libtiff-tools)";
    test::CommandResult info = test::runCommand("tiffinfo " + test::quoted(dng.path));
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_EQ(info.output.find("Error"), std::string::npos) << info.output;
    EXPECT_EQ(info.output.find("Warning"), std::string::npos) << info.output;

    if (!test::haveProgram("exiftool"))
        GTEST_SKIP() << "exiftool missing (Debian package libimage-exiftool-perl)";
    test::CommandResult check =
        test::runCommand("exiftool -s3 -validate -warning -error -a " + test::quoted(dng.path));
    EXPECT_EQ(check.output, "OK\n");
    test::CommandResult tags = test::runCommand(
        "exiftool -n -s -s -s -DNGLensInfo -PhotometricInterpretation " + test::quoted(dng.path));
    EXPECT_EQ(tags.output, "18 55 3.5 5.6\n34892\n");
}

// The preview's pixels as libtiff reads them.
std::vector<uint8_t> readPreview(const std::filesystem::path& path, uint32_t& width,
                                 uint32_t& height) {
    // An unopened file gives an empty vector and leaves width and height as the caller set them.
    std::vector<uint8_t> pixels;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr)
        return pixels;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // Three bytes per pixel with no padding, so row n starts at n * width * 3.
    pixels.resize(static_cast<std::size_t>(width) * height * 3);
    for (uint32_t row = 0; row < height; ++row)
        TIFFReadScanline(tiff, pixels.data() + row * width * 3, row, 0);
    TIFFClose(tiff);
    return pixels;
}

// The sRGB curve for a linear value from 0 to 1, scaled to 255 but not rounded. For 20000 / 65535,
// about 0.305, it gives about 150.
double srgbEncoded(double linear) {
    return 255 * (linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055);
}

// File browsers show the preview: it is the picture, not black.
TEST(DngWriter, PreviewIsTheImageInSrgb) {
    zentavo::test::TempDir folder;
    // A left half dark, a right half bright, with a ramp down the rows.
    const int width = 64, height = 48;
    std::vector<uint16_t> samples(static_cast<std::size_t>(width) * height * 4);
    auto pixels = reinterpret_cast<uint16_t(*)[4]>(samples.data());
    double expectedMean[3] = {0, 0, 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // The brightest sample is 40000 + 300 * 47 + 5000 * 2 = 64100, so nothing
                // overflows 16 bits. The step per channel would reveal swapped colours.
                const uint16_t v = static_cast<uint16_t>((x < 32 ? 2000 : 40000) + 300 * y + 5000 * c);
                pixels[y * width + x][c] = v;
                // Each pixel is encoded before averaging. The curve is not linear, so encoding the
                // average would give another number.
                expectedMean[c] += srgbEncoded(v / 65535.0) / (width * height);
            }
    const auto path = folder / "preview.dng";
    ASSERT_TRUE(writeDNG(pixels, 1, width, height, "raw.NEF", path.c_str(), false, 0, "", "M",
                         "N", {}));
    uint32_t previewWidth = 0, previewHeight = 0;
    const std::vector<uint8_t> preview = readPreview(path, previewWidth, previewHeight);
    // 64 x 48 pixels in blocks of 16 make 4 x 3. This must hold before preview is indexed below.
    ASSERT_EQ(previewWidth, 4u);
    ASSERT_EQ(previewHeight, 3u);
    for (int c = 0; c < 3; ++c) {
        double mean = 0;
        for (std::size_t i = c; i < preview.size(); i += 3)
            mean += preview[i] / double(previewWidth * previewHeight);
        EXPECT_NEAR(mean, expectedMean[c], 0.01 * expectedMean[c]) << "channel " << c;
    }
    // Left blocks dark, right blocks bright; each block is its own pixels.
    EXPECT_LT(preview[0], 80);
    // Index 9 is the red of the fourth and last block in the top row. Its samples run from 40000
    // to 44500 and average 42250, which encodes to about 210.
    EXPECT_GT(preview[3 * 3], 180);

    // Grey in any RGB space is grey in sRGB, of the same lightness.
    std::vector<uint16_t> grey(static_cast<std::size_t>(32) * 32 * 4, 20000);
    auto greyPixels = reinterpret_cast<uint16_t(*)[4]>(grey.data());
    for (int space = 1; space <= 4; ++space) {
        SCOPED_TRACE(space);
        ASSERT_TRUE(writeDNG(greyPixels, space, 32, 32, "raw.NEF", path.c_str(), false, 0, "",
                             "M", "N", {}));
        const std::vector<uint8_t> greyPreview = readPreview(path, previewWidth, previewHeight);
        // Two by two blocks of three bytes. Without this check an empty preview would pass, as the
        // loop below would have nothing to compare.
        ASSERT_EQ(greyPreview.size(), 2u * 2 * 3);
        // The same value, about 150, is expected in each space: converting between RGB spaces must
        // leave equal channels equal.
        for (uint8_t value : greyPreview)
            EXPECT_NEAR(value, srgbEncoded(20000 / 65535.0), 2);
    }
}

// Camera colour and XYZ have no DNG colour matrix: refused, nothing written.
TEST(DngWriter, SpacesWithoutAColourMatrixAreRefused) {
    zentavo::test::TempDir folder;
    SyntheticImage image(16, 16);
    for (int space : {0, 5, 6, -1}) {
        const auto path = folder / "refused.dng";
        // Cleared first, so that an EINVAL from an earlier call can't satisfy the check below.
        errno = 0;
        EXPECT_FALSE(writeDNG(image.pixels(), space, 16, 16, "raw.NEF", path.c_str(), false, 0,
                              "", "M", "N", {}));
        EXPECT_EQ(errno, EINVAL);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

// The shot's data in the EXIF and GPS directories, as exiftool reads them.
TEST(DngWriter, ExifAndGpsDirectoriesCarryTheShot) {
    if (!test::haveProgram("exiftool"))
        GTEST_SKIP() << "exiftool missing (Debian package libimage-exiftool-perl)";
    zentavo::test::TempDir folder;
    SyntheticImage image(32, 32);
    OutputImage output;
    output.image = image.pixels();
    output.width = 32;
    output.height = 32;
    output.rawPath = "IMG_7.NEF";
    output.storedMake = "Maker";
    output.storedModel = "Model";
    std::tm shot{};
    shot.tm_year = 121, shot.tm_mon = 1, shot.tm_mday = 5, shot.tm_hour = 10, shot.tm_min = 56;
    shot.tm_sec = 53, shot.tm_isdst = -1;
    output.timestamp = std::mktime(&shot);
    output.shutter = 1 / 40.0f;
    output.aperture = 7.1f;
    output.isoSpeed = 100;
    output.focalLength = 4.25f;
    output.focalLength35 = 26;
    output.lens = {0, 0, 0, 0, 0, 0, 24, 105}; // EXIF lens specification only
    output.lensMake = "Lens Maker";
    output.lensModel = "Zoom 24-105mm   ";
    struct Case {
        const char* name;
        bool gps;
        const char* expected;
    };
    const Case cases[] = {
        {"no-gps.dng", false,
         "2021:02:05 10:56:53\n1/40\n7.1\n100\n4.25\n26\n24 105 undef undef\nLens Maker\n"
         "Zoom 24-105mm\n24 105 undef undef\n-\n-\n-\n-\n"},
        {"gps.dng", true,
         "2021:02:05 10:56:53\n1/40\n7.1\n100\n4.25\n26\n24 105 undef undef\nLens Maker\n"
         "Zoom 24-105mm\n24 105 undef undef\n61.5554583333333\nN\n-\n-\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        output.gps = {};
        if (c.gps) { // latitude only: no invented time, date or datum
            output.gps[0] = 61, output.gps[1] = 1, output.gps[2] = 33, output.gps[3] = 1;
            output.gps[4] = 1965, output.gps[5] = 100, output.gps[29] = 'N';
        }
        const auto path = folder / c.name;
        ASSERT_TRUE(writeDNG(output, path.c_str()));
        test::CommandResult tags = test::runCommand(
            "exiftool -s3 -f -DateTimeOriginal -ExposureTime -FNumber -ISO -FocalLength# "
            "-FocalLengthIn35mmFormat# -ExifIFD:LensInfo# -LensMake -LensModel -DNGLensInfo# "
            "-GPSLatitude# -GPSLatitudeRef# -GPSTimeStamp -GPSDateStamp " +
            test::quoted(path));
        EXPECT_EQ(tags.output, c.expected);
        test::CommandResult check =
            test::runCommand("exiftool -validate -warning -error -a " + test::quoted(path));
        EXPECT_EQ(check.output.find("Error"), std::string::npos) << check.output;
        EXPECT_EQ(check.output.find("GPS"), std::string::npos) << check.output;
        EXPECT_EQ(check.output.find("Exif"), std::string::npos) << check.output;
        ReadBack back(path);
        EXPECT_EQ(back.result, LIBRAW_SUCCESS);
        expectSamePixels(back, image, 0);
    }
}

// The first directory's LensInfo and the EXIF lens specification hold exact
// decimal fractions, and 0/0 ("unknown", never 0/1) for an aperture the lens
// data lack.
TEST(DngWriter, LensSpecificationIsExactWithUnknownAperturesZeroOverZero) {
    if (!test::haveProgram("exiv2"))
        GTEST_SKIP() << "exiv2 missing (Debian package exiv2)";
    struct Case {
        LensSpecification lens;
        const char* expected; // LensInfo, then LensSpecification
    };
    const Case cases[] = {
        {{50, 50, 0, 0, 0, 0}, "50/1 50/1 0/0 0/0\n50/1 50/1 0/0 0/0\n"},
        {{18, 55, 3.5f, 0, 0, 0}, "18/1 55/1 35/10 0/0\n18/1 55/1 35/10 0/0\n"},
        {{0, 0, 0, 0, 0, 5.6f, 70, 300}, "70/1 300/1 0/0 56/10\n70/1 300/1 0/0 56/10\n"},
        {{4.25f, 12.5f, 2.8f, 2.8f, 0, 0},
         "425/100 125/10 28/10 28/10\n425/100 125/10 28/10 28/10\n"},
    };
    zentavo::test::TempDir folder;
    SyntheticImage image(32, 32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        DngRequest request;
        request.lens = c.lens;
        WrittenDng dng = writeTestDng(image, folder, request);
        ASSERT_TRUE(dng.written);
        test::CommandResult tags = test::runCommand(
            "exiv2 -q -Pv -K Exif.Image.LensInfo -K Exif.Photo.LensSpecification " +
            test::quoted(dng.path));
        EXPECT_EQ(tags.output, c.expected);
        ReadBack back(dng.path);
        ASSERT_EQ(back.result, LIBRAW_SUCCESS);
        expectSamePixels(back, image, 0);
    }
}

TEST(DngWriter, UncreatableFileLeavesNothing) {
    zentavo::test::TempDir folder;
    SyntheticImage image(16, 16);
    // The parent folder is never made, so the file can't be created.
    const auto path = folder / "no-such-folder" / "out.dng";
    EXPECT_FALSE(
        writeDNG(image.pixels(), 1, 16, 16, "raw.NEF", path.c_str(), false, 0, "", "M", "N", {}));
    EXPECT_FALSE(std::filesystem::exists(path));
    // An X-Trans image too small to keep anything after its margins.
    const auto tiny = folder / "tiny.dng";
    // X-Trans loses six pixels on each side, and 12 - 2 * 6 leaves 0.
    EXPECT_FALSE(
        writeDNG(image.pixels(), 1, 12, 12, "raw.RAF", tiny.c_str(), true, 0, "", "M", "N", {}));
    EXPECT_FALSE(std::filesystem::exists(tiny));
}

TEST(DngWriter, FailedWriteLeavesNoPartialFile) {
    zentavo::test::TempDir folder;
    SyntheticImage image(64, 48);
    const auto path = folder / "partial.dng";
    bool written = false;
    {
        // Files may not grow beyond 4 KB: the image rows fail.
        test::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        written = writeDNG(image.pixels(), 1, 64, 48, "raw.NEF", path.c_str(), false, 0, "", "M",
                           "N", {});
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The image strips go out while the workers pack the next ones: a write
// failing part way through the image, with one worker or several, fails the
// whole file with the system's reason and leaves nothing behind.
TEST(DngWriter, WriteFailingPartWayThroughTheImageLeavesNoFile) {
    zentavo::test::TempDir folder;
    SyntheticImage image(1000, 1601); // 9.6 MB of image strips, several blocks
    for (const int workers : {1, 4}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        chooseWorkerCount(workers);
        const auto path = folder / "partial.dng";
        bool written = true;
        int reason = 0;
        {
            test::FileSizeLimit limit(5 << 20);
            ASSERT_TRUE(limit.active());
            errno = 0;
            written = writeDNG(image.pixels(), 1, image.width(), image.height(), "raw.NEF",
                               path.c_str(), false, 0, "", "M", "N", {});
            reason = errno;
        }
        chooseWorkerCount(0);
        EXPECT_FALSE(written);
        EXPECT_EQ(reason, EFBIG);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    }
}

} // namespace
} // namespace zentavo::converter
