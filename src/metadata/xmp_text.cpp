#include "metadata/xmp_text.h"

#include "metadata/lens_name_parser.h"
#include "metadata/xmp_templates.h"
#include "shared/utf8_text.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace zentavo {

namespace {

// Camera Raw reads attribute lines of at most this many characters.
constexpr std::size_t maxLineLength = 255;

const char* xmlEntity(char c) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&apos;";
    default:
        return nullptr;
    }
}

bool isUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// `value` escaped for XML, cut so that it takes at most `room` characters; a
// cut never splits an entity or a UTF-8 sequence.
std::string escapedWithin(const std::string& value, std::size_t room) {
    std::string escaped;
    std::size_t used = 0;
    for (; used < value.size(); ++used) {
        const char* entity = xmlEntity(value[used]);
        const std::size_t length = entity ? std::strlen(entity) : 1;
        if (escaped.size() + length > room)
            break;
        if (entity)
            escaped += entity;
        else
            escaped += value[used];
    }
    if (used < value.size()) {
        // Back to the start of the split sequence. Only bytes of a sequence
        // are dropped (one character each in `escaped`); a stray
        // continuation byte after a plain character splits nothing, and
        // that character may be an entity.
        while (used > 0 && isUtf8Continuation(value[used]) &&
               static_cast<unsigned char>(value[used - 1]) >= 0x80) {
            --used;
            escaped.pop_back();
        }
    }
    return escaped;
}

// One attribute line: three blanks, the name, "=", `gap`, the quoted value.
// Raw files' texts may be Latin-1 or hold control bytes, which no XML reader
// takes: the value is made valid UTF-8 first.
std::string attributeLine(const char* name, const std::string& value, const char* gap = "") {
    const std::string start = std::string("   ") + name + "=" + gap + "\"";
    const std::string end = "\"\n";
    const std::size_t room = maxLineLength - start.size() - end.size();
    return start + escapedWithin(validUtf8(value, false), room) + end;
}

std::string numberPair(long long first, const char* between, long long second,
                       const char* after = "") {
    return std::to_string(first) + between + std::to_string(second) + after;
}

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The low 32 bits of a key, as the signed number the sidecar shows.
int32_t low32(uint64_t key) {
    return static_cast<int32_t>(static_cast<uint32_t>(key));
}

void appendLensIdentity(std::string& text, const LensStuff& lens) {
    if (startsWith(lens.make, "PENTAX") || startsWith(lens.make, "RICOH")) {
        // Pentax lens types: the series and the number within it.
        const int32_t key = low32(lens.lensId);
        text += attributeLine("aux:LensID", numberPair(key / 256, " ", key % 256), " ");
        return;
    }
    if (lens.lensName[0])
        text += attributeLine("aux:Lens", lens.lensName, " ");
    if (lens.lensId != 0 && lens.lensId != ~uint64_t{0}) {
        // Nikon: the lens ID number in the top byte of the composite key.
        const uint64_t key = startsWith(lens.make, "NIKON") ? lens.lensId >> 56 : lens.lensId;
        text += attributeLine("aux:LensID", std::to_string(low32(key)), " ");
    }
}

void appendLensInfo(std::string& text, const LensStuff& lens) {
    if (lens.minFocal == 0 || lens.maxFocal == 0)
        return;
    const bool aperturesUnknown = truncateToInt(lens.maxApertureAtMinFocal) == 0 ||
                                  truncateToInt(lens.maxApertureAtMaxFocal) == 0;
    std::string value;
    if (startsWith(lens.make, "Canon") || aperturesUnknown) {
        value = numberPair(lens.minFocal, "/1 ", lens.maxFocal, "/1 0/0 0/0");
    } else {
        const long long atMin = truncateToInt(lens.maxApertureAtMinFocal * 10 + 0.5);
        const long long atMax = truncateToInt(lens.maxApertureAtMaxFocal * 10 + 0.5);
        value = numberPair(10LL * lens.minFocal, "/10 ", 10LL * lens.maxFocal, "/10 ") +
                numberPair(atMin, "/10 ", atMax, "/10");
    }
    text += attributeLine("aux:LensInfo", value, " ");
}

// `value` as an exact decimal fraction of at most `decimals` places, in its
// shortest form: 5.6 is "56/10", 4.25 "425/100", 7 "7/1".
std::string decimalRational(double value, int decimals) {
    long long denominator = 1;
    for (int i = 0; i < decimals; ++i)
        denominator *= 10;
    long long numerator = std::llround(value * static_cast<double>(denominator));
    while (denominator > 1 && numerator % 10 == 0) {
        numerator /= 10;
        denominator /= 10;
    }
    return numberPair(numerator, "/", denominator);
}

// A value a damaged file may give as anything (NaN, huge) is left out.
bool isShotValue(double value) {
    return std::isfinite(value) && value > 0 && value < 1e6;
}

// The shot as exiftool reads it from the raw file: f-number and focal length
// exact, the aperture as its APEX value 2 log2 N (unsigned, so from f/1 up).
void appendShot(std::string& text, const LensStuff& lens) {
    constexpr int decimals = 2;
    if (isShotValue(lens.shotFocalLength))
        text += attributeLine("exif:FocalLength", decimalRational(lens.shotFocalLength, decimals));
    if (lens.focalLength35 > 0)
        text += attributeLine("exif:FocalLengthIn35mmFilm", std::to_string(lens.focalLength35));
    if (isShotValue(lens.shotAperture)) {
        text += attributeLine("exif:FNumber", decimalRational(lens.shotAperture, decimals));
        if (lens.shotAperture >= 1)
            text += attributeLine("exif:ApertureValue",
                                  decimalRational(2 * std::log2(lens.shotAperture), decimals));
    }
}

void appendCameraRawSettings(std::string& text, const SidecarOptions& options, int hostVersion) {
    text += attributeLine("crs:AlreadyApplied", "False");
    if (hostVersion == 10)
        text += xmpTemplate2;
    if (options.cameraRawEffects && options.lensCorrection)
        text += xmpTemplate3;
    if (options.cameraRawEffects && options.removeChromaticAberration)
        text += xmpTemplate4;
}

void replaceAll(std::string& text, const std::string& find, const std::string& replacement) {
    for (std::size_t at = text.find(find); at != std::string::npos;
         at = text.find(find, at + replacement.size()))
        text.replace(at, find.size(), replacement);
}

void setFlag(std::string& text, const char* name, bool on) {
    const std::string attribute = std::string(name) + "=\"";
    if (on)
        replaceAll(text, attribute + "0\"", attribute + "1\"");
    else
        replaceAll(text, attribute + "1\"", attribute + "0\"");
}

} // namespace

std::string makeXMPText(const LensStuff& lens, const SidecarOptions& options, int hostVersion) {
    std::string text = xmpTemplate1;
    text += attributeLine("tiff:Make", lens.make);
    text += attributeLine("tiff:Model", lens.model);
    appendLensIdentity(text, lens);
    appendLensInfo(text, lens);
    appendShot(text, lens);
    appendCameraRawSettings(text, options, hostVersion);
    text += ">";
    text += xmpTemplate5;
    return text;
}

void setCameraRawFlags(std::string& text, const SidecarOptions& options) {
    setFlag(text, "crs:LensProfileEnable", options.cameraRawEffects && options.lensCorrection);
    setFlag(text, "crs:AutoLateralCA",
            options.cameraRawEffects && options.removeChromaticAberration);
}

void setSidecarExtension(std::string& text, const std::string& extension) {
    const std::string attribute = "photoshop:SidecarForExtension=\"";
    const std::size_t at = text.find("photoshop:SidecarForExtension");
    if (at == std::string::npos || text.compare(at, attribute.size(), attribute) != 0)
        return;
    const std::size_t value = at + attribute.size();
    const std::size_t valueEnd = text.find('"', value);
    if (valueEnd == std::string::npos)
        return;
    std::size_t count = extension.size() < 3 ? extension.size() : 3;
    if (count > valueEnd - value)
        count = valueEnd - value;
    text.replace(value, count, extension, 0, count);
}

} // namespace zentavo
