#include "converter/output/sidecar_text.h"
#include "converter/output/tiff_header.h"
#include "support/test_support.h"
#include "writer_fixture.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace zentavo::converter {
namespace {

using test::read16;
using test::read32;
using test::readDirectory;
using test::readText;
using test::TiffDirectory;

// These are the field type codes of the TIFF format. They decide whether a value fits into the
// four bytes of an entry: two shorts do, a rational of eight bytes does not.
enum : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7 };

// "0230" and "0100" as entries hold them in place.
constexpr uint32_t kExifVersion = '0' | '2' << 8 | '3' << 16 | '0' << 24;
constexpr uint32_t kFlashpixVersion = '0' | '1' << 8 | '0' << 16 | '0' << 24;

// Word positions matter here, since the GPS entries point at them by byte offset. Words 0 to 17
// hold latitude, longitude and time as three rationals each, so 3012 over 100 is 30.12 seconds,
// and words 18 and 19 hold the altitude, 519.4.
GpsBlock sampleGps() {
    GpsBlock gps{};
    const uint32_t latitude[6] = {48, 1, 8, 1, 3012, 100};
    const uint32_t longitude[6] = {11, 1, 34, 1, 5, 1};
    const uint32_t time[6] = {14, 1, 3, 1, 59, 1};
    std::memcpy(&gps[0], latitude, sizeof latitude);
    std::memcpy(&gps[6], longitude, sizeof longitude);
    std::memcpy(&gps[12], time, sizeof time);
    gps[18] = 5194;
    gps[19] = 10;
    // Both copies include the terminating NUL, 7 and 11 bytes, because the directory counts it.
    // The datum may use words 20 to 22 before it would run into the date at word 23.
    std::memcpy(&gps[20], "WGS-84", 7);
    std::memcpy(&gps[23], "2021:06:30", 11);
    // Words 29 to 31 carry the two hemisphere letters and the altitude reference. They travel
    // inside the directory entries, as the block in the header covers 104 bytes, words 0 to 25.
    gps[29] = 'N';
    gps[30] = 'E';
    gps[31] = 0;
    return gps;
}

struct HeaderCase {
    std::vector<uint8_t> icc;
    GpsBlock gps{};
    OutputImage output;
};

OutputImage baseImage() {
    OutputImage output;
    output.width = 600;
    output.height = 400;
    output.colors = 3;
    output.outputBps = 16;
    // This is the program's own orientation code, not the TIFF one: 5 must come out as 8 in tag
    // 274.
    output.orientation = 5;
    output.make = "NIKON CORPORATION";
    output.model = "NIKON D70";
    output.artist = "";
    output.description = "";
    // The fraction shows that the ISO entry is cut, not rounded: 200.7 is stored as 200.
    output.isoSpeed = 200.7f;
    output.shutter = 1 / 250.0f;
    output.aperture = 5.6f;
    output.focalLength = 35;
    return output;
}

// The third argument asks for the full header, with the entries that describe the pixel data.
tiff_hdr buildHeader(const OutputImage& output) {
    tiff_hdr header;
    tiff_head_new(output, header, 1);
    return header;
}

TEST(TiffHeaderLayout, ClassicBlockWithoutGps) {
    for (bool icc : {false, true}) {
        TiffHeaderLayout l = tiffHeaderLayout(false, icc);
        EXPECT_EQ(l.entryCapacity, 24);
        EXPECT_EQ(l.exifCapacity, 8); // running on into the unused GPS directory
        EXPECT_FALSE(l.directoryTerminators);
        const int offsets[] = {
            l.firstCount, l.firstEntries,  l.firstNext, l.exifCount, l.exifEntries, l.gpsCount,
            l.gpsEntries, l.bitsPerSample, l.rationals, l.gpsBlock,  l.description, l.make,
            l.model,      l.software,      l.dateTime,  l.artist,    l.xmp,         l.size};
        const int classic[] = {10,  12,  300,  306,  308,  358,  360,  480,  488,
                               528, 632, 1144, 1208, 1272, 1304, 1324, 1388, 21628};
        EXPECT_TRUE(std::equal(std::begin(offsets), std::end(offsets), std::begin(classic)));
    }
}

TEST(TiffHeaderLayout, GpsGetsTerminatorsAndIccWithGpsATwentyFifthEntry) {
    TiffHeaderLayout gps = tiffHeaderLayout(true, false);
    EXPECT_EQ(gps.entryCapacity, 24);
    EXPECT_TRUE(gps.directoryTerminators);
    EXPECT_EQ(gps.exifCount, 306);
    EXPECT_EQ(gps.exifCapacity, 8);
    EXPECT_EQ(gps.gpsCount, 410);
    EXPECT_EQ(gps.bitsPerSample, 536);
    EXPECT_EQ(gps.xmp, 1444);
    EXPECT_EQ(gps.size, 21684);

    TiffHeaderLayout both = tiffHeaderLayout(true, true);
    EXPECT_EQ(both.entryCapacity, 25);
    EXPECT_EQ(both.firstNext, 312);
    EXPECT_EQ(both.exifCount, 318);
    EXPECT_EQ(both.gpsCount, 422);
    EXPECT_EQ(both.bitsPerSample, 548);
    EXPECT_EQ(both.rationals, 556);
    EXPECT_EQ(both.gpsBlock, 596);
    EXPECT_EQ(both.xmp, 1456);
    EXPECT_EQ(both.size, 21696);
}

// The value is the datum itself when it fits into four bytes, otherwise its offset from the start
// of the file.
struct Expected {
    uint16_t tag, type;
    uint32_t count, value;
};

void expectEntries(const TiffDirectory& directory, const std::vector<Expected>& expected) {
    // The sizes must agree before the loop indexes order. A failed ASSERT leaves only this helper,
    // and the calling test goes on.
    ASSERT_EQ(directory.order.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "tag " << expected[i].tag);
        // Comparing the stored order, not just the set of tags, keeps the entries ascending, as
        // TIFF requires.
        EXPECT_EQ(directory.order[i], expected[i].tag);
        const auto& entry = directory.entries.at(expected[i].tag);
        EXPECT_EQ(entry.type, expected[i].type);
        EXPECT_EQ(entry.count, expected[i].count);
        EXPECT_EQ(entry.value, expected[i].value);
    }
}

TEST(TiffHeader, ClassicBlockByteForByte) {
    setenv("TZ", "UTC", 1);
    tzset();
    OutputImage output = baseImage();
    output.timestamp = 1600000000;
    const tiff_hdr header = buildHeader(output);
    const auto& b = header.bytes;
    ASSERT_EQ(b.size(), 21628u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), std::string("II*\0", 4));
    EXPECT_EQ(read32(b, 4), 10u);
    EXPECT_EQ(read16(b, 8), 0);

    const uint32_t xmpCount = static_cast<uint32_t>(defaultXmpPacket().size()) + 1;
    const TiffDirectory first = readDirectory(b, 10);
    expectEntries(first, {{254, kLong, 1, 0},
                          {256, kLong, 1, 600},
                          {257, kLong, 1, 400},
                          {258, kShort, 3, 480},
                          {259, kShort, 1, 1},
                          {262, kShort, 1, 2},
                          {270, kAscii, 1, 0}, // empty: in place
                          {271, kAscii, 18, 1144},
                          {272, kAscii, 10, 1208},
                          {273, kLong, 1, 21628},
                          {274, kShort, 1, 8},
                          {277, kShort, 1, 3},
                          {278, kLong, 1, 400},
                          {279, kLong, 1, 600 * 400 * 6},
                          {282, kRational, 1, 488},
                          {283, kRational, 1, 496},
                          {284, kShort, 1, 1},
                          {296, kShort, 1, 2},
                          {305, kAscii, 13, 1272},
                          {306, kAscii, 20, 1304},
                          {315, kAscii, 1, 0},
                          {700, kByte, xmpCount, 1388},
                          {34665, kLong, 1, 306}});
    EXPECT_EQ(first.next, 0u);

    const TiffDirectory exif = readDirectory(b, 306);
    expectEntries(exif, {{33434, kRational, 1, 504},
                         {33437, kRational, 1, 512},
                         {34855, kShort, 1, 200},
                         {36864, kUndefined, 4, kExifVersion},
                         {36867, kAscii, 20, 1304},
                         {37386, kRational, 1, 520},
                         {40960, kUndefined, 4, kFlashpixVersion},
                         {40961, kShort, 1, 1}});
    EXPECT_EQ(exif.next, 0u); // inside the unused GPS directory

    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(read16(b, 480 + 2 * c), 16);
    const uint32_t rationals[10] = {300,     1,       300,     1,        4000,
                                    1000000, 5600000, 1000000, 35000000, 1000000};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(read32(b, 488 + 4 * i), rationals[i]) << "rational word " << i;
    for (int i = 528; i < 632; ++i)
        ASSERT_EQ(b[i], 0) << "GPS block byte " << i;
    EXPECT_EQ(readText(b, 1144), "NIKON CORPORATION");
    EXPECT_EQ(readText(b, 1208), "NIKON D70");
    EXPECT_EQ(readText(b, 1272), "Zentavo 3.10");
    EXPECT_EQ(readText(b, 1304), "2020:09:13 12:26:40");
    EXPECT_EQ(readText(b, 1388), defaultXmpPacket());
}

TEST(TiffHeader, TextsAreBoundedByTheirFieldsAndShortOnesStayInPlace) {
    OutputImage output = baseImage();
    const std::string longDescription(600, 'd');
    output.description = longDescription.c_str();
    output.make = "ABC";
    output.model = std::string(100, 'm').c_str();
    const std::string model(100, 'm');
    output.model = model.c_str();
    output.artist = "Jo";
    const tiff_hdr header = buildHeader(output);
    const TiffDirectory first = readDirectory(header.bytes, 10);
    // The description area is 512 bytes, so 600 letters are cut to 511 and a NUL, and the count
    // names what was stored, not what was given.
    EXPECT_EQ(first.entries.at(270).count, 512u);
    EXPECT_EQ(readText(header.bytes, 632), std::string(511, 'd'));
    EXPECT_EQ(first.entries.at(271).count, 4u);
    // Three letters and the NUL fill the four value bytes exactly, first letter in the lowest
    // byte. One more letter would need an offset.
    EXPECT_EQ(first.entries.at(271).value, 'A' | 'B' << 8 | 'C' << 16);
    EXPECT_EQ(first.entries.at(272).count, 64u);
    EXPECT_EQ(readText(header.bytes, 1208), std::string(63, 'm'));
    EXPECT_EQ(first.entries.at(315).count, 3u);
    EXPECT_EQ(first.entries.at(315).value, 'J' | 'o' << 8);
    // The artist area at 1324 receives the text even though the entry carries its own copy.
    EXPECT_EQ(readText(header.bytes, 1388 - 64), "Jo");
}

TEST(TiffHeader, GpsDirectoryIsTerminatedAndPointsIntoItsBlock) {
    OutputImage output = baseImage();
    output.gps = sampleGps();
    const tiff_hdr header = buildHeader(output);
    const auto& b = header.bytes;
    const TiffHeaderLayout& l = header.layout;
    ASSERT_EQ(b.size(), 21684u);
    const TiffDirectory first = readDirectory(b, 10);
    ASSERT_EQ(first.order.size(), 24u);
    EXPECT_EQ(first.order.back(), 34853);
    EXPECT_EQ(first.entries.at(34853).value, 410u);
    EXPECT_EQ(first.entries.at(34665).value, 306u);
    EXPECT_EQ(first.entries.at(273).value, 21684u);
    EXPECT_EQ(first.entries.at(258).value, 536u);
    EXPECT_EQ(first.entries.at(282).value, 544u);
    EXPECT_EQ(first.entries.at(700).value, 1444u);
    EXPECT_EQ(first.next, 0u);

    const TiffDirectory exif = readDirectory(b, 306);
    EXPECT_EQ(exif.order.size(), 7u); // no capture time
    EXPECT_EQ(exif.next, 0u);
    EXPECT_EQ(exif.entries.at(33434).value, 560u);
    EXPECT_EQ(read32(b, 308 + 8 * 12), 0u) << "the EXIF directory's own terminator";
    const TiffDirectory gps = readDirectory(b, 410);
    EXPECT_EQ(gps.next, 0u);
    const uint32_t block = l.gpsBlock;
    expectEntries(gps, {{0, kByte, 4, 0x0202},
                        {1, kAscii, 2, 'N'},
                        {2, kRational, 3, block},
                        {3, kAscii, 2, 'E'},
                        {4, kRational, 3, block + 24},
                        {5, kByte, 1, 0},
                        {6, kRational, 1, block + 72},
                        {7, kRational, 3, block + 48},
                        {18, kAscii, 7, block + 80},
                        {29, kAscii, 11, block + 92}});
    for (int i = 0; i < kGpsBlockWords; ++i)
        EXPECT_EQ(read32(b, block + 4 * i), output.gps[i]) << "GPS word " << i;
    EXPECT_EQ(readText(b, block + 80), "WGS-84");
    EXPECT_EQ(read16(b, l.bitsPerSample), 16);
}

// A position without time, altitude, datum or date gets none invented.
TEST(TiffHeader, GpsDirectoryHoldsOnlyWhatTheFileHas) {
    OutputImage output = baseImage();
    GpsBlock gps{};
    const uint32_t position[12] = {61, 1, 33, 1, 1965, 100, 6, 1, 28, 1, 12, 1};
    std::memcpy(&gps[0], position, sizeof position);
    gps[29] = 'N';
    gps[30] = 'E';
    output.gps = gps;
    const tiff_hdr header = buildHeader(output);
    const TiffHeaderLayout& l = header.layout;
    ASSERT_EQ(header.bytes.size(), 21684u); // the layout of every file with GPS data
    const TiffDirectory directory = readDirectory(header.bytes, l.gpsCount);
    EXPECT_EQ(directory.next, 0u);
    expectEntries(directory, {{0, kByte, 4, 0x0202},
                              {1, kAscii, 2, 'N'},
                              {2, kRational, 3, static_cast<uint32_t>(l.gpsBlock)},
                              {3, kAscii, 2, 'E'},
                              {4, kRational, 3, static_cast<uint32_t>(l.gpsBlock + 24)}});
}

TEST(TiffHeader, IccProfileAndGpsTogetherGetTheTwentyFifthEntry) {
    OutputImage output = baseImage();
    output.gps = sampleGps();
    const std::vector<uint8_t> icc(496, 7);
    output.iccProfile = icc;
    const tiff_hdr header = buildHeader(output);
    const auto& b = header.bytes;
    ASSERT_EQ(b.size(), 21696u);
    const TiffDirectory first = readDirectory(b, 10);
    ASSERT_EQ(first.order.size(), 25u);
    EXPECT_EQ(first.next, 0u);
    const Expected tail[] = {
        {34665, kLong, 1, 318}, {34675, kUndefined, 496, 21696}, {34853, kLong, 1, 422}};
    for (const Expected& e : tail) {
        EXPECT_EQ(first.entries.at(e.tag).type, e.type);
        EXPECT_EQ(first.entries.at(e.tag).count, e.count);
        EXPECT_EQ(first.entries.at(e.tag).value, e.value);
    }
    EXPECT_EQ(first.entries.at(273).value, 21696u + 496u);
    EXPECT_EQ(readDirectory(b, 318).next, 0u);
    EXPECT_EQ(readDirectory(b, 318).entries.at(37386).value, 556u + 32u);
    EXPECT_EQ(readDirectory(b, 422).next, 0u);
    EXPECT_EQ(readDirectory(b, 422).entries.at(2).value, 596u);
    EXPECT_EQ(readText(b, 1456), defaultXmpPacket());
}

TEST(TiffHeader, IccProfileWithoutGpsKeepsTheClassicBlock) {
    OutputImage output = baseImage();
    const std::vector<uint8_t> icc(496, 7);
    output.iccProfile = icc;
    const tiff_hdr header = buildHeader(output);
    ASSERT_EQ(header.bytes.size(), 21628u);
    const TiffDirectory first = readDirectory(header.bytes, 10);
    // The profile takes the last free slot, so the entries end at 300, just before the
    // next-directory offset.
    ASSERT_EQ(first.order.size(), 24u);
    EXPECT_EQ(first.entries.at(34675).value, 21628u);
    EXPECT_EQ(first.entries.at(273).value, 21628u + 496u);
    EXPECT_EQ(first.next, 0u);
}

// The capture time only when the file gives one; the colour space as EXIF
// names it: sRGB, or uncalibrated for every other space.
TEST(TiffHeader, ExifDirectoryCarriesCaptureTimeAndColourSpace) {
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        std::time_t timestamp;
        int outputColor;
        bool gps;
        std::vector<uint16_t> tags;
        uint32_t colourSpace;
    };
    const std::vector<uint16_t> all = {33434, 33437, 34855, 36864, 36867, 37386, 40960, 40961};
    const std::vector<uint16_t> untimed = {33434, 33437, 34855, 36864, 37386, 40960, 40961};
    const Case cases[] = {{1600000000, 1, false, all, 1},
                          {1600000000, 2, true, all, 0xffff},
                          {0, 4, false, untimed, 0xffff},
                          {0, 0, true, untimed, 0xffff}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timestamp << " colour " << c.outputColor);
        OutputImage output = baseImage();
        output.timestamp = c.timestamp;
        output.outputColor = c.outputColor;
        if (c.gps)
            output.gps = sampleGps();
        const tiff_hdr header = buildHeader(output);
        const TiffDirectory exif = readDirectory(header.bytes, header.layout.exifCount);
        EXPECT_EQ(exif.order, c.tags);
        EXPECT_EQ(exif.next, 0u);
        EXPECT_EQ(exif.entries.at(40961).value, c.colourSpace);
        if (c.timestamp > 0) {
            EXPECT_EQ(exif.entries.at(36867).value, header.layout.dateTime);
            EXPECT_EQ(readText(header.bytes, header.layout.dateTime), "2020:09:13 12:26:40");
        }
    }
}

TEST(TiffHeader, FewColoursKeepBitsPerSampleInPlace) {
    OutputImage output = baseImage();
    output.colors = 1;
    output.outputBps = 8;
    TiffDirectory first = readDirectory(buildHeader(output).bytes, 10);
    EXPECT_EQ(first.entries.at(258).count, 1u);
    EXPECT_EQ(first.entries.at(258).value, 8u);
    // One colour is written as greyscale, photometric value 1; two or more use 2, RGB.
    EXPECT_EQ(first.entries.at(262).value, 1u);
    EXPECT_EQ(first.entries.at(279).value, 600u * 400u);
    output.colors = 2;
    first = readDirectory(buildHeader(output).bytes, 10);
    // Two shorts still fit into the entry, one in each half, which gives 524296. A third would
    // make six bytes and force an offset.
    EXPECT_EQ(first.entries.at(258).value, 8u | 8u << 16);
    EXPECT_EQ(first.entries.at(262).value, 2u);
}

TEST(TiffHeader, SidecarTextReplacesTheDefaultPacketAndIsCutToTheArea) {
    zentavo::test::TempDir folder;
    const auto small = folder / "small.xmp";
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // header is built from it.
    std::ofstream(small) << "<x:xmpmeta>mine</x:xmpmeta>";
    const auto oversized = folder / "big.xmp";
    std::ofstream(oversized) << std::string(kSidecarAreaSize + 10, 'x');
    struct Case {
        std::string path;
        std::string text;
    };
    // An oversized text loses its end to leave room for the NUL, while a missing file and an empty
    // path both fall back to the default packet.
    const Case cases[] = {{small.string(), "<x:xmpmeta>mine</x:xmpmeta>"},
                          {oversized.string(), std::string(kSidecarAreaSize - 1, 'x')},
                          {(folder / "missing.xmp").string(), defaultXmpPacket()},
                          {"", defaultXmpPacket()}};
    for (const Case& c : cases) {
        OutputImage output = baseImage();
        output.xmpFile = c.path.c_str();
        const tiff_hdr header = buildHeader(output);
        ASSERT_EQ(header.bytes.size(), 21628u);
        EXPECT_EQ(readText(header.bytes, 1388), c.text) << c.path;
        // The entry counts the text and its NUL, not the whole area, so the unused rest is not
        // read as part of the packet.
        EXPECT_EQ(readDirectory(header.bytes, 10).entries.at(700).count, c.text.size() + 1);
        EXPECT_EQ(header.bytes.back(), 0) << "the area stays terminated";
    }
}

TEST(TiffHeader, DefaultPacketNamesOurToolkitAndCameraRawDefaults) {
    const std::string packet = defaultXmpPacket();
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(packet.rfind("<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>", 0),
              0u);
    EXPECT_NE(packet.find("x:xmptk='Image::Zentavo'"), std::string::npos);
    EXPECT_NE(packet.find("crs:Sharpness='25'"), std::string::npos);
    EXPECT_NE(packet.find("crs:ColorNoiseReduction='25'"), std::string::npos);
    EXPECT_NE(packet.find("crs:SharpenRadius='+1.0'"), std::string::npos);
    EXPECT_NE(packet.find("dc:format='image/tiff'"), std::string::npos);
    EXPECT_EQ(packet.substr(packet.size() - 19), "<?xpacket end='w'?>");
}

TEST(TiffHeader, WithoutFullOnlyTheDescriptiveEntriesRemain) {
    const tiff_hdr header = [] {
        tiff_hdr h;
        tiff_head_new(baseImage(), h, 0);
        return h;
    }();
    const TiffDirectory first = readDirectory(header.bytes, 10);
    // These tags describe how pixels are stored, and would be wrong in a header that has no pixel
    // data of its own behind it.
    for (uint16_t tag : {254, 256, 257, 258, 259, 262, 273, 274, 277, 278, 279})
        EXPECT_EQ(first.entries.count(tag), 0u) << tag;
    EXPECT_EQ(first.order.front(), 270);
    // The layout does not shrink with the shorter directory: EXIF stays at 306.
    EXPECT_EQ(first.entries.at(34665).value, 306u);
}

} // namespace
} // namespace zentavo::converter
