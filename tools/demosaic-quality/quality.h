// Demosaic quality the usual way: mosaic an 8-bit picture, demosaic it and
// compare with the picture (CPSNR over R, G and B away from the border).
#pragma once

#include "converter/common/mosaic_image.h"
#include "mkraw/mkraw.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zentavo::quality {

struct Algorithm {
    std::string name;
    bool xtrans = false; // works on the 6 x 6 pattern instead of RGGB
    // Demosaics in place; false when the algorithm cannot take the image.
    std::function<bool(converter::MosaicImage&)> run;
};

// Ours first, then LibRaw's.
const std::vector<Algorithm>& allAlgorithms();

// The set averages an algorithm must reach (Kodak, McMaster), if it has any.
struct Target {
    double kodak;
    double mcmaster;
};
std::optional<Target> targetOf(const std::string& algorithm);

constexpr int kExcludedBorder = 10;

// CPSNR in dB of `algorithm` on `picture` (8-bit values times 257), or none
// when the algorithm refuses it.
std::optional<double> measureCpsnr(const mkraw::RgbImage& picture, const Algorithm& algorithm,
                                   int border = kExcludedBorder);

struct Picture {
    std::string set; // "kodak" or "mcm"
    std::string name;
    std::filesystem::path path;
};

// The Kodak and McMaster pictures under the test data folder, in numeric order.
std::vector<Picture> findPictures(const std::filesystem::path& testdata);

} // namespace zentavo::quality
