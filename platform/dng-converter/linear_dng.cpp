/*
 * Writes a demosaiced image as an uncompressed 16-bit DNG through libtiff, and can then embed the
 * original raw file in it. writeLinearDng has to return, and so close the file, before
 * embedOriginalRaw reads that file back whole. The second step edits the bytes in memory: it reads
 * the first directory, appends the new values and a new directory at the end, and repoints the
 * header. Existing data keeps its offsets, so nothing else is rewritten. Neither function deletes
 * a partly written file when it throws.
 */
#include "linear_dng.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <tiffio.h>

namespace zentavo::dngconverter {

namespace {

constexpr uint16_t kPhotometricLinearRaw = 34892;
constexpr uint16_t kIlluminantD65 = 21;
constexpr uint8_t kDngVersion[4] = {1, 4, 0, 0};
constexpr uint8_t kDngBackwardVersion[4] = {1, 1, 0, 0};

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

TiffFile openTiff(const std::filesystem::path& path, const char* mode) {
    TiffFile tiff(TIFFOpen(path.c_str(), mode));
    if (!tiff)
        throw std::runtime_error("cannot open " + path.string() + " for writing");
    return tiff;
}

// Runs before the first scanline, because libtiff refuses to change layout tags once image data
// has been written. TIFFSetField is variadic: the casts give an argument the type libtiff reads,
// which the compiler can't check.
void setLinearTags(TIFF* tiff, const LinearImage& image) {
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, kPhotometricLinearRaw);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(image.orientation));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(1));
    TIFFSetField(tiff, TIFFTAG_MAKE, image.make.c_str());
    TIFFSetField(tiff, TIFFTAG_MODEL, image.model.c_str());
    TIFFSetField(tiff, TIFFTAG_SOFTWARE, "Adobe DNG Converter");
    TIFFSetField(tiff, TIFFTAG_DNGVERSION, kDngVersion);
    TIFFSetField(tiff, TIFFTAG_DNGBACKWARDVERSION, kDngBackwardVersion);
    const std::string unique = image.make + " " + image.model;
    TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, unique.c_str());
    // White matches the 0 to 65535 scale of LinearImage's pixels. No black level is written, and
    // DNG then takes it as 0.
    const uint32_t white = 65535;
    TIFFSetField(tiff, TIFFTAG_WHITELEVEL, 1, &white);
    // libtiff takes rational arrays as float, so the doubles are narrowed first; the double array
    // itself would be misread.
    float matrix[9];
    for (int i = 0; i < 9; ++i)
        matrix[i] = float(image.colorMatrix[size_t(i)]);
    TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, kIlluminantD65);
    const float neutral[3] = {float(image.neutral[0]), float(image.neutral[1]),
                              float(image.neutral[2])};
    TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
}

// The original raw file goes into the first directory by hand: libtiff
// counts this tag's bytes in 16 bits, too few for a raw file.
constexpr uint16_t kTagOriginalRawFileName = 50827;
constexpr uint16_t kTagOriginalRawFileData = 50828;
constexpr uint16_t kTypeByte = 1;
constexpr uint16_t kTypeUndefined = 7;

// One 12-byte directory entry. `value` stays as raw bytes, so entries read from the file can be
// written back unchanged whatever their type.
struct IfdEntry {
    uint16_t tag, type;
    uint32_t count;
    std::array<uint8_t, 4> value; // inline value or offset, in the file's byte order
};

std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A classic TIFF file in memory, in either byte order.
class TiffBytes {
  public:
    explicit TiffBytes(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
        // The order mark, the number 42 and the directory's offset fill 8 bytes. `little_` has to
        // be set before the first get(), which depends on it.
        if (bytes_.size() < 8 ||
            !(bytes_[0] == bytes_[1] && (bytes_[0] == 'I' || bytes_[0] == 'M')))
            throw std::runtime_error("not a TIFF file");
        little_ = bytes_[0] == 'I';
        if (get(2, 2) != 42)
            throw std::runtime_error("not a classic TIFF file");
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }

    std::vector<IfdEntry> firstDirectory() const {
        const uint32_t at = get(4, 4);
        const uint32_t count = at + 2 <= bytes_.size() ? get(at, 2) : 0;
        // A directory takes 2 + 12 * count + 4 bytes, so 20 entries need 246. An offset past the
        // end gives count 0 and is refused here too.
        if (!count || at + 2 + size_t(count) * 12 + 4 > bytes_.size())
            throw std::runtime_error("the DNG's first directory is damaged");
        std::vector<IfdEntry> entries(count);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t e = at + 2 + size_t(i) * 12;
            entries[i] = {uint16_t(get(e, 2)), uint16_t(get(e + 2, 2)), get(e + 4, 4), {}};
            std::copy_n(bytes_.begin() + long(e + 8), 4, entries[i].value.begin());
        }
        // Keeps the link to the following directory for replaceFirstDirectory. Without this call
        // first, the link would be written as 0 and later directories lost.
        next_ = get(at + 2 + size_t(count) * 12, 4);
        return entries;
    }

    // Stores `data` (inline when it fits in four bytes) and returns its entry.
    IfdEntry appendValue(uint16_t tag, uint16_t type, const std::vector<uint8_t>& data) {
        // The count equals the byte count because both types used here have one-byte elements; a
        // wider type would need a division.
        IfdEntry entry{tag, type, uint32_t(data.size()), {}};
        // The name "a.b" with its zero byte is 4 bytes and goes into the entry itself, while
        // longer data is stored at an even offset, as TIFF asks.
        if (data.size() <= 4) {
            std::copy(data.begin(), data.end(), entry.value.begin());
            return entry;
        }
        align();
        entry.value = encode(uint32_t(bytes_.size()));
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return entry;
    }

    // Writes `entries` as a new first directory at the end of the file.
    void replaceFirstDirectory(std::vector<IfdEntry> entries) {
        // TIFF requires entries in ascending tag order, and the new tags were added at the end.
        std::sort(entries.begin(), entries.end(),
                  [](const IfdEntry& a, const IfdEntry& b) { return a.tag < b.tag; });
        align();
        const uint32_t at = uint32_t(bytes_.size());
        put(uint32_t(entries.size()), 2);
        for (const IfdEntry& entry : entries) {
            put(entry.tag, 2);
            put(entry.type, 2);
            put(entry.count, 4);
            bytes_.insert(bytes_.end(), entry.value.begin(), entry.value.end());
        }
        put(next_, 4);
        const auto offset = encode(at);
        std::copy(offset.begin(), offset.end(), bytes_.begin() + 4);
    }

  private:
    uint32_t get(size_t at, int width) const {
        uint32_t value = 0;
        for (int i = 0; i < width; ++i) {
            // Takes the most significant byte first: little-endian 2A 00 is read as 00, then 2A,
            // giving 42. Callers check the range beforehand.
            const uint32_t byte = bytes_[at + size_t(little_ ? width - 1 - i : i)];
            value = value << 8 | byte;
        }
        return value;
    }
    std::array<uint8_t, 4> encode(uint32_t value) const {
        std::array<uint8_t, 4> out{};
        for (int i = 0; i < 4; ++i)
            out[size_t(i)] = uint8_t(value >> (8 * (little_ ? i : 3 - i)));
        return out;
    }
    void put(uint32_t value, int width) {
        for (int i = 0; i < width; ++i)
            bytes_.push_back(uint8_t(value >> (8 * (little_ ? i : width - 1 - i))));
    }
    void align() {
        if (bytes_.size() % 2)
            bytes_.push_back(0);
    }

    std::vector<uint8_t> bytes_;
    bool little_ = true;
    mutable uint32_t next_ = 0;
};

} // namespace

void writeLinearDng(const std::filesystem::path& path, const LinearImage& image) {
    TiffFile tiff = openTiff(path, "w");
    setLinearTags(tiff.get(), image);
    // TIFFWriteScanline takes a non-const buffer and may swap its bytes in place, so each row is
    // copied out of the image.
    std::vector<uint16_t> row(size_t(image.width) * 3);
    for (int y = 0; y < image.height; ++y) {
        const auto* first = image.pixels.data() + size_t(y) * row.size();
        std::copy(first, first + row.size(), row.begin());
        if (TIFFWriteScanline(tiff.get(), row.data(), uint32_t(y), 0) < 0)
            throw std::runtime_error("cannot write " + path.string());
    }
    // Done explicitly because TIFFClose returns no status, so a late write error would go
    // unnoticed.
    if (!TIFFWriteDirectory(tiff.get()) || TIFFFlush(tiff.get()) != 1)
        throw std::runtime_error("cannot write " + path.string());
}

void embedOriginalRaw(const std::filesystem::path& dng, const std::filesystem::path& original) {
    TiffBytes file(readBytes(dng));
    const std::vector<uint8_t> raw = readBytes(original);
    const std::string name = original.filename().string();
    std::vector<uint8_t> nameBytes(name.begin(), name.end());
    nameBytes.push_back(0);
    std::vector<IfdEntry> entries = file.firstDirectory();
    // Drops entries from an earlier embedding, so that neither tag appears twice in the directory.
    std::erase_if(entries, [](const IfdEntry& e) {
        return e.tag == kTagOriginalRawFileName || e.tag == kTagOriginalRawFileData;
    });
    entries.push_back(file.appendValue(kTagOriginalRawFileName, kTypeByte, nameBytes));
    entries.push_back(file.appendValue(kTagOriginalRawFileData, kTypeUndefined, raw));
    file.replaceFirstDirectory(entries);
    std::ofstream out(dng, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes().data()),
              std::streamsize(file.bytes().size()));
    // Closing flushes the buffer, so a failed last write shows in the stream state tested next.
    out.close();
    if (!out)
        throw std::runtime_error("cannot embed the original raw file into " + dng.string());
}

} // namespace zentavo::dngconverter
