/*
 * Holds the list of algorithms with their targets, finds the test pictures and measures one
 * algorithm on one picture. Converters from both sources are wrapped in the same kind of function,
 * which works in place and returns whether it could take the image. measureCpsnr() has mosaicOf()
 * build a fresh mosaic, lets the algorithm fill in the missing colours, and compares the same
 * buffer with the picture at 8 bits.
 */
#include "quality.h"

#include "converter/demosaic/demosaic.h"
#include "libraw_demosaic.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace zentavo::quality {

namespace {

using converter::MosaicImage;

// These converters return nothing, so the wrapper reports success each time. The parameter is a
// plain function pointer, which is why lambdas passed here must not capture anything.
Algorithm ours(const char* name, bool xtrans, void (*run)(MosaicImage&)) {
    return {name, xtrans, [run](MosaicImage& image) {
                run(image);
                return true;
            }};
}

Algorithm libraw(const char* name, bool xtrans, LibRawMethod method) {
    return {name, xtrans, [method](MosaicImage& image) { return runLibRaw(method, image); }};
}

// LibRaw's code for RGGB with three colours.
constexpr unsigned kRggbFilters = 0x94949494;

// Our image of the mosaic: each pixel holds only its filter colour.
struct MosaicBuffer {
    // Owns the memory that image.image points to. Moving the struct keeps the pixels at their
    // address, so the pointer stays good, but the buffer must outlive any use of the image.
    std::unique_ptr<uint16_t[][4]> pixels;
    MosaicImage image;
};

MosaicBuffer mosaicOf(const mkraw::RgbImage& picture, bool xtrans) {
    const mkraw::Mosaic mosaic =
        mkraw::mosaic(picture, xtrans ? mkraw::Pattern::XTrans : mkraw::Pattern::Rggb);
    MosaicBuffer buffer;
    const size_t count = static_cast<size_t>(picture.width) * picture.height;
    // make_unique zeroes the array, so the three channels a pixel does not record start at 0.
    buffer.pixels = std::make_unique<uint16_t[][4]>(count);
    MosaicImage& image = buffer.image;
    image.image = buffer.pixels.get();
    image.width = picture.width;
    image.height = picture.height;
    // 9 is the value by which LibRaw marks an X-Trans pattern. It and the 6 x 6 table are filled
    // in before the pixel loop, which asks the image itself for the colour at each place.
    image.filters = xtrans ? 9 : kRggbFilters;
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 6; ++col)
            image.xtrans[row][col] = static_cast<char>(mosaic.layout.colorAt(row, col));
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            buffer.pixels[static_cast<size_t>(y) * picture.width + x][image.colorAt(y, x)] =
                mosaic.at(x, y);
    return buffer;
}

// Reads the first run of digits: "kodim07" gives 7, and a name without digits gives 0.
int numberIn(const std::string& name) {
    const auto digit = name.find_first_of("0123456789");
    return digit == std::string::npos ? 0 : std::stoi(name.substr(digit));
}

} // namespace

const std::vector<Algorithm>& allAlgorithms() {
    static const std::vector<Algorithm> algorithms = {
        ours("AMaZE", false, converter::amaze_interpolate_mt),
        ours("AFD", false, [](MosaicImage& image) { converter::afd_interpolate(image, 1); }),
        ours("LMMSE", false,
             [](MosaicImage& image) { converter::lmmse_interpolate_mt(image, 0, 0); }),
        ours("AHD-mod", false, converter::ahd_mod_interpolate_mt),
        ours("X-Trans 1-pass", true,
             [](MosaicImage& image) { converter::xtrans_interpolate_mt(image, 1); }),
        ours("X-Trans 3-pass", true,
             [](MosaicImage& image) { converter::xtrans_interpolate_mt(image, 3); }),
        libraw("LibRaw linear", false, LibRawMethod::Linear),
        libraw("LibRaw VNG", false, LibRawMethod::Vng),
        libraw("LibRaw PPG", false, LibRawMethod::Ppg),
        libraw("LibRaw AHD", false, LibRawMethod::Ahd),
        libraw("LibRaw DCB", false, LibRawMethod::Dcb),
        libraw("LibRaw DHT", false, LibRawMethod::Dht),
        libraw("LibRaw X-Trans 1-pass", true, LibRawMethod::XTrans1),
        libraw("LibRaw X-Trans 3-pass", true, LibRawMethod::XTrans3),
    };
    return algorithms;
}

// Looks up by the exact names used in allAlgorithms(). Renaming an algorithm in one place only
// leaves it without a target, and the check then passes over it without a word. The LibRaw entries
// have none, being there for comparison.
std::optional<Target> targetOf(const std::string& algorithm) {
    static const std::map<std::string, Target> targets = {
        {"AMaZE", {39.2, 35.8}},
        {"LMMSE", {38.4, 32.6}},
        {"AFD", {37.4, 32.5}},
        {"AHD-mod", {36.9, 34.5}},
        {"X-Trans 3-pass", {36.0, 34.4}},
        {"X-Trans 1-pass", {33.3, 32.4}},
    };
    const auto found = targets.find(algorithm);
    if (found == targets.end())
        return std::nullopt;
    return found->second;
}

std::optional<double> measureCpsnr(const mkraw::RgbImage& picture, const Algorithm& algorithm,
                                   int border) {
    MosaicBuffer buffer = mosaicOf(picture, algorithm.xtrans);
    if (!algorithm.run(buffer.image))
        return std::nullopt;
    double squaredError = 0;
    long samples = 0;
    // A picture no more than twice the border wide or high leaves no samples: at 20 pixels and a
    // border of 10 the loop runs from 10 to below 10, and the result is none.
    for (int y = border; y < picture.height - border; ++y)
        for (int x = border; x < picture.width - border; ++x)
            for (int c = 0; c < 3; ++c) {
                // back to 8 bits, as the picture was
                const int result =
                    (buffer.pixels[static_cast<size_t>(y) * picture.width + x][c] + 128) / 257;
                // The picture's values are exact multiples of 257 and need no rounding, while the
                // result is rounded to the nearest step: 1000 becomes 1128 / 257 = 4, and 65535
                // still gives 255.
                const int truth = picture.at(x, y, c) / 257;
                squaredError += static_cast<double>(result - truth) * (result - truth);
                ++samples;
            }
    if (samples == 0)
        return std::nullopt;
    const double mse = squaredError / samples;
    // One error pooled over the three colours: a mean square of 6.5025 gives 65025 / 6.5025 =
    // 10000, or 40 dB. A perfect result would be infinite, and the fixed 99 keeps set averages
    // finite.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::vector<Picture> findPictures(const std::filesystem::path& testdata) {
    std::vector<Picture> pictures;
    for (const auto& [set, extension] : {std::pair{"kodak", ".png"}, {"mcm", ".tif"}}) {
        const std::filesystem::path folder = testdata / set;
        // A missing folder is passed over, so one set can be measured without the other.
        if (!std::filesystem::is_directory(folder))
            continue;
        std::vector<Picture> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == extension)
                found.push_back({set, entry.path().stem().string(), entry.path()});
        // Directories are listed in no fixed order, and sorting by text would put "10" before "2".
        std::sort(found.begin(), found.end(), [](const Picture& a, const Picture& b) {
            return numberIn(a.name) < numberIn(b.name);
        });
        pictures.insert(pictures.end(), found.begin(), found.end());
    }
    return pictures;
}

} // namespace zentavo::quality
