// Flat PSD: the header, then the colour-mode data, image resources and layer
// sections (skipped), then the composite image, planar, raw or PackBits.
#include "flat_readers.h"

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace zentavo::cameraraw {

namespace {

constexpr uint16_t kModeGrey = 1;
constexpr uint16_t kModeRgb = 3;
// This is 268,435,456 pixels, for example 16384 by 16384. It bounds the memory that a header alone
// can ask for.
constexpr int64_t kMaxPixels = int64_t{1} << 28;

// A reading position over the whole file in memory. Neither read nor here checks the bounds, so
// callers ask has first; that also keeps the position within the data and left from wrapping below
// zero.
class Bytes {
  public:
    explicit Bytes(std::vector<uint8_t> data) : data_(std::move(data)) {}
    bool has(size_t count) const { return at_ + count <= data_.size(); }
    // Big-endian, up to four bytes: 01 02 read with width 2 gives 258.
    uint32_t read(int width) {
        uint32_t value = 0;
        for (int i = 0; i < width; ++i)
            value = value << 8 | data_[at_++];
        return value;
    }
    // When too few bytes remain the position does not move.
    bool skip(size_t count) {
        if (!has(count))
            return false;
        at_ += count;
        return true;
    }
    // A section is a four-byte length followed by that many bytes; the length does not count
    // itself.
    bool skipSection() { return has(4) && skip(read(4)); }
    const uint8_t* here() const { return data_.data() + at_; }
    size_t left() const { return data_.size() - at_; }

  private:
    std::vector<uint8_t> data_;
    size_t at_ = 0;
};

struct PsdHeader {
    int channels = 0, height = 0, width = 0, depth = 0, mode = 0;
};

bool readHeader(Bytes& in, PsdHeader& header, std::string& error) {
    // The 26 bytes cover every read in this function (4 + 2 + 6 + 2 + 4 + 4 + 2 + 2), so none of
    // the later ones needs its own check.
    if (!in.has(26) || in.read(4) != 0x38425053 || in.read(2) != 1) {
        error = "not a PSD file";
        return false;
    }
    in.skip(6);
    header.channels = int(in.read(2));
    header.height = int(in.read(4));
    header.width = int(in.read(4));
    header.depth = int(in.read(2));
    header.mode = int(in.read(2));
    // A stored size above 2147483647 turns negative as an int and is refused here. The product is
    // taken in 64 bits so that it cannot overflow before the comparison.
    if (header.width <= 0 || header.height <= 0 ||
        int64_t(header.width) * header.height > kMaxPixels)
        error = "the PSD image has no usable size";
    else if (header.depth != 8 && header.depth != 16)
        error = "only 8- and 16-bit PSD images are read";
    else if (!(header.mode == kModeRgb && header.channels >= 3) &&
             !(header.mode == kModeGrey && header.channels >= 1))
        error = "only grey and RGB PSD images are read";
    else
        return true;
    return false;
}

// One channel's rows, unpacked from PackBits into `plane`.
bool unpackBits(const uint8_t* source, size_t length, uint8_t* plane, size_t size) {
    size_t in = 0, out = 0;
    while (in < length && out < size) {
        // The signed count byte picks the case: 0 to 127 copies count + 1 bytes, -1 to -127
        // repeats the next byte 1 - count times, and -128 does nothing. So FE 07 02 01 02 03
        // unpacks to 7 7 7 1 2 3.
        const int8_t count = int8_t(source[in++]);
        if (count >= 0) {
            const size_t run = size_t(count) + 1;
            // Both ends are checked before copying, so a damaged run can neither read past the
            // row's data nor write past its place in the plane.
            if (in + run > length || out + run > size)
                return false;
            std::copy(source + in, source + in + run, plane + out);
            in += run;
            out += run;
        } else if (count != -128) {
            const size_t run = size_t(1 - count);
            if (in >= length || out + run > size)
                return false;
            std::fill(plane + out, plane + out + run, source[in++]);
            out += run;
        }
    }
    // A row that ends early is an error; packed bytes left over after a full row are ignored.
    return out == size;
}

// All channels' planes, raw bytes, one after the other.
bool readPlanes(Bytes& in, const PsdHeader& header, std::vector<uint8_t>& planes,
                std::string& error) {
    const size_t rowBytes = size_t(header.width) * size_t(header.depth / 8);
    const size_t planeBytes = rowBytes * size_t(header.height);
    const size_t rows = size_t(header.height) * size_t(header.channels);
    planes.resize(planeBytes * size_t(header.channels));
    // When the two bytes are missing, 99 matches neither branch below and leads to the error at
    // the end.
    const uint32_t compression = in.has(2) ? in.read(2) : 99;
    if (compression == 0 && in.left() >= planes.size()) {
        std::copy(in.here(), in.here() + planes.size(), planes.begin());
        return true;
    }
    // The packed lengths of all rows of all channels come first, two bytes each, and the packed
    // data follows them.
    if (compression == 1 && in.has(rows * 2)) {
        std::vector<size_t> lengths(rows);
        for (size_t& length : lengths)
            length = in.read(2);
        // Rows count on through the channels: with a height of 100, row 100 is the first row of
        // the second channel.
        for (size_t row = 0; row < rows; ++row) {
            if (!in.has(lengths[row]) ||
                !unpackBits(in.here(), lengths[row], planes.data() + row * rowBytes, rowBytes)) {
                error = "the PSD image data is damaged";
                return false;
            }
            // The stored length moves the position, not the bytes actually used, so the next row
            // starts in the right place.
            in.skip(lengths[row]);
        }
        return true;
    }
    error = "the PSD image data is missing or compressed in a way not read here";
    return false;
}

// With headerOnly the result has the size but no samples. The three sections must still be
// complete, but the composite is not looked at, so damage there shows up only in readPsd.
std::optional<Image> parsePsd(const fs::path& path, bool headerOnly, std::string& error) {
    // A file that cannot be opened gives no bytes, and readHeader refuses that.
    std::ifstream file(path, std::ios::binary);
    Bytes in(std::vector<uint8_t>((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>()));
    PsdHeader header;
    if (!readHeader(in, header, error))
        return std::nullopt;
    if (!in.skipSection() || !in.skipSection() || !in.skipSection()) {
        error = "the PSD file is cut short";
        return std::nullopt;
    }
    Image image;
    image.width = header.width;
    image.height = header.height;
    image.depth = header.depth;
    // RGB keeps at most four channels and grey just the first. Further channels are unpacked with
    // the rest and then left out.
    image.planes = header.mode == kModeRgb ? std::min(header.channels, 4) : 1;
    if (headerOnly)
        return image;
    std::vector<uint8_t> planes;
    if (!readPlanes(in, header, planes, error))
        return std::nullopt;
    const size_t pixels = size_t(image.width) * size_t(image.height);
    const size_t bytesPerSample = size_t(image.depth / 8);
    if (image.depth == 16)
        image.samples16.resize(pixels * image.planes);
    else
        image.samples8.resize(pixels * image.planes);
    for (size_t p = 0; p < pixels; ++p)
        for (int c = 0; c < image.planes; ++c) {
            // Planes become interleaved samples: in an 8-bit RGB image of 6 pixels, channel 1 of
            // pixel 2 moves from byte 1 * 6 + 2 = 8 to sample 2 * 3 + 1 = 7. At 16 bits the high
            // byte comes first.
            const uint8_t* sample = planes.data() + (size_t(c) * pixels + p) * bytesPerSample;
            if (image.depth == 16)
                image.samples16[p * image.planes + c] = uint16_t(sample[0] << 8 | sample[1]);
            else
                image.samples8[p * image.planes + c] = sample[0];
        }
    return image;
}

} // namespace

bool readablePsd(const fs::path& path) {
    std::string error;
    return parsePsd(path, true, error).has_value();
}

std::optional<Image> readPsd(const fs::path& path, std::string& error) {
    return parsePsd(path, false, error);
}

} // namespace zentavo::cameraraw
