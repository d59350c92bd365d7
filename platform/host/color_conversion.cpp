/*
 * Converts documents between colour modes and bit depths, with encoded sRGB as the common ground.
 * toRgb() brings a layer's samples there and fromRgb() takes them to the mode and depth of the
 * document it is given; convertMode() chains the two for each layer. Colour management comes from
 * one shared Transforms object, built on first use. Stored samples are floats scaled to 0..1, and
 * those of 32-bit documents are linear while the other depths are encoded. The converting
 * functions check everything first, so a refused conversion leaves the document as it was.
 */
#include "color_conversion.h"

#include <algorithm>
#include <cmath>
#include <lcms2.h>
#include <map>

namespace zentavo::host {

namespace {

// --- lcms2 profiles and transforms -----------------------------------------

float srgbEncode(float linear) {
    // Values outside 0..1 are cut off here, so highlights above 1 in a 32-bit image are lost:
    // linear 2.0 encodes to 1.0, and linear 0.5 to about 0.735.
    linear = std::clamp(linear, 0.0f, 1.0f);
    return linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1 / 2.4f) - 0.055f;
}

// The inverse of srgbEncode() within 0..1, but without clamping, so callers must bring values into
// range themselves. An encoded 0.5 gives about 0.214.
float srgbDecode(float encoded) {
    return encoded <= 0.04045f ? encoded / 12.92f : std::pow((encoded + 0.055f) / 1.055f, 2.4f);
}

// Owns the lcms2 profiles and transforms. The order in the constructor matters: the CMYK profile's
// tables are computed with rgbToLab_ and labToRgb_, so those two must exist before
// makeCmykProfile() runs, and the CMYK transforms can only follow it.
class Transforms {
  public:
    Transforms() {
        srgb_ = cmsCreate_sRGBProfile();
        lab_ = cmsCreateLab4Profile(nullptr);
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
        gray_ = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
        cmsFreeToneCurve(gamma);
        rgbToLab_ = make(srgb_, TYPE_RGB_FLT, lab_, TYPE_Lab_FLT);
        labToRgb_ = make(lab_, TYPE_Lab_FLT, srgb_, TYPE_RGB_FLT);
        rgbToGray_ = make(srgb_, TYPE_RGB_FLT, gray_, TYPE_GRAY_FLT);
        grayToRgb_ = make(gray_, TYPE_GRAY_FLT, srgb_, TYPE_RGB_FLT);
        cmyk_ = makeCmykProfile();
        rgbToCmyk_ = make(srgb_, TYPE_RGB_FLT, cmyk_, TYPE_CMYK_FLT);
        cmykToRgb_ = make(cmyk_, TYPE_CMYK_FLT, srgb_, TYPE_RGB_FLT);
    }
    // A handle is null when lcms2 could not create it, hence the tests.
    ~Transforms() {
        for (cmsHTRANSFORM t : {rgbToLab_, labToRgb_, rgbToGray_, grayToRgb_, rgbToCmyk_,
                                cmykToRgb_})
            if (t)
                cmsDeleteTransform(t);
        for (cmsHPROFILE p : {srgb_, lab_, gray_, cmyk_})
            if (p)
                cmsCloseProfile(p);
    }
    // A copy would hold the same handles and free them a second time.
    Transforms(const Transforms&) = delete;
    Transforms& operator=(const Transforms&) = delete;

    // lcms2's float Lab is L 0..100, a and b -128..127; float CMYK is 0..100.
    void rgbToLab(const float* in, float* out, size_t n) const { run(rgbToLab_, in, out, n); }
    void labToRgb(const float* in, float* out, size_t n) const { run(labToRgb_, in, out, n); }
    void rgbToGray(const float* in, float* out, size_t n) const { run(rgbToGray_, in, out, n); }
    void grayToRgb(const float* in, float* out, size_t n) const { run(grayToRgb_, in, out, n); }
    void rgbToCmyk(const float* in, float* out, size_t n) const { run(rgbToCmyk_, in, out, n); }
    void cmykToRgb(const float* in, float* out, size_t n) const { run(cmykToRgb_, in, out, n); }

  private:
    static cmsHTRANSFORM make(cmsHPROFILE from, cmsUInt32Number fromType, cmsHPROFILE to,
                              cmsUInt32Number toType) {
        // Relative colorimetric intent maps the white of one profile to the white of the other, so
        // paper white and screen white stay white.
        return cmsCreateTransform(from, fromType, to, toType, INTENT_RELATIVE_COLORIMETRIC,
                                  cmsFLAGS_NOCACHE);
    }
    // Counts are in pixels, not floats. With a missing transform the output is left untouched,
    // which means zeros for the freshly sized vectors of the callers.
    static void run(cmsHTRANSFORM transform, const float* in, float* out, size_t n) {
        if (transform && n)
            cmsDoTransform(transform, in, out, cmsUInt32Number(n));
    }

    // Device CMYK as a plain press would print it: ink removes its share of
    // red, green or blue, black under-colour removal replaces the grey part.
    static int cmykToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
        // lcms2 calls this for each grid point with 16-bit values. Cyan 0.5 and black 0.5 give red
        // 0.5 * 0.5 = 0.25, and green and blue 0.5. Returning 0 instead of 1 would stop the
        // sampling.
        const auto* self = static_cast<const Transforms*>(cargo);
        float ink[4];
        for (int c = 0; c < 4; ++c)
            ink[c] = in[c] / 65535.0f;
        float rgb[3];
        for (int c = 0; c < 3; ++c)
            rgb[c] = (1 - ink[c]) * (1 - ink[3]);
        float lab[3];
        self->rgbToLab(rgb, lab, 1);
        cmsCIELab value{lab[0], lab[1], lab[2]};
        cmsFloat2LabEncoded(out, &value);
        return 1;
    }
    static int labToCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
        const auto* self = static_cast<const Transforms*>(cargo);
        cmsCIELab value;
        cmsLabEncoded2Float(&value, in);
        const float lab[3] = {float(value.L), float(value.a), float(value.b)};
        float rgb[3];
        self->labToRgb(lab, rgb, 1);
        // Black is what the brightest channel lacks, and the inks cover the rest. For RGB 0.2,
        // 0.4, 0.5 black is 0.5, cyan (0.8 - 0.5) / 0.5 = 0.6, magenta 0.2 and yellow 0.
        // cmykToLab() leads back to the same colour: red is 0.4 * 0.5 = 0.2.
        const float k = 1 - std::max({rgb[0], rgb[1], rgb[2], 0.0f});
        for (int c = 0; c < 3; ++c) {
            // Full black would divide by zero here; it is printed with black alone.
            const float ink = k >= 1 ? 0 : (1 - std::clamp(rgb[c], 0.0f, 1.0f) - k) / (1 - k);
            out[c] = cmsUInt16Number(std::lround(std::clamp(ink, 0.0f, 1.0f) * 65535));
        }
        out[3] = cmsUInt16Number(std::lround(std::clamp(k, 0.0f, 1.0f) * 65535));
        return 1;
    }

    // Builds an output profile in memory from two sampled tables, one for each direction. The
    // header fields are set before the tags because lcms2 chooses how to store a table by the
    // profile's version, and version 4 matches the Lab encoding that the two samplers use.
    cmsHPROFILE makeCmykProfile() {
        cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
        cmsSetProfileVersion(profile, 4.3);
        cmsSetDeviceClass(profile, cmsSigOutputClass);
        cmsSetColorSpace(profile, cmsSigCmykData);
        cmsSetPCS(profile, cmsSigLabData);
        cmsPipeline* toLab = cmsPipelineAlloc(nullptr, 4, 3);
        // The grid has 9 points along each of four inks, 6561 in all. The other direction has only
        // three inputs and can afford 33 points each, 35937 in all.
        cmsStage* toLabTable = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
        cmsStageSampleCLut16bit(toLabTable, cmykToLab, this, 0);
        // The pipeline takes over the stage, so freeing the pipeline frees the stage as well.
        cmsPipelineInsertStage(toLab, cmsAT_END, toLabTable);
        cmsPipeline* fromLab = cmsPipelineAlloc(nullptr, 3, 4);
        cmsStage* fromLabTable = cmsStageAllocCLut16bit(nullptr, 33, 3, 4, nullptr);
        cmsStageSampleCLut16bit(fromLabTable, labToCmyk, this, 0);
        cmsPipelineInsertStage(fromLab, cmsAT_END, fromLabTable);
        cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
        cmsWriteTag(profile, cmsSigAToB0Tag, toLab);
        cmsWriteTag(profile, cmsSigBToA0Tag, fromLab);
        // The same tables serve as perceptual (0) and colorimetric (1), and the transforms of this
        // class look for the latter. lcms2 stores its own copy of a written tag, which is why the
        // pipelines can be freed below.
        cmsWriteTag(profile, cmsSigAToB1Tag, toLab);
        cmsWriteTag(profile, cmsSigBToA1Tag, fromLab);
        cmsPipelineFree(toLab);
        cmsPipelineFree(fromLab);
        return profile;
    }

    cmsHPROFILE srgb_ = nullptr, lab_ = nullptr, gray_ = nullptr, cmyk_ = nullptr;
    cmsHTRANSFORM rgbToLab_ = nullptr, labToRgb_ = nullptr, rgbToGray_ = nullptr,
                  grayToRgb_ = nullptr, rgbToCmyk_ = nullptr, cmykToRgb_ = nullptr;
};

// Built at the first call and kept until the program ends. The language makes this initialisation
// happen once even when threads race for it.
const Transforms& transforms() {
    static const Transforms instance;
    return instance;
}

// --- samples of a mode to and from sRGB ------------------------------------

std::vector<float> grayToRgb(const std::vector<float>& gray) {
    std::vector<float> rgb(gray.size() * 3);
    transforms().grayToRgb(gray.data(), rgb.data(), gray.size());
    return rgb;
}

std::vector<float> rgbToGray(const std::vector<float>& rgb) {
    std::vector<float> gray(rgb.size() / 3);
    transforms().rgbToGray(rgb.data(), gray.data(), gray.size());
    return gray;
}

std::vector<float> cmykToRgb(const std::vector<float>& ink) {
    // Four inks per pixel become three channels, so 8 values in give 6 out. Stored ink is 0..1 but
    // lcms2 wants percent.
    std::vector<float> percent(ink.size()), rgb(ink.size() / 4 * 3);
    std::transform(ink.begin(), ink.end(), percent.begin(), [](float v) { return v * 100; });
    transforms().cmykToRgb(percent.data(), rgb.data(), ink.size() / 4);
    return rgb;
}

// Undoes the packing of Lab into 0..1 that fromRgb() does: a stored 0.5 is L 50, and 128/255 is a
// or b of 0.
std::vector<float> labToRgb(const std::vector<float>& stored) {
    std::vector<float> lab(stored.size()), rgb(stored.size());
    for (size_t i = 0; i < stored.size(); i += 3) {
        lab[i] = stored[i] * 100;
        lab[i + 1] = stored[i + 1] * 255 - 128;
        lab[i + 2] = stored[i + 2] * 255 - 128;
    }
    transforms().labToRgb(lab.data(), rgb.data(), stored.size() / 3);
    return rgb;
}

// Duotone and multichannel samples as grey, RGB or CMYK; nothing for a
// multichannel document of another channel count.
std::vector<float> inkedToGray(const Document& document, const std::vector<float>& colour) {
    std::vector<float> gray(colour.size());
    // Scales the distance from white, so white stays white whatever the ink. With an ink.gray of
    // 80, a sample of 0.25 becomes 1 - 0.75 * 0.8 = 0.4.
    const float darkness = float(document.ink.gray / 100);
    for (size_t i = 0; i < colour.size(); ++i)
        gray[i] = 1 - (1 - colour[i]) * darkness;
    return gray;
}

// Brings linear 32-bit samples to the encoded form that the conversions expect; other depths are
// stored encoded already. It treats every channel alike, which is right for the RGB and grayscale
// modes that checkConversion() and convertDepth() allow at 32 bits.
std::vector<float> encodedSamples(const Document& document, const std::vector<float>& colour) {
    if (document.depth != 32)
        return colour;
    std::vector<float> encoded(colour.size());
    std::transform(colour.begin(), colour.end(), encoded.begin(), srgbEncode);
    return encoded;
}

void clampAll(std::vector<float>& values) {
    for (float& value : values)
        value = std::clamp(value, 0.0f, 1.0f);
}

// --- indexed palettes -------------------------------------------------------

using Colour = std::array<float, 3>;

// Median cut: boxes of colours split at the median of their widest channel
// until there are `count` boxes; each box gives its mean.
std::vector<Colour> medianCut(std::vector<Colour> colours, size_t count) {
    // A half-open range of positions in colours. The vector itself is reordered while splitting,
    // so positions mean something only together with its current order.
    struct Box {
        size_t begin, end;
    };
    std::vector<Box> boxes{{0, colours.size()}};
    // Returns the channel with the largest range and puts that range in spread. On a tie the
    // earlier channel wins. The starting values 1 and 0 rely on samples lying within 0..1.
    auto widest = [&](const Box& box, float& spread) {
        int channel = 0;
        spread = -1;
        for (int c = 0; c < 3; ++c) {
            float low = 1, high = 0;
            for (size_t i = box.begin; i < box.end; ++i) {
                low = std::min(low, colours[i][c]);
                high = std::max(high, colours[i][c]);
            }
            if (high - low > spread) {
                spread = high - low;
                channel = c;
            }
        }
        return channel;
    };
    while (boxes.size() < count) {
        // boxes.size() stands for no choice. Boxes of one colour or of equal colours have no
        // spread and are passed over, so the loop can end with fewer boxes than asked for.
        size_t chosen = boxes.size();
        float bestSpread = 0;
        int channel = 0;
        for (size_t b = 0; b < boxes.size(); ++b) {
            float spread = 0;
            const int c = widest(boxes[b], spread);
            if (boxes[b].end - boxes[b].begin > 1 && spread > bestSpread) {
                bestSpread = spread;
                chosen = b;
                channel = c;
            }
        }
        if (chosen == boxes.size())
            break;
        Box& box = boxes[chosen];
        // The chosen box holds at least two colours, so the middle lies strictly inside it.
        // nth_element only separates lower from higher values around that point, which is enough
        // here and cheaper than a full sort.
        const size_t middle = (box.begin + box.end) / 2;
        std::nth_element(colours.begin() + long(box.begin), colours.begin() + long(middle),
                         colours.begin() + long(box.end),
                         [channel](const Colour& a, const Colour& b) { return a[channel] < b[channel]; });
        boxes.push_back({middle, box.end});
        box.end = middle;
    }
    std::vector<Colour> palette;
    for (const Box& box : boxes) {
        Colour mean{0, 0, 0};
        for (size_t i = box.begin; i < box.end; ++i)
            for (int c = 0; c < 3; ++c)
                mean[c] += colours[i][c];
        // Means are rounded to whole 8-bit levels: black and white average to 0.5, which is 127.5
        // of 255 and becomes 128/255.
        for (int c = 0; c < 3; ++c)
            mean[c] = std::round(mean[c] / float(box.end - box.begin) * 255) / 255;
        palette.push_back(mean);
    }
    return palette;
}

// The image's own colours when there are at most 256, else 256 chosen by median cut.
std::vector<Colour> paletteOf(const std::vector<float>& rgb) {
    // The map removes duplicates by exact comparison and sorts by red, then green, then blue,
    // which is also the order of a palette of up to 256 colours. The vector keeps the duplicates,
    // so frequent colours weigh more in the median cut.
    std::map<Colour, int> unique;
    std::vector<Colour> colours;
    for (size_t i = 0; i + 3 <= rgb.size(); i += 3) {
        const Colour colour{rgb[i], rgb[i + 1], rgb[i + 2]};
        colours.push_back(colour);
        unique.emplace(colour, 0);
    }
    if (unique.size() <= 256) {
        std::vector<Colour> palette;
        for (const auto& [colour, unused] : unique)
            palette.push_back(colour);
        return palette;
    }
    return medianCut(std::move(colours), 256);
}

// --- document conversions ---------------------------------------------------

bool keepsLayers(ColorMode mode) {
    // Documents in these modes hold a single image, so convertMode() flattens before it converts
    // to them and may then read the palette from the first layer.
    return mode != ColorMode::Indexed && mode != ColorMode::Bitmap &&
           mode != ColorMode::Multichannel;
}

// Converts each layer's colour with `convert`, which gets and returns samples.
template <typename Convert> void convertLayers(Document& document, Convert convert) {
    // Only colour is replaced; a layer's alpha does not depend on the mode.
    for (Layer& layer : document.layers)
        layer.colour = convert(layer.colour);
}

// The first rule that is broken gives the message, so the order decides what the user reads: a
// 32-bit RGB image sent to indexed colour hears about 8 bits, not about the 32-bit rule. A 32-bit
// grayscale image passes the duotone rule but is stopped by the 32-bit one.
bool checkConversion(const Document& document, ColorMode target, std::string& error) {
    const ColorMode from = document.mode;
    if (from == ColorMode::Bitmap && target != ColorMode::Grayscale)
        error = "a bitmap image converts only to grayscale";
    else if (target == ColorMode::Bitmap && (from != ColorMode::Grayscale || document.depth != 8))
        error = "only an 8-bit grayscale image converts to bitmap";
    else if (target == ColorMode::Indexed &&
             ((from != ColorMode::RGB && from != ColorMode::Grayscale) || document.depth != 8))
        error = "only an 8-bit RGB or grayscale image converts to indexed colour";
    else if (target == ColorMode::Duotone && from != ColorMode::Grayscale)
        error = "only a grayscale image converts to duotone";
    else if (document.depth == 32 && target != ColorMode::RGB && target != ColorMode::Grayscale)
        error = "a 32-bit image converts only to RGB or grayscale";
    else if (from == ColorMode::Multichannel && target != ColorMode::Multichannel &&
             document.multichannelCount != 1 && document.multichannelCount != 3 &&
             document.multichannelCount != 4)
        error = "a multichannel image of this many channels has no colour meaning";
    else
        return true;
    return false;
}

std::vector<float> toMultichannel(const Document& document, const std::vector<float>& colour) {
    // Ink counts up with darkness while multichannel samples count up with brightness, so 0.3 of
    // ink is stored as 0.7. toRgb() turns this round again for four channels.
    if (document.mode == ColorMode::CMYK) {
        std::vector<float> brightness(colour.size());
        std::transform(colour.begin(), colour.end(), brightness.begin(),
                       [](float ink) { return 1 - ink; });
        return brightness;
    }
    // A multichannel document has no duotone ink, so its darkening is worked into the samples.
    if (document.mode == ColorMode::Duotone)
        return inkedToGray(document, colour);
    return colour; // grey, RGB, indexed and Lab channels are kept as they are
}

int multichannelCountOf(const Document& document) {
    // Duotone stores one grey value per pixel, and toMultichannel() returns just as many.
    return document.mode == ColorMode::Duotone ? 1 : document.channelCount();
}

} // namespace

// The result has three encoded sRGB values per pixel, whatever the mode. The document supplies
// mode, depth, ink and channel count, so it must describe the samples as they are now.
std::vector<float> toRgb(const Document& document, const std::vector<float>& stored) {
    const std::vector<float> colour = encodedSamples(document, stored);
    switch (document.mode) {
    case ColorMode::RGB:
    // Indexed layers hold the colours themselves and not palette positions, so they need no
    // lookup.
    case ColorMode::Indexed:
        return colour;
    case ColorMode::Bitmap:
    case ColorMode::Grayscale:
        return grayToRgb(colour);
    case ColorMode::Duotone:
        return grayToRgb(inkedToGray(document, colour));
    case ColorMode::CMYK:
        return cmykToRgb(colour);
    case ColorMode::Lab:
        return labToRgb(colour);
    case ColorMode::Multichannel:
        if (document.multichannelCount == 3)
            return colour;
        if (document.multichannelCount == 1)
            return grayToRgb(colour);
        if (document.multichannelCount == 4) {
            std::vector<float> ink(colour.size());
            std::transform(colour.begin(), colour.end(), ink.begin(),
                           [](float v) { return 1 - v; });
            return cmykToRgb(ink);
        }
        // Other channel counts have no colour meaning and show as white: 10 samples of 5 channels
        // are 2 pixels, thus 6 ones.
        return std::vector<float>(colour.size() / size_t(document.multichannelCount) * 3, 1.0f);
    }
    return colour;
}

// The document describes the wanted result here, not the source; convertMode() passes a copy with
// the target mode.
std::vector<float> fromRgb(const Document& document, const std::vector<float>& rgb) {
    std::vector<float> colour;
    const size_t pixels = rgb.size() / 3;
    switch (document.mode) {
    case ColorMode::RGB:
    case ColorMode::Indexed:
        colour = rgb;
        break;
    case ColorMode::Bitmap:
        colour = rgbToGray(rgb);
        // A bitmap knows only black and white, and a grey of exactly 0.5 becomes white.
        for (float& value : colour)
            value = value >= 0.5f ? 1.0f : 0.0f;
        break;
    case ColorMode::Grayscale:
    case ColorMode::Duotone:
        colour = rgbToGray(rgb);
        break;
    case ColorMode::CMYK: {
        colour.resize(pixels * 4);
        transforms().rgbToCmyk(rgb.data(), colour.data(), pixels);
        for (float& value : colour)
            value /= 100;
        break;
    }
    case ColorMode::Lab: {
        colour.resize(pixels * 3);
        transforms().rgbToLab(rgb.data(), colour.data(), pixels);
        // Packs L 0..100 and a, b -128..127 into 0..1. A neutral a or b of 0 is stored as 128/255,
        // about 0.502.
        for (size_t i = 0; i < colour.size(); i += 3) {
            colour[i] /= 100;
            colour[i + 1] = (colour[i + 1] + 128) / 255;
            colour[i + 2] = (colour[i + 2] + 128) / 255;
        }
        break;
    }
    case ColorMode::Multichannel: {
        colour = document.multichannelCount == 3 ? rgb
                 : document.multichannelCount == 1
                     ? rgbToGray(rgb)
                     : std::vector<float>(pixels * size_t(document.multichannelCount), 1.0f);
        break;
    }
    }
    // Conversions can leave the range slightly, and srgbDecode() does not clamp, so this has to
    // come first.
    clampAll(colour);
    if (document.depth == 32)
        std::transform(colour.begin(), colour.end(), colour.begin(), srgbDecode);
    return colour;
}

// For a single encoded level that is to be written into the document's samples: 0.5 stays 0.5 at 8
// or 16 bits and becomes about 0.214 at 32.
float storedLevel(const Document& document, float encoded) {
    return document.depth == 32 ? srgbDecode(encoded) : encoded;
}

// The steps are check, flatten, convert the samples, then set the mode and quantize. Asking for
// the present mode succeeds and changes nothing.
bool convertMode(Document& document, ColorMode target, std::string& error) {
    if (target == document.mode)
        return true;
    if (!checkConversion(document, target, error))
        return false;
    if (!keepsLayers(target))
        flatten(document);
    // The copy is taken after flattening and before any field changes, since the converters below
    // must read the old mode, depth, ink and channel count while the document already gets new
    // ones.
    const Document source = document; // the mode and depth the samples are in now
    if (target == ColorMode::Multichannel) {
        document.multichannelCount = multichannelCountOf(source);
        convertLayers(document, [&](const std::vector<float>& c) { return toMultichannel(source, c); });
    } else if (target == ColorMode::Duotone) {
        // Grayscale is the only source allowed, and its grey values serve as duotone samples
        // unchanged; only the ink is new.
        document.ink = DuotoneInk{};
    } else if (source.mode == ColorMode::Bitmap) {
        document.depth = 8; // bitmap samples already are grey values
    } else {
        // goal only tells fromRgb() which mode and depth to aim at; its layers are not used.
        Document goal = source;
        goal.mode = target;
        if (target == ColorMode::Bitmap)
            goal.depth = 1;
        convertLayers(document, [&](const std::vector<float>& c) {
            return fromRgb(goal, toRgb(source, c));
        });
        // The palette is read after the conversion, when the first layer holds RGB triples even if
        // the source was grayscale. Without layers it is empty.
        if (target == ColorMode::Indexed)
            document.palette = paletteOf(document.layers.empty() ? std::vector<float>{}
                                                                 : document.layers[0].colour);
        if (target == ColorMode::Bitmap)
            document.depth = 1;
    }
    if (target != ColorMode::Indexed)
        document.palette.clear();
    document.mode = target;
    // Comes last, so that quantize() gets the document with its new mode, depth and palette.
    quantize(document);
    return true;
}

// Changes only the mode and the ink, as both modes store the same grey samples. Unlike
// convertMode(), it also accepts a document that is a duotone already and gives it the new ink.
bool convertToDuotone(Document& document, const DuotoneInk& ink, std::string& error) {
    if (document.mode != ColorMode::Grayscale && document.mode != ColorMode::Duotone) {
        error = "only a grayscale image converts to duotone";
        return false;
    }
    if (document.depth == 32) {
        error = "a 32-bit image cannot be a duotone";
        return false;
    }
    document.mode = ColorMode::Duotone;
    document.ink = ink;
    return true;
}

bool convertDepth(Document& document, int depth, std::string& error) {
    // Comes before the other tests, so asking a bitmap for the depth it already has succeeds.
    if (depth == document.depth)
        return true;
    if (depth != 8 && depth != 16 && depth != 32) {
        error = "bit depth " + std::to_string(depth) + " is not one of 8, 16 and 32";
        return false;
    }
    if (document.mode == ColorMode::Bitmap || (document.mode == ColorMode::Indexed && depth != 8)) {
        error = std::string("a ") + modeName(document.mode) + " image keeps its bit depth";
        return false;
    }
    if (depth == 32 && document.mode != ColorMode::RGB && document.mode != ColorMode::Grayscale) {
        error = "only RGB and grayscale images can have 32 bits";
        return false;
    }
    // Only a step to or from 32 bits changes the values, between encoded and linear: 0.5 becomes
    // about 0.214 and comes back as 0.5. Between 8 and 16 bits they stay, and quantize() then
    // works with the new depth. Alpha is not converted.
    const bool toLinear = depth == 32, fromLinear = document.depth == 32;
    for (Layer& layer : document.layers)
        for (float& value : layer.colour)
            value = toLinear ? srgbDecode(value) : fromLinear ? srgbEncode(value) : value;
    document.depth = depth;
    quantize(document);
    return true;
}

} // namespace zentavo::host
