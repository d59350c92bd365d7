// Synthetic camera raw files made from an RGB picture or from a built-in test
// chart, with the camera, levels and tags a test asks for: mosaic DNGs, or
// the TIFF-based raw files of a camera maker of our own.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zentavo::mkraw {

// Every failure (unreadable picture, bad option, write error) with its reason.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Three interleaved 16-bit channels (red, green, blue), rows top to bottom.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels; // width * height * 3

    RgbImage() = default;
    RgbImage(int width, int height); // black; throws Error on a bad size

    uint16_t& at(int x, int y, int channel) {
        return pixels[(static_cast<size_t>(y) * width + x) * 3 + channel];
    }
    uint16_t at(int x, int y, int channel) const {
        return pixels[(static_cast<size_t>(y) * width + x) * 3 + channel];
    }
};

// Largest picture or raw file edge and area we make or read.
constexpr int kMaxEdge = 65535;
constexpr int64_t kMaxPixels = int64_t{1} << 28;

// ---- colour filter patterns ----

enum class Pattern { Rggb, Bggr, Grbg, Gbrg, XTrans };

// "rggb", "bggr", "grbg", "gbrg", "xtrans" (case as written).
std::optional<Pattern> patternFromName(std::string_view name);
std::string_view patternName(Pattern pattern);

// Colour indexes of the filters.
constexpr int kRed = 0;
constexpr int kGreen = 1;
constexpr int kBlue = 2;

// The repeating tile of a pattern, its origin at the image's top-left pixel.
struct CfaLayout {
    Pattern pattern = Pattern::Rggb;
    int size = 2; // tile edge: 2 for Bayer, 6 for X-Trans
    std::array<std::array<uint8_t, 6>, 6> tile{};

    int colorAt(int row, int col) const { return tile[row % size][col % size]; }
    // The Bayer green that shares its row with blue (LibRaw's colour 3);
    // always false for X-Trans.
    bool isSecondGreen(int row, int col) const;
};

CfaLayout cfaLayout(Pattern pattern);

// LibRaw's pattern code for a layout: 9 for a 6x6 tile, otherwise the Bayer
// code with both greens as colour 1 (RGGB gives 0x94949494).
uint32_t libRawFilters(const CfaLayout& layout);

// One sample per pixel; `layout` says which colour each one is (any 2x2 or
// 6x6 tile of red, green and blue is written as it stands).
struct Mosaic {
    int width = 0;
    int height = 0;
    CfaLayout layout;
    std::vector<uint16_t> samples; // width * height, rows top to bottom

    uint16_t at(int x, int y) const { return samples[static_cast<size_t>(y) * width + x]; }
};

// Keeps for each pixel the picture's value of that pixel's filter colour,
// unchanged: the ground truth a demosaic result is compared with.
Mosaic mosaic(const RgbImage& picture, Pattern pattern);

// ---- pictures ----

// Reads a PNG, TIFF or binary PPM/PGM picture (8 or 16 bit; grey becomes
// RGB, alpha is dropped); 8-bit values v become v * 257.
RgbImage readPicture(const std::filesystem::path& path);

// Colour patches, a grey ramp, fine lines and a zone plate, in sRGB-encoded
// values: the detail that shows demosaic artefacts (zipper, maze, false colour).
RgbImage makeChart(int width, int height);

enum class Fit {
    Scale, // scaled to cover the size, centred, the overhang cut off
    Tile   // repeated from the top-left corner
};
RgbImage fitPicture(const RgbImage& picture, int width, int height, Fit fit);

// ---- the camera and its file ----

struct Exposure {
    std::string dateTime; // "YYYY:MM:DD HH:MM:SS" when taken; empty: not written
    std::optional<int> iso;
    std::optional<double> exposureTime; // seconds
    std::optional<double> fNumber;
    std::optional<double> focalLength; // mm
    std::optional<int> focalLength35mm;
};

struct LensInfo {
    std::string make;  // empty: not written
    std::string model; // empty: not written
    // min focal, max focal (mm), f-number at min focal, at max focal
    std::optional<std::array<double, 4>> specification;
};

struct GpsPosition {
    double latitude = 0;            // degrees, north positive
    double longitude = 0;           // degrees, east positive
    std::optional<double> altitude; // metres above sea level
};

// A plausible camera whose channels overlap somewhat more than sRGB's.
std::array<double, 9> defaultColorMatrix();

struct DngOptions {
    Pattern pattern = Pattern::Rggb;
    std::string make = "Zentavo";
    std::string model = "Test Camera";
    // Samples are the picture's values; forces black 0, white 65535,
    // neutral 1,1,1 and a camera that is linear sRGB (see applyDirect).
    bool direct = false;
    std::array<uint16_t, 4> black{512, 512, 512, 512}; // red, green, blue, second green
    uint16_t white = 16383;
    std::array<double, 3> neutral{0.5, 1.0, 0.7}; // as-shot neutral (camera values of white)
    std::array<double, 9> colorMatrix = defaultColorMatrix(); // XYZ (D65) to camera, by rows
    int orientation = 1;                                      // TIFF orientation 1..8
    int previewSize = 1024; // long edge of the embedded JPEG preview; 0 for none
    Exposure exposure;
    LensInfo lens;
    std::optional<GpsPosition> gps;
    bool bigEndian = false;              // a big-endian ("MM") file, not the machine's order
    std::vector<uint16_t> linearization; // LinearizationTable; none when empty
};

// The colour matrix under which LibRaw's camera-to-sRGB matrix is the identity.
std::array<double, 9> linearSrgbColorMatrix();

// Sets the direct mode and the levels, neutral and matrix it implies.
void applyDirect(DngOptions& options);

// The samples writeDng stores for `picture` (of the options' size and
// pattern). Direct: the picture's values. Otherwise the picture is taken as
// sRGB-encoded, linearised, seen through the colour matrix, scaled by the
// neutral and placed between black and white, so that a converter applying
// the neutral and the matrix gets the linear picture back.
Mosaic sensorMosaic(const RgbImage& picture, const DngOptions& options);

// Writes `picture` as a mosaic DNG (sensorMosaic) with the preview made from
// the picture. Throws Error when the options are invalid or writing fails.
void writeDng(const std::filesystem::path& path, const RgbImage& picture,
              const DngOptions& options);

// Writes a ready mosaic (its own layout; the options' pattern is not used);
// the preview, if asked for, is made from `previewPicture` when given.
void writeMosaicDng(const std::filesystem::path& path, const Mosaic& mosaic,
                    const DngOptions& options, const RgbImage* previewPicture = nullptr);

// The file extension of the camera raw files writeTiffRaw makes.
constexpr std::string_view kTiffRawExtension = ".lmr";

// Writes `picture` as the camera's own raw file rather than a DNG: the same
// TIFF layout, samples, preview and tags, but without the DNG version, the
// way TIFF-based camera raw files are made. LibRaw reads it as a camera raw
// file (levels, as-shot neutral and colour matrix included); readers that
// open DNGs of any camera but other raw files only for the cameras they know
// refuse it for a camera they do not list.
void writeTiffRaw(const std::filesystem::path& path, const RgbImage& picture,
                  const DngOptions& options);

// Throws Error naming the first option out of range.
void validate(const DngOptions& options);

} // namespace zentavo::mkraw
