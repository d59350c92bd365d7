#include "converter/output/jpeg_exif.h"

#include "converter/output/tiff_rationals.h"
#include "shared/text_helpers.h"

#include <cmath>
#include <cstring>
#include <string>

namespace zentavo::converter {

namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kApp0 = 0xE0;
constexpr uint8_t kApp1 = 0xE1;
constexpr char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint16_t kTagOrientation = 274;

enum TiffType : uint16_t { kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7 };

struct Segment {
    uint8_t marker;
    std::size_t start;  // of its marker
    std::size_t length; // marker and length word included
};

// The segments before the picture data, as far as they are whole.
std::vector<Segment> headerSegments(std::span<const uint8_t> jpeg) {
    std::vector<Segment> segments;
    if (jpeg.size() < 4 || jpeg[0] != kMarker || jpeg[1] != kStartOfImage)
        return segments;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == kMarker) {
        const uint8_t marker = jpeg[at + 1];
        if (marker == kStartOfScan || marker == kEndOfImage || marker == kMarker)
            break;
        const std::size_t length = 2 + (jpeg[at + 2] << 8 | jpeg[at + 3]);
        if (length < 4 || at + length > jpeg.size())
            break;
        segments.push_back({marker, at, length});
        at += length;
    }
    return segments;
}

bool isExif(std::span<const uint8_t> jpeg, const Segment& segment) {
    return segment.marker == kApp1 && segment.length >= 4 + sizeof kExifHeader + 8 &&
           std::memcmp(&jpeg[segment.start + 4], kExifHeader, sizeof kExifHeader) == 0;
}

// The TIFF structure of an EXIF segment, read in its own byte order.
class TiffView {
  public:
    explicit TiffView(std::span<const uint8_t> tiff) : tiff_(tiff), big_(tiff[0] == 'M') {}

    uint32_t number(std::size_t at, int size) const {
        uint32_t value = 0;
        for (int i = 0; i < size; ++i)
            value = value << 8 | tiff_[at + (big_ ? i : size - 1 - i)];
        return value;
    }

    void append(std::vector<uint8_t>& bytes, uint32_t value, int size) const {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> 8 * (big_ ? size - 1 - i : i)));
    }

    // Where the first directory lies and how many entries it has, when the
    // header is sound and the directory, next-directory word included, lies
    // whole inside.
    bool firstDirectory(uint32_t& at, uint32_t& entries) const {
        if (!(tiff_[0] == tiff_[1] && (tiff_[0] == 'I' || tiff_[0] == 'M')) || number(2, 2) != 42)
            return false;
        at = number(4, 4);
        if (at < 8 || at > tiff_.size() || tiff_.size() - at < 2)
            return false;
        entries = number(at, 2);
        return tiff_.size() - at >= 2 + 12 * static_cast<std::size_t>(entries) + 4;
    }

    std::span<const uint8_t> bytes(std::size_t at, std::size_t size) const {
        return tiff_.subspan(at, size);
    }

  private:
    std::span<const uint8_t> tiff_;
    bool big_;
};

// Whether the first directory of the TIFF structure holds `tag`.
bool firstDirectoryHas(std::span<const uint8_t> tiff, uint16_t tag) {
    const TiffView view(tiff);
    const uint32_t directory = view.number(4, 4);
    if (directory > tiff.size() || tiff.size() - directory < 2)
        return false;
    const uint32_t entries = view.number(directory, 2);
    for (uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + 12 * static_cast<std::size_t>(i);
        if (entry + 12 > tiff.size())
            return false;
        if (view.number(entry, 2) == tag)
            return true;
    }
    return false;
}

constexpr std::size_t kTiffStart = 4 + sizeof kExifHeader; // inside an EXIF segment
constexpr std::size_t kMaxSegmentLength = 2 + 65535;       // marker and length word included

std::span<const uint8_t> tiffOf(std::span<const uint8_t> jpeg, const Segment& segment) {
    return jpeg.subspan(segment.start + kTiffStart, segment.length - kTiffStart);
}

// The camera's EXIF segment with an Orientation entry in its first directory.
// Offsets in the sub-directories and maker notes count from the TIFF header,
// so nothing the camera wrote may move: a copy of the first directory with
// the new entry goes at the end of the segment and the header points at it.
// Empty when the directory cannot be read or the segment would outgrow the
// 64 KB a JPEG segment can hold.
std::vector<uint8_t> exifWithOrientation(std::span<const uint8_t> segment, int orientation) {
    const TiffView view(segment.subspan(kTiffStart));
    uint32_t directory = 0, entries = 0;
    if (!view.firstDirectory(directory, entries) || entries >= 0xFFFF)
        return {};
    std::vector<uint8_t> rebuilt(segment.begin(), segment.end());
    if ((rebuilt.size() - kTiffStart) % 2 != 0)
        rebuilt.push_back(0); // directories start on a word boundary
    const auto copyAt = static_cast<uint32_t>(rebuilt.size() - kTiffStart);
    view.append(rebuilt, entries + 1, 2);
    bool added = false;
    auto addOrientation = [&] {
        view.append(rebuilt, kTagOrientation, 2);
        view.append(rebuilt, kShort, 2);
        view.append(rebuilt, 1, 4);
        view.append(rebuilt, static_cast<uint32_t>(orientation), 2);
        view.append(rebuilt, 0, 2);
        added = true;
    };
    for (uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + 12 * static_cast<std::size_t>(i);
        if (!added && view.number(entry, 2) > kTagOrientation)
            addOrientation();
        const std::span<const uint8_t> bytes = view.bytes(entry, 12);
        rebuilt.insert(rebuilt.end(), bytes.begin(), bytes.end());
    }
    if (!added)
        addOrientation();
    const std::span<const uint8_t> next = view.bytes(directory + 2 + 12 * std::size_t{entries}, 4);
    rebuilt.insert(rebuilt.end(), next.begin(), next.end());
    if (rebuilt.size() > kMaxSegmentLength)
        return {};
    const std::size_t length = rebuilt.size() - 2;
    rebuilt[2] = static_cast<uint8_t>(length >> 8);
    rebuilt[3] = static_cast<uint8_t>(length);
    std::vector<uint8_t> header;
    view.append(header, copyAt, 4);
    std::copy(header.begin(), header.end(), rebuilt.begin() + kTiffStart + 4);
    return rebuilt;
}

// A little-endian TIFF structure of directories and their values.
class ExifBuilder {
  public:
    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        std::vector<uint8_t> value;
    };

    ExifBuilder() { bytes_ = {'I', 'I', 42, 0, 8, 0, 0, 0}; }

    // Appends a directory of `entries` (in ascending tag order) and its
    // values; where the value of entry `patched` lies, for a later offset.
    std::size_t addDirectory(const std::vector<Entry>& entries, std::size_t patched = SIZE_MAX) {
        const std::size_t start = bytes_.size();
        std::size_t data = start + 2 + 12 * entries.size() + 4;
        std::size_t patchAt = 0;
        put(entries.size(), 2);
        std::vector<uint8_t> values;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& entry = entries[i];
            put(entry.tag, 2);
            put(entry.type, 2);
            put(entry.count, 4);
            if (i == patched)
                patchAt = bytes_.size();
            if (entry.value.size() <= 4) {
                std::vector<uint8_t> inPlace = entry.value;
                inPlace.resize(4, 0);
                bytes_.insert(bytes_.end(), inPlace.begin(), inPlace.end());
            } else {
                put(data + values.size(), 4);
                values.insert(values.end(), entry.value.begin(), entry.value.end());
                if (values.size() % 2 != 0)
                    values.push_back(0);
            }
        }
        put(0, 4); // no next directory
        bytes_.insert(bytes_.end(), values.begin(), values.end());
        return patchAt;
    }

    std::size_t size() const { return bytes_.size(); }
    void patch(std::size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = static_cast<uint8_t>(value >> 8 * i);
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    void put(std::size_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes_.push_back(static_cast<uint8_t>(value >> 8 * i));
    }
    std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> littleEndian(std::initializer_list<uint32_t> words, int size) {
    std::vector<uint8_t> bytes;
    for (uint32_t word : words)
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<uint8_t>(word >> 8 * i));
    return bytes;
}

ExifBuilder::Entry rationalEntry(uint16_t tag, Rational value) {
    return {tag, kRational, 1, littleEndian({value.numerator, value.denominator}, 4)};
}

bool textEntry(uint16_t tag, const char* text, ExifBuilder::Entry& entry) {
    if (text == nullptr)
        return false;
    std::string value(text, strnlen(text, 63));
    while (!value.empty() && value.back() == ' ')
        value.pop_back();
    if (value.empty())
        return false;
    entry = {tag, kAscii, static_cast<uint32_t>(value.size() + 1),
             std::vector<uint8_t>(value.c_str(), value.c_str() + value.size() + 1)};
    return true;
}

bool isGiven(float value) {
    return std::isfinite(value) && value > 0 && value < 1e6f;
}

// Short exposures as 1/N, the way cameras write them.
Rational exposureRational(float seconds) {
    if (seconds < 1) {
        const long denominator = std::lround(1 / static_cast<double>(seconds));
        if (denominator > 0 && denominator < 100000 &&
            std::fabs(1.0 / denominator - seconds) <= 1e-3 * seconds)
            return {1, static_cast<uint32_t>(denominator)};
    }
    return decimalRational(seconds);
}

std::vector<ExifBuilder::Entry> shotEntries(const JpegShot& shot) {
    std::vector<ExifBuilder::Entry> entries;
    if (isGiven(shot.shutter))
        entries.push_back(rationalEntry(33434, exposureRational(shot.shutter)));
    if (isGiven(shot.aperture))
        entries.push_back(rationalEntry(33437, decimalRational(shot.aperture)));
    if (isGiven(shot.isoSpeed) && shot.isoSpeed < 65536)
        entries.push_back({34855, kShort, 1, littleEndian({static_cast<uint32_t>(shot.isoSpeed)}, 2)});
    entries.push_back({36864, kUndefined, 4, {'0', '2', '3', '0'}}); // ExifVersion
    std::tm local{};
    const std::time_t captured = shot.timestamp;
    if (captured > 0 && localtime_r(&captured, &local) != nullptr) {
        char text[20];
        sprintf_s(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        entries.push_back({36867, kAscii, 20, std::vector<uint8_t>(text, text + 20)});
    }
    entries.push_back({37121, kUndefined, 4, {1, 2, 3, 0}}); // ComponentsConfiguration: YCbCr
    if (isGiven(shot.focalLength))
        entries.push_back(rationalEntry(37386, decimalRational(shot.focalLength)));
    entries.push_back({40960, kUndefined, 4, {'0', '1', '0', '0'}}); // FlashpixVersion
    // ColorSpace: uncalibrated, for the camera may have used any space.
    entries.push_back({40961, kShort, 1, littleEndian({0xffff}, 2)});
    if (shot.width > 0 && shot.height > 0) {
        entries.push_back({40962, kLong, 1, littleEndian({static_cast<uint32_t>(shot.width)}, 4)});
        entries.push_back({40963, kLong, 1, littleEndian({static_cast<uint32_t>(shot.height)}, 4)});
    }
    return entries;
}

} // namespace

bool jpegHasOrientation(std::span<const uint8_t> jpeg) {
    for (const Segment& segment : headerSegments(jpeg))
        if (isExif(jpeg, segment) && firstDirectoryHas(tiffOf(jpeg, segment), kTagOrientation))
            return true;
    return false;
}

std::vector<uint8_t> exifSegment(const JpegShot& shot) {
    std::vector<ExifBuilder::Entry> first;
    ExifBuilder::Entry text;
    if (textEntry(271, shot.make, text))
        first.push_back(text);
    if (textEntry(272, shot.model, text))
        first.push_back(text);
    first.push_back({kTagOrientation, kShort, 1,
                     littleEndian({static_cast<uint32_t>(shot.orientation)}, 2)});
    // What every EXIF reader expects of a JPEG: 72 pixels per inch, centred
    // chroma samples.
    first.push_back(rationalEntry(282, {72, 1}));
    first.push_back(rationalEntry(283, {72, 1}));
    first.push_back({296, kShort, 1, littleEndian({2}, 2)});
    first.push_back({531, kShort, 1, littleEndian({1}, 2)});
    first.push_back({34665, kLong, 1, littleEndian({0}, 4)}); // ExifIFD, set below
    ExifBuilder tiff;
    const std::size_t exifPointer = tiff.addDirectory(first, first.size() - 1);
    tiff.patch(exifPointer, static_cast<uint32_t>(tiff.size()));
    tiff.addDirectory(shotEntries(shot));

    const std::size_t length = 2 + sizeof kExifHeader + tiff.size();
    std::vector<uint8_t> segment(4 + sizeof kExifHeader);
    segment[0] = kMarker;
    segment[1] = kApp1;
    segment[2] = static_cast<uint8_t>(length >> 8);
    segment[3] = static_cast<uint8_t>(length);
    std::memcpy(&segment[4], kExifHeader, sizeof kExifHeader);
    segment.insert(segment.end(), tiff.bytes().begin(), tiff.bytes().end());
    return segment;
}

std::vector<uint8_t> thumbnailJpeg(std::span<const uint8_t> jpeg, const JpegShot& shot) {
    std::vector<uint8_t> stored(jpeg.begin(), jpeg.end());
    if (shot.orientation == 1 || jpegHasOrientation(jpeg))
        return stored;
    if (jpeg.size() < 4 || jpeg[0] != kMarker || jpeg[1] != kStartOfImage)
        return stored;
    const std::vector<Segment> segments = headerSegments(jpeg);
    const auto at = [](std::size_t offset) { return static_cast<std::ptrdiff_t>(offset); };
    for (const Segment& segment : segments) {
        if (!isExif(jpeg, segment))
            continue;
        // Readers take the first EXIF segment; it gains the orientation.
        const std::vector<uint8_t> exif =
            exifWithOrientation(jpeg.subspan(segment.start, segment.length), shot.orientation);
        if (exif.empty())
            return stored;
        stored.erase(stored.begin() + at(segment.start),
                     stored.begin() + at(segment.start + segment.length));
        stored.insert(stored.begin() + at(segment.start), exif.begin(), exif.end());
        return stored;
    }
    // JFIF wants its segment first; EXIF follows it.
    std::size_t insertAt = 2;
    if (!segments.empty() && segments.front().marker == kApp0)
        insertAt = segments.front().start + segments.front().length;
    const std::vector<uint8_t> exif = exifSegment(shot);
    stored.insert(stored.begin() + at(insertAt), exif.begin(), exif.end());
    return stored;
}

} // namespace zentavo::converter
