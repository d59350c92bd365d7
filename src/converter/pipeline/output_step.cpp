#include "converter/pipeline/output_step.h"

#include "converter/output/dng_writer.h"
#include "converter/output/jpeg_exif.h"
#include "converter/output/output_tables.h"
#include "converter/output/tiff_writer.h"
#include "converter/pipeline/converter_state.h"
#include "converter/pipeline/raw_processor.h"
#include "shared/pending_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zentavo::converter {

namespace {

// Output settings come from the shared `options`, while pixels, size and colour count come from
// the converted image, not from LibRaw's own fields.
OutputImage outputRecord(const OutputRequest& request) {
    const libraw_data_t& data = request.raw.imgdata;
    const ColourImage& image = request.image;
    OutputImage out;
    out.image = image.image;
    out.width = image.width;
    out.height = image.height;
    out.colors = image.colors;
    out.colorLetters = data.idata.cdesc;
    // A LibRaw flip code, not an angle: applyOrientation turns 90 degrees into 6.
    out.orientation = data.sizes.flip;
    out.isXTrans = data.idata.filters == 9;
    out.superCcd = request.raw.isSuperCcd();

    out.outputColor = options.output_color;
    out.outputBps = options.output_bps;
    out.outputTiff = options.output_tiff;
    out.gamm[0] = options.gamm[0];
    out.gamm[1] = options.gamm[1];
    out.bright = options.bright;
    out.noAutoBright = options.no_auto_bright;
    out.highlight = options.highlight;
    out.neutralLook = zentavo_neutralLook != 0;
    out.histogram = image.histogram;
    out.iccProfile = image.iccProfile;

    out.rawPath = request.inputPath;
    out.xmpFile = xmpFile;
    out.make = data.idata.make;
    out.model = data.idata.model;
    // The names as the file's tags hold them, beside LibRaw's normalised ones above.
    out.storedMake = request.raw.storedMake();
    out.storedModel = request.raw.storedModel();
    out.timestamp = data.other.timestamp;
    out.artist = data.other.artist;
    out.description = data.other.desc;
    out.isoSpeed = data.other.iso_speed;
    out.shutter = data.other.shutter;
    out.aperture = data.other.aperture;
    out.focalLength = data.other.focal_len;
    // std::copy checks no bounds, so out.gps needs room for every entry of gpsdata.
    std::copy(std::begin(data.other.gpsdata), std::end(data.other.gpsdata), out.gps.begin());

    const libraw_lensinfo_t& lens = data.lens;
    // Maker-note and EXIF ranges travel separately, zeros included, so neither source hides the
    // other here.
    out.lens.makerNoteMinFocal = lens.makernotes.MinFocal;
    out.lens.makerNoteMaxFocal = lens.makernotes.MaxFocal;
    out.lens.makerNoteMaxApertureAtMinFocal = lens.makernotes.MaxAp4MinFocal;
    out.lens.makerNoteMaxApertureAtMaxFocal = lens.makernotes.MaxAp4MaxFocal;
    out.lens.exifMaxApertureAtMinFocal = lens.MaxAp4MinFocal;
    out.lens.exifMaxApertureAtMaxFocal = lens.MaxAp4MaxFocal;
    out.lens.exifMinFocal = lens.MinFocal;
    out.lens.exifMaxFocal = lens.MaxFocal;
    out.lensMake = lens.LensMake;
    // The maker notes' name wins, as in namedLensText; without one the EXIF name is used, even if
    // empty.
    out.lensModel = lens.makernotes.Lens[0] != '\0' ? lens.makernotes.Lens : lens.Lens;
    out.focalLength35 = lens.FocalLengthIn35mmFormat;
    return out;
}

// An error number of 0 is shown as an I/O error, since strerror(0) would describe a success.
void reportFileError(const char* name, int error) {
    std::fprintf(stderr, "%s: %s\n", name, std::strerror(error != 0 ? error : EIO));
}

// Puts the completed file at its name; reports when that fails.
bool commitOrReport(PendingFile& file, const char* name) {
    if (file.commit())
        return true;
    reportFileError(name, file.error());
    return false;
}

// Only WriteFailed relies on errno, so call this directly after the writer, before another call
// can change it.
bool imageWritten(const OutputRequest& request, ImageWriteResult result) {
    switch (result) {
    case ImageWriteResult::Written:
        return true;
    case ImageWriteResult::OutOfMemory:
        std::fprintf(stderr, "%s: Out of memory in %s\n", request.inputPath, "write_ppm_tiff()");
        return false;
    case ImageWriteResult::NoImage:
        std::fprintf(stderr, "%s: no image to write\n", request.inputPath);
        return false;
    case ImageWriteResult::WriteFailed:
        break;
    }
    reportFileError(request.outputName, errno);
    return false;
}

bool writeImage(const OutputRequest& request, OutputImage& record) {
    if (request.toStandardOutput) {
        record.output = stdout;
        return imageWritten(request, write_ppm_tiff_new(record));
    }
    PendingFile file(request.outputName);
    record.output = file.stream();
    if (!record.output) {
        reportFileError(request.outputName, file.error());
        return false;
    }
    // The order matters: a failed write skips the commit, and `file` goes out of scope without
    // taking the output name.
    return imageWritten(request, write_ppm_tiff_new(record)) &&
           commitOrReport(file, request.outputName);
}

// A JPEG thumbnail of a turned raw file says so, or gets an EXIF segment
// that does; anything else is written as stored.
bool writeThumbnail(std::FILE* out, RawProcessor& raw) {
    if (!raw.thumbnailIsJpeg())
        return raw.writeThumbnail(out);
    const libraw_data_t& data = raw.imgdata;
    JpegShot shot;
    shot.orientation = tiffOrientation(data.sizes.flip);
    shot.make = raw.storedMake();
    shot.model = raw.storedModel();
    shot.timestamp = data.other.timestamp;
    shot.shutter = data.other.shutter;
    shot.aperture = data.other.aperture;
    shot.isoSpeed = data.other.iso_speed;
    shot.focalLength = data.other.focal_len;
    shot.width = data.thumbnail.twidth;
    shot.height = data.thumbnail.theight;
    const std::vector<uint8_t> jpeg = thumbnailJpeg(
        {reinterpret_cast<const uint8_t*>(data.thumbnail.thumb), data.thumbnail.tlength}, shot);
    return std::fwrite(jpeg.data(), 1, jpeg.size(), out) == jpeg.size();
}

} // namespace

// Only the image writer heeds toStandardOutput; a DNG goes to outputName in either case.
bool writeOutputFile(const OutputRequest& request) {
    OutputImage record = outputRecord(request);
    if (!zentavo_outputDNG)
        return writeImage(request, record);
    // writeDNG returns just true or false, so errno is cleared first; otherwise a value left by an
    // earlier call could be reported as the cause.
    errno = 0;
    if (writeDNG(record, request.outputName))
        return true;
    std::fprintf(stderr, "%s: cannot write the DNG: %s\n", request.outputName,
                 std::strerror(errno != 0 ? errno : EIO));
    return false;
}

bool writeThumbnailFile(const char* outputName, bool toStandardOutput, RawProcessor& raw) {
    if (toStandardOutput) {
        if (writeThumbnail(stdout, raw) && std::fflush(stdout) == 0)
            return true;
        reportFileError(outputName, errno);
        return false;
    }
    PendingFile file(outputName);
    std::FILE* out = file.stream();
    if (!out) {
        reportFileError(outputName, file.error());
        return false;
    }
    if (!writeThumbnail(out, raw)) {
        reportFileError(outputName, errno);
        return false;
    }
    return commitOrReport(file, outputName);
}

} // namespace zentavo::converter
