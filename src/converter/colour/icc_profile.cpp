/*
 * Builds a small matrix-and-curve ICC profile in memory for one output space. A first pass over
 * the tag list fixes the offsets and total size, then the header, tag directory and tag contents
 * are written into a zero-filled buffer. The colorants come from inverting the space's matrix, and
 * the curves from gamm[5], so deriveGammaValues must have filled gamm beforehand.
 */
#include "converter/colour/icc_profile.h"

#include "converter/colour/output_space.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <libraw/libraw.h>

namespace zentavo::converter {

namespace {

// Packs four characters with the first in the top byte, so "RGB " becomes 0x52474220. The array
// length of 5 makes the compiler reject text of another length.
constexpr uint32_t signature(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

// Big-endian words over a byte buffer.
class ProfileWriter {
  public:
    // Keeps a reference, so the buffer must outlive the writer and already have its full size;
    // writes are not bounds-checked.
    explicit ProfileWriter(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    void word(size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes_[offset + i] = uint8_t(value >> (24 - 8 * i));
    }
    // The terminating zero is copied too, so the destination needs one byte more than the text's
    // length.
    void text(size_t offset, const char* value) {
        std::memcpy(bytes_.data() + offset, value, std::strlen(value) + 1);
    }

  private:
    std::vector<uint8_t>& bytes_;
};

// Inverse of a 3x3 matrix through its normal equations (A^T A)^-1 A^T,
// Gauss-Jordan without pivoting; the matrices here are well conditioned.
void pseudoInverse(const double (*matrix)[3], double inverse[3][3]) {
    // The left half receives A^T A and the right half starts as the identity, which elimination
    // turns into the inverse of the left.
    double work[3][6] = {};
    for (int i = 0; i < 3; ++i) {
        work[i][i + 3] = 1;
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                work[i][j] += matrix[k][i] * matrix[k][j];
    }
    for (int i = 0; i < 3; ++i) {
        const double pivot = work[i][i];
        // A pivot this close to zero is left unscaled, since dividing by it would blow the row up.
        if (std::fabs(pivot) > 0.00001f)
            for (double& value : work[i])
                value /= pivot;
        for (int row = 0; row < 3; ++row) {
            if (row == i)
                continue;
            // Saved first because the loop below overwrites work[row][i] when j reaches i.
            const double factor = work[row][i];
            for (int j = 0; j < 6; ++j)
                work[row][j] -= work[i][j] * factor;
        }
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The result is stored transposed: inverse[i][j] is row j, column i of the true
            // inverse. The colorant loop relies on this when it reads inverse[primary][k].
            inverse[i][j] = 0;
            for (int k = 0; k < 3; ++k)
                inverse[i][j] += work[j][k + 3] * matrix[i][k];
        }
}

struct TagLayout {
    uint32_t signature;
    uint32_t size;
    uint32_t type;
};

constexpr TagLayout kTags[] = {
    {signature("cprt"), 36, signature("text")}, {signature("desc"), 60, signature("desc")},
    {signature("wtpt"), 20, signature("XYZ ")}, {signature("bkpt"), 20, signature("XYZ ")},
    {signature("rTRC"), 14, signature("curv")}, {signature("gTRC"), 14, signature("curv")},
    {signature("bTRC"), 14, signature("curv")}, {signature("rXYZ"), 20, signature("XYZ ")},
    {signature("gXYZ"), 20, signature("XYZ ")}, {signature("bXYZ"), 20, signature("XYZ ")},
};
constexpr int kTagCount = sizeof kTags / sizeof kTags[0];
constexpr size_t kHeaderSize = 128;
constexpr uint32_t kD50White[3] = {0xf351, 0x10000, 0x116cc}; // s15Fixed16

} // namespace

std::vector<uint8_t> buildIccProfile(int outputColor, const double gamm[6]) {
    size_t offsets[kTagCount];
    // Header, tag count and ten 12-byte directory entries: 128 + 4 + 120 = 252, the offset of the
    // first tag.
    size_t size = kHeaderSize + 4 + 12 * kTagCount;
    for (int i = 0; i < kTagCount; ++i) {
        offsets[i] = size;
        // Tags start on four-byte boundaries, so a 14-byte curve takes 16 bytes, while the
        // directory still records 14.
        size += (kTags[i].size + 3) & ~3u;
    }
    std::vector<uint8_t> bytes(size, 0);
    ProfileWriter out(bytes);

    out.word(0, uint32_t(size));
    out.word(8, 0x2100000); // version 2.1
    out.word(12, signature("mntr"));
    const uint32_t dataSpace = outputColor == 5 ? signature("XYZ ") : signature("RGB ");
    out.word(16, dataSpace);
    out.word(20, signature("XYZ "));
    out.word(36, signature("acsp"));
    out.word(48, signature("none"));
    // Rendering illuminant (D50) in the header.
    out.word(68, 0xf6d6);
    out.word(72, 0x10000);
    out.word(76, 0xd32d);

    out.word(kHeaderSize, kTagCount);
    for (int i = 0; i < kTagCount; ++i) {
        const size_t entry = kHeaderSize + 4 + 12 * i;
        out.word(entry, kTags[i].signature);
        out.word(entry + 4, uint32_t(offsets[i]));
        out.word(entry + 8, kTags[i].size);
        out.word(offsets[i], kTags[i].type);
    }

    // The tag has 36 bytes, 8 of them before the text, so the notice may have at most 27
    // characters plus its zero.
    out.text(offsets[0] + 8, kProfileNotice);
    // The description names the space and its tone curve, within its tag.
    char description[60 - 12];
    std::snprintf(description, sizeof description, "%s gamma %.4g toe slope %.4g",
                  outputSpaceName(outputColor), 1 / gamm[0], gamm[1]);
    // Counted with two terminating zeros, as LibRaw counts it.
    out.word(offsets[1] + 8, uint32_t(std::strlen(description) + 2));
    out.text(offsets[1] + 12, description);
    for (int i = 0; i < 3; ++i)
        out.word(offsets[2] + 8 + 4 * i, kD50White[i]);

    // A curve with a single entry is a plain gamma in 8.8 fixed point. For gamm[5] = 0.5 this is
    // 512, or 0x0200, meaning 2.0. It is shifted up because the two-byte field comes first in the
    // big-endian word; the word's other half falls into the tag's padding.
    const uint32_t gammaFixed = uint32_t(uint16_t(short(256 / gamm[5] + 0.5))) << 16;
    for (int i = 4; i < 7; ++i) {
        out.word(offsets[i] + 8, 1);
        out.word(offsets[i] + 12, gammaFixed);
    }

    // Colorants: the XYZ (D50) of each primary of the space.
    double inverse[3][3];
    pseudoInverse(outputSpaceMatrix(outputColor), inverse);
    for (int primary = 0; primary < 3; ++primary)
        for (int i = 0; i < 3; ++i) {
            double value = 0;
            for (int k = 0; k < 3; ++k)
                value += LibRaw_constants::xyzd50_srgb[i][k] * inverse[primary][k];
            // Rounded to 16.16 fixed point. Going through int32_t keeps negative colorants in
            // two's complement, as converting a negative double straight to unsigned is undefined.
            out.word(offsets[7 + primary] + 8 + 4 * i, uint32_t(int32_t(value * 0x10000 + 0.5)));
        }
    return bytes;
}

} // namespace zentavo::converter
