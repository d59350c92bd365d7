#include "converter/output/tiff_header.h"

#include "converter/output/output_tables.h"
#include "converter/output/sidecar_text.h"
#include "shared/product.h"
#include "shared/text_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace zentavo::converter {

namespace {

// TIFF field types. An entry's count is in units of its type, not in bytes: a Rational with count
// 3 covers three pairs of Longs, 24 bytes.
enum TiffType : uint16_t { Byte = 1, Ascii = 2, Short = 3, Long = 4, Rational = 5, Undefined = 7 };

constexpr int kRationalCount = 10;

// Little-endian stores into the block.
class Block {
  public:
    explicit Block(std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    // Stores byte by byte, so the result does not depend on the host: 0x1234 becomes 34 12. Both
    // bytes must lie inside the block.
    void put16(int offset, uint32_t value) {
        bytes_[offset] = static_cast<uint8_t>(value);
        bytes_[offset + 1] = static_cast<uint8_t>(value >> 8);
    }
    void put32(int offset, uint32_t value) {
        put16(offset, value & 0xffff);
        put16(offset + 2, value >> 16);
    }
    // Copies at most `size` - 1 bytes, so the field stays terminated.
    void putText(int offset, int size, const char* text) {
        if (text == nullptr)
            return;
        // The terminator is not copied but left over from the zero fill, so a field should be
        // filled just once.
        std::size_t length = strnlen(text, size - 1);
        std::memcpy(&bytes_[offset], text, length);
    }
    char* text(int offset) { return reinterpret_cast<char*>(&bytes_[offset]); }
    uint8_t* at(int offset) { return &bytes_[offset]; }

  private:
    // Pointers from text() and at() lead into this vector and hold only while it is not resized.
    std::vector<uint8_t>& bytes_;
};

// Appends entries to one directory, whose entry count lies at `countOffset`
// and whose entries follow it.
class Directory {
  public:
    // Entries must be added in ascending tag order, which TIFF requires and this class does not
    // arrange.
    Directory(Block& block, int countOffset, int capacity)
        : block_(block), countOffset_(countOffset), capacity_(capacity) {}

    int count() const { return count_; }

    // A value that fits into the entry (LONG, SHORT, or a BYTE/ASCII word
    // given in file order), or an offset into the block.
    void add(uint16_t tag, TiffType type, uint32_t count, uint32_t valueOrOffset) {
        // One Short takes the first two value bytes and leaves the others zero; three or more do
        // not fit, so the value is then an offset.
        int entry = next(tag, type, count);
        if (type == Short && count <= 2)
            block_.put16(entry + 8, valueOrOffset);
        else
            block_.put32(entry + 8, valueOrOffset);
    }

    void addShortPair(uint16_t tag, uint32_t count, uint16_t first, uint16_t second) {
        int entry = next(tag, Short, count);
        block_.put16(entry + 8, first);
        block_.put16(entry + 10, second);
    }

    // Text of the field at `fieldOffset`: its count is its length plus the
    // terminator, bounded by the field's size; up to four bytes stay in place.
    void addText(uint16_t tag, int fieldOffset, int fieldSize, TiffType type = Ascii) {
        uint32_t count =
            static_cast<uint32_t>(strnlen(block_.text(fieldOffset), fieldSize - 1)) + 1;
        int entry = next(tag, type, count);
        if (count <= 4)
            std::memcpy(block_.at(entry + 8), block_.at(fieldOffset), 4);
        else
            block_.put32(entry + 8, fieldOffset);
    }

    // A short text held in place: one letter and its terminator.
    void addLetter(uint16_t tag, char letter) {
        int entry = next(tag, Ascii, 2);
        *block_.at(entry + 8) = static_cast<uint8_t>(letter);
    }

  private:
    int next(uint16_t tag, TiffType type, uint32_t count) {
        // The layout gives every directory room for what it can hold.
        if (count_ >= capacity_)
            std::abort();
        // Skips the two-byte count: with the count at 10, the third entry starts at 10 + 2 + 12 *
        // 2 = 36.
        int entry = countOffset_ + 2 + kTiffEntrySize * count_;
        block_.put16(entry, tag);
        block_.put16(entry + 2, type);
        block_.put32(entry + 4, count);
        ++count_;
        // Updated with each entry, so the stored count stays right when optional entries are left
        // out.
        block_.put16(countOffset_, static_cast<uint32_t>(count_));
        return entry;
    }

    Block& block_;
    int countOffset_;
    int capacity_;
    int count_ = 0;
};

// Numerator of value / 1000000, truncated and kept within the unsigned range.
// The product is taken in single precision, as other raw converters write it,
// so that 5.6 gives 5600000 rather than 5599999.
uint32_t micros(float value) {
    // Half a second gives 500000. Negative values become 0, and values above about 4295 stay at
    // the largest 32-bit number instead of wrapping.
    double scaled = std::trunc(static_cast<double>(1000000.0f * value));
    return static_cast<uint32_t>(std::clamp(scaled, 0.0, 4294967295.0));
}

void fillRationals(Block& block, const TiffHeaderLayout& layout, const OutputImage& output) {
    const uint32_t values[kRationalCount] = {300,
                                             1,
                                             300,
                                             1,
                                             micros(output.shutter),
                                             1000000,
                                             micros(output.aperture),
                                             1000000,
                                             micros(output.focalLength),
                                             1000000};
    for (int i = 0; i < kRationalCount; ++i)
        block.put32(layout.rationals + 4 * i, values[i]);
}

void fillTexts(Block& block, const TiffHeaderLayout& layout, const OutputImage& output) {
    block.putText(layout.description, kDescriptionSize, output.description);
    block.putText(layout.make, kNameFieldSize, output.make);
    block.putText(layout.model, kNameFieldSize, output.model);
    block.putText(layout.software, kSoftwareSize, getProductVersion());
    std::tm local{};
    // Written in the local time zone; the field stays empty if the conversion fails. The 19
    // characters and their terminator fill it exactly.
    std::time_t captured = output.timestamp;
    if (localtime_r(&captured, &local) != nullptr)
        sprintf_s(block.text(layout.dateTime), kDateTimeSize, "%04d:%02d:%02d %02d:%02d:%02d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
    block.putText(layout.artist, kNameFieldSize, output.artist);

    // The sidecar is read straight into the block. A missing, unreadable or empty one yields 0,
    // and the default packet takes its place.
    char* xmp = block.text(layout.xmp);
    if (readSidecarText(output.xmpFile, xmp, kSidecarAreaSize) == 0)
        block.putText(layout.xmp, static_cast<int>(kSidecarAreaSize), defaultXmpPacket().c_str());
}

uint32_t stripByteCount(const OutputImage& output) {
    // One strip holds the whole image: 6000 x 4000 pixels with three 16-bit channels give
    // 144000000 bytes. The sum is widened first because it passes through a count of bits, eight
    // times as large.
    uint64_t bytes =
        static_cast<uint64_t>(output.height) * output.width * output.colors * output.outputBps / 8;
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
}

void fillFirstDirectory(Directory& ifd, const TiffHeaderLayout& layout, const OutputImage& output,
                        bool full) {
    const int colors = output.colors;
    const auto iccLength = static_cast<uint32_t>(output.iccProfile.size());
    if (full) {
        ifd.add(254, Long, 1, 0);
        ifd.add(256, Long, 1, static_cast<uint32_t>(output.width));
        ifd.add(257, Long, 1, static_cast<uint32_t>(output.height));
        if (colors > 2)
            ifd.add(258, Short, static_cast<uint32_t>(colors), layout.bitsPerSample);
        else
            ifd.addShortPair(258, static_cast<uint32_t>(colors), output.outputBps,
                             colors == 2 ? output.outputBps : 0);
        ifd.add(259, Short, 1, 1);
        ifd.add(262, Short, 1, colors > 1 ? 2 : 1);
    }
    ifd.addText(270, layout.description, kDescriptionSize);
    ifd.addText(271, layout.make, kNameFieldSize);
    ifd.addText(272, layout.model, kNameFieldSize);
    if (full) {
        ifd.add(273, Long, 1, layout.size + iccLength);
        ifd.add(274, Short, 1, tiffOrientation(output.orientation));
        ifd.add(277, Short, 1, static_cast<uint32_t>(colors));
        ifd.add(278, Long, 1, static_cast<uint32_t>(output.height));
        ifd.add(279, Long, 1, stripByteCount(output));
    }
    ifd.add(282, Rational, 1, layout.rationals);
    ifd.add(283, Rational, 1, layout.rationals + 8);
    ifd.add(284, Short, 1, 1);
    ifd.add(296, Short, 1, 2);
    ifd.addText(305, layout.software, kSoftwareSize);
    ifd.addText(306, layout.dateTime, kDateTimeSize);
    ifd.addText(315, layout.artist, kNameFieldSize);
    // XMP's own rule for TIFF: the packet's bytes as BYTE, not as ASCII text.
    ifd.addText(700, layout.xmp, static_cast<int>(kSidecarAreaSize), Byte);
    ifd.add(34665, Long, 1, layout.exifCount);
    if (iccLength > 0)
        ifd.add(34675, Undefined, iccLength, layout.size);
    if (hasGpsData(output.gps))
        ifd.add(34853, Long, 1, layout.gpsCount);
}

// Four characters in file order, as an entry holds them in place.
uint32_t inPlace(const char (&text)[5]) {
    return static_cast<uint8_t>(text[0]) | static_cast<uint8_t>(text[1]) << 8 |
           static_cast<uint8_t>(text[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

void fillExifDirectory(Directory& exif, const TiffHeaderLayout& layout, const OutputImage& output) {
    exif.add(33434, Rational, 1, layout.rationals + 16);
    exif.add(33437, Rational, 1, layout.rationals + 24);
    float iso = std::clamp(output.isoSpeed, 0.0f, 65535.0f);
    exif.add(34855, Short, 1, static_cast<uint32_t>(iso));
    exif.add(36864, Undefined, 4, inPlace("0230")); // ExifVersion
    // DateTimeOriginal: the capture time, the text that DateTime holds too.
    if (output.timestamp > 0)
        exif.addText(36867, layout.dateTime, kDateTimeSize);
    exif.add(37386, Rational, 1, layout.rationals + 32);
    exif.add(40960, Undefined, 4, inPlace("0100")); // FlashpixVersion
    // ColorSpace: sRGB, else uncalibrated (the ICC profile names the space).
    exif.add(40961, Short, 1, output.outputColor == 1 ? 1 : 0xffff);
}

// True if at least one of the fractions starting at word `first` has a denominator; the odd words
// hold them.
bool anyDenominator(const GpsBlock& data, int first, int rationals) {
    for (int i = 0; i < rationals; ++i)
        if (data[first + 2 * i + 1] != 0)
            return true;
    return false;
}

// The GPS items the raw file has; a time, altitude, datum or date it lacks is
// left out rather than written as 00:00:00 or an empty text.
void fillGpsDirectory(Block& block, Directory& gps, const TiffHeaderLayout& layout,
                      const GpsBlock& data) {
    // Only words 0..25 are copied; the three references after them go directly into their entries.
    for (int i = 0; i < kGpsBlockWords; ++i)
        block.put32(layout.gpsBlock + 4 * i, data[i]);
    const uint8_t version[4] = {2, 2, 0, 0};
    gps.add(0, Byte, 4,
            version[0] | version[1] << 8 | version[2] << 16 |
                static_cast<uint32_t>(version[3]) << 24);
    gps.addLetter(1, static_cast<char>(data[29]));
    gps.add(2, Rational, 3, layout.gpsBlock);
    gps.addLetter(3, static_cast<char>(data[30]));
    gps.add(4, Rational, 3, layout.gpsBlock + 24);
    // Altitude is word 18, hence the offset 4 * 18 = 72. Its reference is dropped along with it.
    if (anyDenominator(data, 18, 1)) {
        gps.add(5, Byte, 1, data[31] & 0xff);
        gps.add(6, Rational, 1, layout.gpsBlock + 72);
    }
    if (anyDenominator(data, 12, 3))
        gps.add(7, Rational, 3, layout.gpsBlock + 48);
    if (*block.text(layout.gpsBlock + 80) != '\0')
        gps.addText(18, layout.gpsBlock + 80, 12);
    if (*block.text(layout.gpsBlock + 92) != '\0')
        gps.addText(29, layout.gpsBlock + 92, 12);
}

} // namespace

// Without GPS data the EXIF directory and its zero next-directory word fit
// into the room up to the bits-per-sample values.
static_assert(kTiffEntrySize * kExifEntryCapacity + 4 <=
              kTiffEntrySize * (kClassicExifEntries + kGpsEntryCount) + 4);

TiffHeaderLayout tiffHeaderLayout(bool hasGps, bool hasIccProfile) {
    TiffHeaderLayout l;
    l.entryCapacity = hasGps && hasIccProfile ? 25 : 24;
    l.directoryTerminators = hasGps;
    const int terminator = l.directoryTerminators ? 4 : 0;
    l.firstNext = l.firstEntries + kTiffEntrySize * l.entryCapacity;
    l.exifCount = l.firstNext + 4 + 2;
    l.exifEntries = l.exifCount + 2;
    l.exifCapacity = kExifEntryCapacity;
    const int exifRoom = hasGps ? kExifEntryCapacity : kClassicExifEntries;
    l.gpsCount = l.exifEntries + kTiffEntrySize * exifRoom + terminator + 2;
    l.gpsEntries = l.gpsCount + 2;
    l.bitsPerSample = l.gpsEntries + kTiffEntrySize * kGpsEntryCount + terminator;
    l.rationals = l.bitsPerSample + 4 * 2;
    l.gpsBlock = l.rationals + kRationalCount * 4;
    l.description = l.gpsBlock + kGpsBlockWords * 4;
    l.make = l.description + kDescriptionSize;
    l.model = l.make + kNameFieldSize;
    l.software = l.model + kNameFieldSize;
    l.dateTime = l.software + kSoftwareSize;
    l.artist = l.dateTime + kDateTimeSize;
    l.xmp = l.artist + kNameFieldSize;
    l.size = l.xmp + static_cast<int>(kSidecarAreaSize);
    return l;
}

void tiff_head_new(const OutputImage& output, tiff_hdr& header, int full) {
    const bool gps = hasGpsData(output.gps);
    header.layout = tiffHeaderLayout(gps, !output.iccProfile.empty());
    const TiffHeaderLayout& layout = header.layout;
    header.bytes.assign(layout.size, 0);
    Block block(header.bytes);

    block.put16(0, 'I' | 'I' << 8);
    block.put16(2, 42);
    block.put32(4, layout.firstCount);
    for (int c = 0; c < 4; ++c)
        block.put16(layout.bitsPerSample + 2 * c, static_cast<uint32_t>(output.outputBps));
    fillRationals(block, layout, output);
    fillTexts(block, layout, output);

    Directory first(block, layout.firstCount, layout.entryCapacity);
    fillFirstDirectory(first, layout, output, full != 0);
    Directory exif(block, layout.exifCount, layout.exifCapacity);
    fillExifDirectory(exif, layout, output);
    if (gps) {
        Directory gpsDirectory(block, layout.gpsCount, kGpsEntryCount);
        fillGpsDirectory(block, gpsDirectory, layout, output.gps);
    }
}

} // namespace zentavo::converter
