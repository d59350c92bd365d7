/*
 * Renders raw files through LibRaw and applies the exposure to flat images. Raw data is developed
 * to linear 16-bit RGB, so one table can apply the exposure and the sRGB curve together; flat
 * images are already encoded and must be decoded, scaled and encoded again. Both ways multiply
 * linear light by two to the power of the stops and cut it at white.
 */
#include "raw_rendering.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <libraw/libraw.h>
#include <memory>

namespace fs = std::filesystem;

namespace zentavo::cameraraw {

namespace {

// Linear 16-bit values to sRGB-encoded ones with the exposure applied.
std::vector<uint16_t> encodingTable(double stops) {
    const double gain = std::exp2(stops);
    std::vector<uint16_t> table(65536);
    for (size_t v = 0; v < table.size(); ++v) {
        // At +1 stop the value 16384 is about 0.25, doubles to 0.5 and encodes to about 0.735 of
        // full scale. Values from 32768 up are cut to 1.0, which also keeps the result within 16
        // bits.
        const double linear = std::min(1.0, double(v) / 65535.0 * gain);
        table[v] = uint16_t(std::lround(srgbEncode(linear) * 65535.0));
    }
    return table;
}

void setRenderingParameters(libraw_output_params_t& params, const Settings& settings) {
    // At most one of the two switches is on; any other white balance leaves both off.
    params.use_camera_wb = settings.whiteBalance == WhiteBalance::AsShot ? 1 : 0;
    params.use_auto_wb = settings.whiteBalance == WhiteBalance::Auto ? 1 : 0;
    params.use_camera_matrix = 1;
    params.output_color = 1; // sRGB primaries
    params.output_bps = 16;
    params.gamm[0] = params.gamm[1] = 1; // linear; the curve comes after the exposure
    // LibRaw's automatic brightening depends on the picture's histogram and would shift the result
    // on top of the chosen exposure.
    params.no_auto_bright = 1;
    params.highlight = 0;
    params.user_qual = 3; // AHD
}

} // namespace

// The two pieces meet at 0.0031308, where 12.92 times the value gives about 0.04045, the limit
// srgbDecode uses.
double srgbEncode(double linear) {
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

double srgbDecode(double encoded) {
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

std::optional<RawIdentity> identifyRaw(const fs::path& path) {
    // A LibRaw object is very large, so it goes on the heap instead of the stack.
    auto raw = std::make_unique<LibRaw>();
    if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS)
        return std::nullopt;
    const auto& idata = raw->imgdata.idata;
    return RawIdentity{std::string(idata.make) + " " + idata.model, idata.dng_version != 0};
}

std::optional<Image> renderRaw(const fs::path& path, const Settings& settings, std::string& error) {
    auto raw = std::make_unique<LibRaw>();
    setRenderingParameters(raw->imgdata.params, settings);
    // Each step runs only if the one before succeeded, so the code still holds the first failure
    // for the message.
    int code = raw->open_file(path.c_str());
    if (code == LIBRAW_SUCCESS)
        code = raw->unpack();
    if (code == LIBRAW_SUCCESS)
        code = raw->dcraw_process();
    // LibRaw allocates this image, so its own function has to free it.
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> processed(
        code == LIBRAW_SUCCESS ? raw->dcraw_make_mem_image(&code) : nullptr,
        LibRaw::dcraw_clear_mem);
    // The copy below reads 16-bit RGB triples, so any other layout is refused first.
    if (!processed || processed->colors != 3 || processed->bits != 16) {
        error = std::string("cannot decode the raw data: ") + libraw_strerror(code);
        return std::nullopt;
    }
    Image image;
    image.width = processed->width;
    image.height = processed->height;
    image.samples16.resize(size_t(image.width) * size_t(image.height) * 3);
    const std::vector<uint16_t> table = encodingTable(settings.exposure);
    const auto* linear = reinterpret_cast<const uint16_t*>(processed->data);
    std::transform(linear, linear + image.samples16.size(), image.samples16.begin(),
                   [&](uint16_t v) { return table[v]; });
    return image;
}

void applyExposure(Image& image, double stops) {
    if (stops == 0)
        return; // unchanged pixels, not a round trip through linear light
    const double gain = std::exp2(stops);
    const int maximum = image.depth == 16 ? 65535 : 255;
    // One entry for each possible sample keeps the power functions out of the pixel loop. In 8
    // bits at +1 stop, 128 decodes to about 0.216, doubles to 0.432 and encodes to 176.
    std::vector<uint16_t> table(size_t(maximum) + 1);
    for (int v = 0; v <= maximum; ++v)
        table[size_t(v)] = uint16_t(std::lround(
            srgbEncode(std::min(1.0, srgbDecode(double(v) / maximum) * gain)) * maximum));
    // With four planes, samples 3, 7, 11 and so on are alpha and keep their values.
    const auto colourSample = [&](size_t index) { return image.planes < 4 || index % 4 != 3; };
    if (image.depth == 16) {
        for (size_t i = 0; i < image.samples16.size(); ++i)
            if (colourSample(i))
                image.samples16[i] = table[image.samples16[i]];
    } else {
        for (size_t i = 0; i < image.samples8.size(); ++i)
            if (colourSample(i))
                image.samples8[i] = uint8_t(table[image.samples8[i]]);
    }
}

} // namespace zentavo::cameraraw
