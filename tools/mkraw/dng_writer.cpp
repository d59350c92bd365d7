// Mosaic DNG layout: IFD 0 carries the camera tags and, when there is one,
// the JPEG preview with the raw image in its sub-IFD (as cameras and DNG
// converters write them); without a preview IFD 0 is the raw image itself.
// EXIF and GPS live in their own directories, written first so IFD 0 can
// point at them. The TIFF-based camera raw file is the same layout without
// the tags that make a TIFF a DNG.
#include "camera.h"
#include "image_size.h"
#include "mkraw/mkraw.h"
#include "preview.h"
#include "tiff_file.h"

#include <cmath>
#include <optional>

namespace zentavo::mkraw {

namespace {

// Says which light the single colour matrix is meant for; the matrices in colour.cpp are built on
// D65 as well.
constexpr uint16_t kIlluminantD65 = 21;
constexpr uint16_t kPhotometricCfa = 32803;

// The choice affects one thing: whether setCameraTags adds the DNG version and unique model tags.
enum class Container { Dng, TiffRaw };

// Decides whether an EXIF directory is written at all. A field added to writeExif must be added
// here too, or it is lost when it is the only one set.
bool hasExif(const DngOptions& options) {
    const Exposure& e = options.exposure;
    const LensInfo& lens = options.lens;
    return !e.dateTime.empty() || e.iso || e.exposureTime || e.fNumber || e.focalLength ||
           e.focalLength35mm || !lens.make.empty() || !lens.model.empty() || lens.specification;
}

// Writes the EXIF directory to the file and returns its offset for IFD 0 to point at. Afterwards
// the handle still holds the EXIF directory, so the caller must switch back before setting image
// tags.
uint64_t writeExif(TiffFile& tiff, const DngOptions& options) {
    TIFF* t = tiff.get();
    const Exposure& e = options.exposure;
    const LensInfo& lens = options.lens;
    // TIFFCreateEXIFDirectory returns 0 on success, while the write calls further down return 1.
    tiff.check(TIFFCreateEXIFDirectory(t) == 0, "cannot start the EXIF directory");
    // Four characters without a terminating zero; the tag has a fixed length, so no count is
    // passed.
    const uint8_t version[4] = {'0', '2', '3', '1'};
    TIFFSetField(t, EXIFTAG_EXIFVERSION, version);
    if (!e.dateTime.empty())
        TIFFSetField(t, EXIFTAG_DATETIMEORIGINAL, e.dateTime.c_str());
    if (e.iso) {
        // This tag takes a count and a pointer, so the value needs a variable of its own. validate
        // has limited it to 65535, so the cast loses nothing.
        const uint16_t iso = static_cast<uint16_t>(*e.iso);
        TIFFSetField(t, EXIFTAG_ISOSPEEDRATINGS, 1, &iso);
    }
    if (e.exposureTime)
        TIFFSetField(t, EXIFTAG_EXPOSURETIME, *e.exposureTime);
    if (e.fNumber)
        TIFFSetField(t, EXIFTAG_FNUMBER, *e.fNumber);
    if (e.focalLength)
        TIFFSetField(t, EXIFTAG_FOCALLENGTH, *e.focalLength);
    if (e.focalLength35mm)
        TIFFSetField(t, EXIFTAG_FOCALLENGTHIN35MMFILM, static_cast<uint16_t>(*e.focalLength35mm));
    if (lens.specification) {
        // libtiff reads this array as floats, so the doubles cannot be handed over directly.
        float specification[4];
        for (int i = 0; i < 4; ++i)
            specification[i] = static_cast<float>((*lens.specification)[i]);
        TIFFSetField(t, EXIFTAG_LENSSPECIFICATION, specification);
    }
    if (!lens.make.empty())
        TIFFSetField(t, EXIFTAG_LENSMAKE, lens.make.c_str());
    if (!lens.model.empty())
        TIFFSetField(t, EXIFTAG_LENSMODEL, lens.model.c_str());
    uint64_t offset = 0;
    tiff.check(TIFFWriteCustomDirectory(t, &offset) == 1, "cannot write the EXIF directory");
    return offset;
}

// Degrees, minutes and seconds of an unsigned angle.
void toDms(double degrees, double dms[3]) {
    // 33.5125 gives 33 degrees, the remaining 0.5125 * 60 = 30.75 gives 30 minutes, and 0.75 * 60
    // gives 45 seconds. Callers pass the absolute value, since floor would round a negative angle
    // the wrong way.
    dms[0] = std::floor(degrees);
    const double minutes = (degrees - dms[0]) * 60;
    dms[1] = std::floor(minutes);
    dms[2] = (minutes - dms[1]) * 60;
}

// Works like writeExif and leaves the handle on the GPS directory in the same way. The tags hold
// unsigned numbers, so the signs go into the reference tags: latitude -33.5 becomes 33.5 with "S".
// Zero counts as north and east.
uint64_t writeGps(TiffFile& tiff, const GpsPosition& gps) {
    TIFF* t = tiff.get();
    TIFFFreeDirectory(t); // libtiff does not free the EXIF directory's fields itself
    tiff.check(TIFFCreateGPSDirectory(t) == 0, "cannot start the GPS directory");
    const uint8_t version[4] = {2, 3, 0, 0};
    TIFFSetField(t, GPSTAG_VERSIONID, version);
    double dms[3];
    TIFFSetField(t, GPSTAG_LATITUDEREF, gps.latitude < 0 ? "S" : "N");
    toDms(std::fabs(gps.latitude), dms);
    TIFFSetField(t, GPSTAG_LATITUDE, dms);
    TIFFSetField(t, GPSTAG_LONGITUDEREF, gps.longitude < 0 ? "W" : "E");
    toDms(std::fabs(gps.longitude), dms);
    TIFFSetField(t, GPSTAG_LONGITUDE, dms);
    if (gps.altitude) {
        // A reference of 1 means below sea level, so -12 metres is stored as 1 and 12.
        TIFFSetField(t, GPSTAG_ALTITUDEREF, *gps.altitude < 0 ? 1 : 0);
        TIFFSetField(t, GPSTAG_ALTITUDE, std::fabs(*gps.altitude));
    }
    uint64_t offset = 0;
    tiff.check(TIFFWriteCustomDirectory(t, &offset) == 1, "cannot write the GPS directory");
    return offset;
}

// File offsets of the directories already written. 0 means there is none, which is unambiguous
// because a TIFF file starts with its header.
struct SideDirectories {
    uint64_t exif = 0;
    uint64_t gps = 0;
};

void setDngIdentity(TIFF* t, const DngOptions& options) {
    const uint8_t dngVersion[4] = {1, 4, 0, 0};
    // The file states version 1.4, but readers that know DNG from 1.1 on are told they can read
    // it.
    const uint8_t backwardVersion[4] = {1, 1, 0, 0};
    TIFFSetField(t, TIFFTAG_DNGVERSION, dngVersion);
    TIFFSetField(t, TIFFTAG_DNGBACKWARDVERSION, backwardVersion);
    // Without a model the make stands alone, so the name does not end in a space.
    const std::string unique =
        options.model.empty() ? options.make : options.make + " " + options.model;
    TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, unique.c_str());
}

// The level and colour tags are DNG's, but LibRaw reads them from any TIFF
// (the colour matrix, as for every camera raw file, with the camera's white
// balance), which spares the made-up maker a maker note of its own.
void setCameraTags(TIFF* t, const DngOptions& options, const SideDirectories& side,
                   Container container) {
    if (container == Container::Dng)
        setDngIdentity(t, options);
    TIFFSetField(t, TIFFTAG_MAKE, options.make.c_str());
    if (!options.model.empty())
        TIFFSetField(t, TIFFTAG_MODEL, options.model.c_str());
    TIFFSetField(t, TIFFTAG_SOFTWARE, "Zentavo mkraw");
    TIFFSetField(t, TIFFTAG_ORIENTATION, static_cast<uint16_t>(options.orientation));
    if (!options.exposure.dateTime.empty())
        TIFFSetField(t, TIFFTAG_DATETIME, options.exposure.dateTime.c_str());
    // libtiff expects float arrays for the matrix and the neutral, hence the copies. It keeps its
    // own copy of the values, so these locals may go out of scope before the directory is written.
    float matrix[9];
    for (int i = 0; i < 9; ++i)
        matrix[i] = static_cast<float>(options.colorMatrix[i]);
    TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, kIlluminantD65);
    float neutral[3];
    for (int i = 0; i < 3; ++i)
        neutral[i] = static_cast<float>(options.neutral[i]);
    TIFFSetField(t, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    if (side.exif)
        TIFFSetField(t, TIFFTAG_EXIFIFD, side.exif);
    if (side.gps)
        TIFFSetField(t, TIFFTAG_GPSIFD, side.gps);
}

// Equal levels are written as a single 1x1 value, others as a full tile. On rggb, levels 10, 20,
// 30, 40 become 10, 20, 40, 30 by rows, as the second green sits left of blue. On X-Trans a
// differing fourth level merely causes the long form, since no pixel uses it.
void setBlackLevels(TIFF* t, const CfaLayout& layout, const std::array<uint16_t, 4>& black) {
    const bool uniform = black[1] == black[0] && black[2] == black[0] && black[3] == black[0];
    const uint16_t size = uniform ? 1 : static_cast<uint16_t>(layout.size);
    const uint16_t repeat[2] = {size, size};
    // 36 holds the largest tile, 6x6; a larger pattern would need more here and in setRawTags.
    float levels[36];
    for (int row = 0; row < size; ++row)
        for (int col = 0; col < size; ++col)
            levels[row * size + col] = blackAt(layout, black, row, col);
    TIFFSetField(t, TIFFTAG_BLACKLEVELREPEATDIM, repeat);
    TIFFSetField(t, TIFFTAG_BLACKLEVEL, size * size, levels);
}

void setRawTags(TIFF* t, const Mosaic& mosaic, const DngOptions& options) {
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(mosaic.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(mosaic.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, kPhotometricCfa);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One strip: LibRaw reads uncompressed DNG samples as one run.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(mosaic.height));

    const CfaLayout& layout = mosaic.layout;
    const uint16_t repeat[2] = {static_cast<uint16_t>(layout.size),
                                static_cast<uint16_t>(layout.size)};
    uint8_t pattern[36];
    for (int row = 0; row < layout.size; ++row)
        for (int col = 0; col < layout.size; ++col)
            pattern[row * layout.size + col] = layout.tile[row][col];
    const uint8_t planeColors[3] = {kRed, kGreen, kBlue};
    TIFFSetField(t, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    TIFFSetField(t, TIFFTAG_CFAPATTERN, layout.size * layout.size, pattern);
    TIFFSetField(t, TIFFTAG_CFAPLANECOLOR, 3, planeColors);
    TIFFSetField(t, TIFFTAG_CFALAYOUT, 1);
    setBlackLevels(t, layout, options.black);
    const uint32_t white = options.white;
    TIFFSetField(t, TIFFTAG_WHITELEVEL, 1, &white);
    if (!options.linearization.empty())
        TIFFSetField(t, TIFFTAG_LINEARIZATIONTABLE,
                     static_cast<uint32_t>(options.linearization.size()),
                     options.linearization.data());
}

void writeRawStrip(TiffFile& tiff, const Mosaic& mosaic) {
    // libtiff swaps the buffer in place when the file's byte order is not
    // the machine's.
    std::vector<uint16_t> copy(mosaic.samples);
    void* samples = copy.data();
    const tmsize_t bytes = static_cast<tmsize_t>(mosaic.samples.size() * sizeof(uint16_t));
    tiff.check(TIFFWriteEncodedStrip(tiff.get(), 0, samples, bytes) == bytes,
               "cannot write the raw samples");
}

// The JPEG data is stored as it is, so these tags must describe the finished stream; libtiff does
// not encode it to fit them. One strip covers all rows because the stream is a single piece.
void setPreviewTags(TIFF* t, const JpegPreview& preview) {
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(preview.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(preview.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(preview.height));
}

// The order is fixed by the offsets: EXIF and GPS first, then the preview directory if there is
// one, then the raw image. The camera tags go into IFD 0 in either case, next to the preview or to
// the raw tags.
void writeDirectories(TiffFile& tiff, const Mosaic& mosaic, const DngOptions& options,
                      const std::optional<JpegPreview>& preview, Container container) {
    TIFF* t = tiff.get();
    SideDirectories side;
    if (hasExif(options))
        side.exif = writeExif(tiff, options);
    if (options.gps)
        side.gps = writeGps(tiff, *options.gps);
    // writeExif and writeGps leave the handle on their own kind of directory, where image tags do
    // not belong. If neither ran, the handle is still on its first image directory.
    if (side.exif || side.gps) { // back to an image directory, as above
        TIFFFreeDirectory(t);
        TIFFCreateDirectory(t);
    }

    if (preview) {
        setPreviewTags(t, *preview);
        setCameraTags(t, options, side, container);
        uint64_t rawDirectory = 0; // filled in by libtiff
        // Announces one sub-IFD with a placeholder offset. libtiff makes the next directory
        // written that sub-IFD and fills in its position, so nothing may be written between the
        // preview directory and the raw one.
        TIFFSetField(t, TIFFTAG_SUBIFD, 1, &rawDirectory);
        const tmsize_t bytes = static_cast<tmsize_t>(preview->jpeg.size());
        // The raw variant of the strip call stores the bytes unchanged; the encoding one would
        // compress the finished JPEG again.
        tiff.check(TIFFWriteRawStrip(t, 0, const_cast<uint8_t*>(preview->jpeg.data()), bytes) ==
                       bytes,
                   "cannot write the preview");
        // Writing the directory also starts an empty one, so the raw tags that follow do not mix
        // with the preview's.
        tiff.check(TIFFWriteDirectory(t) == 1, "cannot write the preview directory");
        setRawTags(t, mosaic, options);
    } else {
        setRawTags(t, mosaic, options);
        setCameraTags(t, options, side, container);
    }
    writeRawStrip(tiff, mosaic);
    tiff.check(TIFFWriteDirectory(t) == 1, "cannot write the raw directory");
    // Closed here, inside the caller's try block, so that an Error thrown by closing also removes
    // the file.
    tiff.close();
}

// A grey rendering of the samples, for a preview of a mosaic without its picture.
RgbImage mosaicAsPicture(const Mosaic& mosaic, uint16_t white) {
    RgbImage picture(mosaic.width, mosaic.height);
    for (size_t i = 0; i < mosaic.samples.size(); ++i) {
        // Scales white to 65535: with white 16383, a sample of 8192 becomes 32769. The product
        // fits 32 bits even for 65535 * 65535, and samples above white are capped. validate has
        // made sure that white is not 0.
        const auto value =
            static_cast<uint16_t>(std::min<uint32_t>(65535, mosaic.samples[i] * 65535u / white));
        picture.pixels[3 * i] = picture.pixels[3 * i + 1] = picture.pixels[3 * i + 2] = value;
    }
    return picture;
}

void writeMosaicFile(const std::filesystem::path& path, const Mosaic& mosaic,
                     const DngOptions& requested, const RgbImage* previewPicture,
                     Container container) {
    DngOptions options = requested;
    if (options.direct)
        applyDirect(options);
    validate(options);
    checkImageSize(mosaic.width, mosaic.height, "raw image");
    if (mosaic.samples.size() != static_cast<size_t>(mosaic.width) * mosaic.height)
        throw Error("the mosaic's samples do not match its size");

    std::optional<JpegPreview> preview;
    if (options.previewSize > 0)
        preview =
            makePreview(previewPicture ? *previewPicture : mosaicAsPicture(mosaic, options.white),
                        options.previewSize);
    TiffFile tiff(path, options.bigEndian ? "wb" : "w");
    try {
        writeDirectories(tiff, mosaic, options, preview, container);
    } catch (const Error&) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored); // no half-written file left behind
        throw;
    }
}

} // namespace

// The samples are written as given, so the options must describe the levels and colour they were
// recorded with. previewPicture may be null.
void writeMosaicDng(const std::filesystem::path& path, const Mosaic& mosaic,
                    const DngOptions& options, const RgbImage* previewPicture) {
    writeMosaicFile(path, mosaic, options, previewPicture, Container::Dng);
}

void writeDng(const std::filesystem::path& path, const RgbImage& picture,
              const DngOptions& options) {
    // sensorMosaic gets the caller's options before applyDirect has run. That is enough, because
    // for direct options it looks at nothing but the pattern, and writeMosaicFile then sets the
    // matching tags.
    writeMosaicFile(path, sensorMosaic(picture, options), options, &picture, Container::Dng);
}

// Same samples, preview and tags as writeDng; leaving out the DNG identity makes readers treat the
// file as a camera's own raw format.
void writeTiffRaw(const std::filesystem::path& path, const RgbImage& picture,
                  const DngOptions& options) {
    writeMosaicFile(path, sensorMosaic(picture, options), options, &picture, Container::TiffRaw);
}

} // namespace zentavo::mkraw
