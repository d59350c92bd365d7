// Camera Raw's rendering of our own linear DNG against a reference rendering
// of the same pixels written out plainly: levels, as-shot neutral, the
// camera-to-sRGB matrix from the DNG's colour matrix, the sRGB curve.
#include "entry_driver.h"
#include "standin_root.h"
#include "support/test_support.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <tiffio.h>

namespace fs = std::filesystem;
using namespace zentavo::test;

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

struct LinearDng {
    int width = 0, height = 0;
    std::vector<uint16_t> samples;
    double black = 0, white = 65535;
    std::array<double, 3> neutral{1, 1, 1};
    Matrix colorMatrix{};
};

// libtiff hands back a pointer to its own array, so the values are copied out before the directory
// changes or the file closes. With a missing tag or fewer than count values, out keeps what it
// had, which lets callers preset a default.
template <typename T> bool floats(TIFF* tiff, uint32_t tag, T* out, size_t count) {
    uint16_t n = 0;
    float* values = nullptr;
    if (!TIFFGetField(tiff, tag, &n, &values) || n < count)
        return false;
    for (size_t i = 0; i < count; ++i)
        out[i] = values[i];
    return true;
}

bool readLinearDng(const fs::path& path, LinearDng& dng) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return false;
    double matrix[9];
    // Both tags are read from the first directory, so this has to come before the switch to the
    // sub-directory below.
    bool ok = floats(tiff, TIFFTAG_COLORMATRIX1, matrix, 9) &&
              floats(tiff, TIFFTAG_ASSHOTNEUTRAL, dng.neutral.data(), 3);
    // The tag is row by row: i = 5 goes to row 1, column 2.
    for (int i = 0; i < 9; ++i)
        dng.colorMatrix[size_t(i / 3)][size_t(i % 3)] = matrix[i];
    uint16_t subCount = 0;
    uint64_t* subIfds = nullptr;
    // A file with sub-directories has its full image read from the first of them; without any, the
    // current directory is used.
    if (ok && TIFFGetField(tiff, TIFFTAG_SUBIFD, &subCount, &subIfds) && subCount > 0)
        ok = TIFFSetSubDirectory(tiff, subIfds[0]);
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // The result is ignored on purpose: without the tag, black stays 0. One level serves all three
    // channels.
    floats(tiff, TIFFTAG_BLACKLEVEL, &dng.black, 1);
    uint16_t whiteCount = 0;
    uint32_t* white = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_WHITELEVEL, &whiteCount, &white) && whiteCount)
        dng.white = white[0];
    dng.width = int(width);
    dng.height = int(height);
    dng.samples.resize(size_t(width) * height * 3);
    // The first failed scanline ends the loop, and an earlier failure skips it, so the file is
    // still closed below.
    for (uint32_t y = 0; ok && y < height; ++y)
        ok = TIFFReadScanline(tiff, dng.samples.data() + size_t(y) * width * 3, y, 0) >= 0;
    TIFFClose(tiff);
    return ok && width > 0;
}

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix p{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                p[i][j] += a[i][k] * b[k][j];
    return p;
}

// Adjugate over determinant, so m must not be singular. The cyclic indices supply the cofactor
// signs: for i = 0, j = 1 they are a = 2, b = 0, c = 1, d = 2, giving m[2][1] * m[0][2] - m[2][2]
// * m[0][1].
Matrix inverse(const Matrix& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            r[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
        }
    return r;
}

// Camera values to linear sRGB: the inverse of (XYZ to camera) x (sRGB to
// XYZ), its rows first scaled so that white stays white.
Matrix cameraToSrgb(const Matrix& xyzToCamera) {
    constexpr Matrix kSrgbToXyz{{{0.4124564, 0.3575761, 0.1804375},
                                 {0.2126729, 0.7151522, 0.0721750},
                                 {0.0193339, 0.1191920, 0.9503041}}};
    Matrix srgbToCamera = multiply(xyzToCamera, kSrgbToXyz);
    for (auto& row : srgbToCamera) {
        // A row's sum is the camera's answer to sRGB white. A row of 0.4, 0.8, 0.4 sums to 1.6 and
        // becomes 0.25, 0.5, 0.25, so white gives 1 in each channel and the inverse maps it back
        // to white.
        const double sum = row[0] + row[1] + row[2];
        for (double& v : row)
            v /= sum;
    }
    return inverse(srgbToCamera);
}

double srgb(double linear) {
    // The matrix can give values outside 0 to 1 for saturated colours, and pow needs a base that
    // is not negative.
    linear = std::clamp(linear, 0.0, 1.0);
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

std::vector<uint16_t> referenceRendering(const LinearDng& dng) {
    std::array<double, 3> gain{};
    for (int c = 0; c < 3; ++c)
        gain[size_t(c)] = 1 / dng.neutral[size_t(c)];
    // Dividing by the smallest gain keeps every multiplier at 1 or more. A neutral of 0.5, 1, 0.7
    // gives 2, 1 and about 1.43, so a sample at the white level reaches 1 in each channel.
    const double smallest = *std::min_element(gain.begin(), gain.end());
    const Matrix toSrgb = cameraToSrgb(dng.colorMatrix);
    std::vector<uint16_t> out(dng.samples.size());
    for (size_t p = 0; p < dng.samples.size(); p += 3) {
        std::array<double, 3> camera{};
        // Clipping comes before the matrix, so an overexposed pixel enters it as 1, 1, 1 and stays
        // white instead of taking a tint.
        for (size_t c = 0; c < 3; ++c)
            camera[c] = std::clamp((dng.samples[p + c] - dng.black) / (dng.white - dng.black) *
                                       gain[c] / smallest,
                                   0.0, 1.0);
        for (size_t c = 0; c < 3; ++c) {
            const double linear =
                toSrgb[c][0] * camera[0] + toSrgb[c][1] * camera[1] + toSrgb[c][2] * camera[2];
            out[p + c] = uint16_t(std::lround(srgb(linear) * 65535));
        }
    }
    return out;
}

} // namespace

TEST(CameraRawRendering, OurLinearDngRendersLikeAPlainReference) {
    ZENTAVO_TESTDATA_FILE(source, "raw/synthetic_oiio_bayer_bggr_256x172.dng");
    const TempDir root, work, out;
    makeSystemRoot(root.path());
    const fs::path raw = copyInto(source, work.path());
    const ProgramRun convert =
        runProgram({ZENTAVO_CONVERT_EXECUTABLE, "--dng", "--out", out.path().string(), raw});
    ASSERT_EQ(convert.exitStatus, 0) << convert.err;
    const fs::path dng = out / raw.filename();
    LinearDng pixels;
    ASSERT_TRUE(readLinearDng(dng, pixels));

    CameraRawDriver driver(cameraRawBinary(root.path()));
    ASSERT_TRUE(driver.loaded());
    Delivered image;
    ASSERT_EQ(driver.open(dng, image, true), noErr);
    // These checks stop the test before the loop below indexes both sample lists with one counter.
    ASSERT_EQ(image.width, pixels.width);
    ASSERT_EQ(image.height, pixels.height);
    ASSERT_EQ(image.planes, 3);

    const std::vector<uint16_t> expected = referenceRendering(pixels);
    int worst = 0;
    double total = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const int difference = std::abs(int(image.samples[i]) - int(expected[i]));
        worst = std::max(worst, difference);
        total += difference;
    }
    // Integer steps inside the decoder, magnified by the sRGB curve near black.
    EXPECT_LE(worst, 32);
    // The mean catches a small shift of the whole picture that the limit on single samples would
    // let through.
    EXPECT_LT(total / double(expected.size()), 4.0);
}
