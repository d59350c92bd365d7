// The simulated camera: option checks and the samples it records.
#include "camera.h"

#include "colour.h"
#include "image_size.h"
#include "mkraw/mkraw.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace zentavo::mkraw {

namespace {

// Turns a failed check into an Error carrying the message. The message is an ordinary argument, so
// it is built even when the check passes.
void require(bool ok, const std::string& message) {
    if (!ok)
        throw Error(message);
}

// An absent value passes, because these settings are optional. A present one must be finite and
// above 0, so NaN and infinity fail too.
bool positive(const std::optional<double>& value) {
    return !value || (std::isfinite(*value) && *value > 0);
}

// Matches the text against a shape where 'd' stands for a digit and other characters for
// themselves. The calendar is not consulted: a month of 13 passes.
bool isExifDateTime(const std::string& text) {
    constexpr std::string_view shape = "dddd:dd:dd dd:dd:dd";
    if (text.size() != shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i]))
                            : text[i] != shape[i])
            return false;
    return true;
}

} // namespace

// Entry 3 of the levels belongs to the greens on blue rows and is reached only with 2x2 patterns.
// On X-Trans isSecondGreen is false throughout, so its greens use entry 1.
uint16_t blackAt(const CfaLayout& layout, const std::array<uint16_t, 4>& black, int row, int col) {
    const int color = layout.colorAt(row, col);
    if (color == kGreen && layout.isSecondGreen(row, col))
        return black[3];
    return black[color];
}

void validate(const DngOptions& options) {
    require(!options.make.empty(), "the camera make must not be empty");
    require(options.white >= 1, "the white level must be at least 1");
    // Strictly below, so that white - black, the range sensorMosaic scales into, is at least 1.
    for (uint16_t black : options.black)
        require(black < options.white, "each black level must be below the white level (" +
                                           std::to_string(options.white) + ")");
    // Values above 0 keep the largest one usable as the divisor in sensorMosaic.
    for (double value : options.neutral)
        require(std::isfinite(value) && value > 0 && value <= 100,
                "as-shot neutral values must be above 0 (and at most 100)");
    for (double value : options.colorMatrix)
        require(std::isfinite(value) && std::fabs(value) < 1000,
                "colour matrix values must be finite numbers");
    // Both results are dropped; the calls are made for the Error they throw. The first rejects a
    // channel whose response to white sums to nearly 0, the second a singular matrix.
    cameraFromLinearSrgb(options.colorMatrix); // throws on a matrix no camera could have
    inverse(options.colorMatrix);
    require(options.orientation >= 1 && options.orientation <= 8, "the orientation must be 1 to 8");
    require(options.previewSize >= 0 && options.previewSize <= kMaxEdge,
            "the preview size must be 0 (none) to " + std::to_string(kMaxEdge));
    const Exposure& exposure = options.exposure;
    require(exposure.dateTime.empty() || isExifDateTime(exposure.dateTime),
            "the date and time must be written YYYY:MM:DD HH:MM:SS");
    require(!exposure.iso || (*exposure.iso >= 1 && *exposure.iso <= 65535),
            "ISO must be 1 to 65535");
    require(positive(exposure.exposureTime) && positive(exposure.fNumber) &&
                positive(exposure.focalLength),
            "exposure time, f-number and focal length must be positive");
    require(!exposure.focalLength35mm ||
                (*exposure.focalLength35mm >= 1 && *exposure.focalLength35mm <= 65535),
            "the 35 mm focal length must be 1 to 65535");
    if (options.lens.specification)
        for (double value : *options.lens.specification)
            require(std::isfinite(value) && value > 0,
                    "lens specification values must be positive");
    if (options.gps) {
        const GpsPosition& gps = *options.gps;
        require(std::isfinite(gps.latitude) && std::fabs(gps.latitude) <= 90,
                "latitude must be -90 to 90 degrees");
        require(std::isfinite(gps.longitude) && std::fabs(gps.longitude) <= 180,
                "longitude must be -180 to 180 degrees");
        require(!gps.altitude || (std::isfinite(*gps.altitude) && std::fabs(*gps.altitude) < 1e6),
                "altitude must be a finite number of metres");
    }
}

// Sets the levels and colour tags that describe untouched 16-bit sRGB-primaries samples, so they
// agree with what sensorMosaic returns for direct options. Run it before validate, so that the
// checks see the fixed values.
void applyDirect(DngOptions& options) {
    options.direct = true;
    options.black = {0, 0, 0, 0};
    options.white = 65535;
    options.neutral = {1, 1, 1};
    options.colorMatrix = linearSrgbColorMatrix();
}

// Takes each pixel from encoded sRGB to linear light, through the matrix to camera colour, then by
// neutral and levels to a raw number. Direct options skip all of that and the validation;
// writeMosaicFile validates them later.
Mosaic sensorMosaic(const RgbImage& picture, const DngOptions& options) {
    checkImageSize(picture.width, picture.height, "picture");
    if (options.direct)
        return mosaic(picture, options.pattern);
    validate(options);

    const Matrix3 camera = cameraFromLinearSrgb(options.colorMatrix);
    const std::vector<float> linear = srgbDecodeTable();
    // Dividing by the largest neutral value lets the strongest channel just reach the white level
    // for a white pixel, while the others stay in proportion.
    const double brightest = *std::max_element(options.neutral.begin(), options.neutral.end());
    Mosaic result;
    result.width = picture.width;
    result.height = picture.height;
    result.layout = cfaLayout(options.pattern);
    result.samples.resize(static_cast<size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const int c = result.layout.colorAt(y, x);
            double value = 0;
            for (int k = 0; k < 3; ++k)
                value += camera[c * 3 + k] * linear[picture.at(x, y, k)];
            // The matrix can give negative values for saturated colours. Clamping to 0..1 keeps
            // the sample between black and white, so it fits 16 bits.
            value = std::clamp(value * options.neutral[c] / brightest, 0.0, 1.0);
            const double black = blackAt(result.layout, options.black, y, x);
            // With black 512 and white 16383, a value of 0.5 gives 512 + 0.5 * 15871 = 8447.5,
            // which rounds to 8448.
            result.samples[static_cast<size_t>(y) * picture.width + x] =
                static_cast<uint16_t>(std::lround(black + value * (options.white - black)));
        }
    return result;
}

} // namespace zentavo::mkraw
