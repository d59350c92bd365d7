#include "converter/output/dng_exif.h"

#include "converter/output/lens_info.h"
#include "converter/output/tiff_header.h"
#include "shared/text_helpers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace zentavo::converter {

namespace {

// libtiff takes arrays of rationals as floats or doubles, depending on the
// tag and the library's version: ask it.
void setRationals(TIFF* tiff, uint32_t tag, const double* values, int count) {
    const TIFFField* field = TIFFFieldWithTag(tiff, tag);
    if (field == nullptr)
        return;
    if (TIFFFieldSetGetSize(field) == sizeof(double)) {
        TIFFSetField(tiff, tag, values);
        return;
    }
    // The tag itself fixes how many values libtiff reads, so `count` only bounds this copy; slots
    // beyond it stay 0.
    float floats[4] = {0, 0, 0, 0};
    for (int i = 0; i < count && i < 4; ++i)
        floats[i] = static_cast<float>(values[i]);
    TIFFSetField(tiff, tag, floats);
}

// A decoder's float as the decimal it stands for (7.1f is 7.0999999...), so
// that libtiff finds the short fraction: 71/10 rather than 7099999/1000000.
double tidy(float value) {
    char text[32];
    // Six significant digits drop the float's noise: 1/60 s, held as 0.01666666..., becomes
    // 0.0166667.
    sprintf_s(text, sizeof text, "%.6g", static_cast<double>(value));
    return std::strtod(text, nullptr);
}

// Zero, negative, infinite and NaN values all count as absent, so they never reach a tag.
bool isGiven(float value) {
    return std::isfinite(value) && value > 0;
}

void setText(TIFF* tiff, uint32_t tag, const char* text) {
    if (text == nullptr)
        return;
    char copy[128];
    sprintf_s(copy, sizeof copy, "%s", text);
    removeEndingSpaces(copy);
    // A text that is empty, or still begins with a space after trimming, leaves the tag out
    // instead of storing a blank.
    if (copy[0] != '\0' && copy[0] != ' ')
        TIFFSetField(tiff, tag, copy);
}

// Formats the time in the process's time zone; a timestamp of 0 or less means none. The 20 bytes
// hold 19 characters, as in 2024:05:01 09:07:03, and the terminator.
void setCaptureTime(TIFF* tiff, std::time_t timestamp) {
    std::tm local{};
    if (timestamp <= 0 || localtime_r(&timestamp, &local) == nullptr)
        return;
    char text[20];
    sprintf_s(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", local.tm_year + 1900,
              local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    TIFFSetField(tiff, EXIFTAG_DATETIMEORIGINAL, text);
}

// Room for the four values: libtiff takes them as floats, so the DNG writer
// rewrites them exactly once the file is complete.
void setLensSpecification(TIFF* tiff, const LensSpecification& lens) {
    float values[4] = {0, 0, 0, 0};
    if (!getEXIFData(lens, kTagLensInfo, values))
        return;
    const double rationals[4] = {tidy(values[0]), tidy(values[1]), tidy(values[2]), tidy(values[3])};
    setRationals(tiff, EXIFTAG_LENSSPECIFICATION, rationals, 4);
}

// The rational at words `at`, `at` + 1 of the GPS block; false for 0/0.
bool gpsRational(const GpsBlock& gps, int at, double& value) {
    // Any zero denominator is refused, and `value` then keeps what the caller put there.
    if (gps[at + 1] == 0)
        return false;
    value = static_cast<double>(gps[at]) / gps[at + 1];
    return true;
}

// Reads three rationals from the six words at `at`; a part without a value becomes 0. So 48/1,
// 30/1, 0/0 gives 48, 30, 0 and true, and only three missing parts give false.
bool gpsTriple(const GpsBlock& gps, int at, double (&values)[3]) {
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        values[i] = 0;
        // The call stands before `|| any` so that it runs for each part; the other way round, the
        // first success would skip the rest and leave them 0.
        any = gpsRational(gps, at + 2 * i, values[i]) || any;
    }
    return any;
}

// The 12-byte text of the GPS block at word `at`, when it holds one.
bool gpsText(const GpsBlock& gps, int at, char (&text)[13]) {
    std::memcpy(text, &gps[at], 12);
    text[12] = '\0';
    return text[0] != '\0';
}

bool isReference(uint32_t word, const char* letters) {
    const char letter = static_cast<char>(word & 0xff);
    // strchr also finds the terminator of `letters`, so a zero byte has to be ruled out first.
    return letter != '\0' && std::strchr(letters, letter) != nullptr;
}

bool hasExifItems(const OutputImage& output) {
    float lensInfo[4];
    return output.timestamp > 0 || isGiven(output.shutter) || isGiven(output.aperture) ||
           isGiven(output.isoSpeed) || isGiven(output.focalLength) || output.focalLength35 > 0 ||
           getEXIFData(output.lens, kTagLensInfo, lensInfo) ||
           (output.lensModel != nullptr && output.lensModel[0] != '\0');
}

bool writeCustomDirectory(TIFF* tiff, uint64_t& offset) {
    offset = 0;
    // Offset 0 tells callers that there is no directory, so a write that yields it counts as
    // failed.
    return TIFFWriteCustomDirectory(tiff, &offset) != 0 && offset != 0;
}

} // namespace

bool writeExifDirectory(TIFF* tiff, const OutputImage& output, uint64_t& offset) {
    offset = 0;
    if (!hasExifItems(output))
        return true;
    // This libtiff's switch to a custom directory keeps the directory it
    // leaves; freed first, its values do not leak.
    TIFFFreeDirectory(tiff);
    // Here 0 means success, the reverse of TIFFWriteCustomDirectory.
    if (TIFFCreateEXIFDirectory(tiff) != 0)
        return false;
    setCaptureTime(tiff, output.timestamp);
    if (isGiven(output.shutter))
        TIFFSetField(tiff, EXIFTAG_EXPOSURETIME, tidy(output.shutter));
    if (isGiven(output.aperture))
        TIFFSetField(tiff, EXIFTAG_FNUMBER, tidy(output.aperture));
    // The value is stored in 16 bits, so larger ones are left out: 102400 would wrap to 36864.
    if (isGiven(output.isoSpeed) && output.isoSpeed < 65536) {
        const uint16_t iso = static_cast<uint16_t>(output.isoSpeed);
        TIFFSetField(tiff, EXIFTAG_ISOSPEEDRATINGS, 1, &iso);
    }
    if (isGiven(output.focalLength))
        TIFFSetField(tiff, EXIFTAG_FOCALLENGTH, tidy(output.focalLength));
    if (output.focalLength35 > 0 && output.focalLength35 < 65536)
        TIFFSetField(tiff, EXIFTAG_FOCALLENGTHIN35MMFILM,
                     static_cast<uint16_t>(output.focalLength35));
    setLensSpecification(tiff, output.lens);
    setText(tiff, EXIFTAG_LENSMAKE, output.lensMake);
    setText(tiff, EXIFTAG_LENSMODEL, output.lensModel);
    return writeCustomDirectory(tiff, offset);
}

bool writeGpsDirectory(TIFF* tiff, const GpsBlock& gps, uint64_t& offset) {
    offset = 0;
    if (!hasGpsData(gps))
        return true;
    TIFFFreeDirectory(tiff);
    if (TIFFCreateGPSDirectory(tiff) != 0)
        return false;
    static const uint8_t kVersion[4] = {2, 2, 0, 0};
    TIFFSetField(tiff, GPSTAG_VERSIONID, kVersion);
    double triple[3];
    const char latitudeRef[2] = {static_cast<char>(gps[29] & 0xff), '\0'};
    // Reference and coordinate are set together or not at all, since degrees without a hemisphere
    // are ambiguous. Latitude takes words 0 to 5, longitude 6 to 11.
    if (isReference(gps[29], "NS") && gpsTriple(gps, 0, triple)) {
        TIFFSetField(tiff, GPSTAG_LATITUDEREF, latitudeRef);
        setRationals(tiff, GPSTAG_LATITUDE, triple, 3);
    }
    const char longitudeRef[2] = {static_cast<char>(gps[30] & 0xff), '\0'};
    if (isReference(gps[30], "EW") && gpsTriple(gps, 6, triple)) {
        TIFFSetField(tiff, GPSTAG_LONGITUDEREF, longitudeRef);
        setRationals(tiff, GPSTAG_LONGITUDE, triple, 3);
    }
    double altitude = 0;
    if (gpsRational(gps, 18, altitude)) {
        // In EXIF, 0 means above sea level and 1 below; the mask keeps to these two.
        TIFFSetField(tiff, GPSTAG_ALTITUDEREF, static_cast<uint8_t>(gps[31] & 1));
        TIFFSetField(tiff, GPSTAG_ALTITUDE, altitude);
    }
    if (gpsTriple(gps, 12, triple))
        setRationals(tiff, GPSTAG_TIMESTAMP, triple, 3);
    char text[13];
    if (gpsText(gps, 20, text))
        TIFFSetField(tiff, GPSTAG_MAPDATUM, text);
    if (gpsText(gps, 23, text))
        TIFFSetField(tiff, GPSTAG_DATESTAMP, text);
    return writeCustomDirectory(tiff, offset);
}

} // namespace zentavo::converter
