#include "converter/pipeline/output_step.h"

#include "converter/output/dng_writer.h"
#include "converter/output/tiff_writer.h"
#include "converter/pipeline/converter_state.h"
#include "converter/pipeline/raw_processor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zentavo::converter {

namespace {

OutputImage outputRecord(const OutputRequest& request) {
    const libraw_data_t& data = request.raw.imgdata;
    const ColourImage& image = request.image;
    OutputImage out;
    out.image = image.image;
    out.width = image.width;
    out.height = image.height;
    out.colors = image.colors;
    out.colorLetters = data.idata.cdesc;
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
    out.storedMake = request.raw.storedMake();
    out.storedModel = request.raw.storedModel();
    out.timestamp = data.other.timestamp;
    out.artist = data.other.artist;
    out.description = data.other.desc;
    out.isoSpeed = data.other.iso_speed;
    out.shutter = data.other.shutter;
    out.aperture = data.other.aperture;
    out.focalLength = data.other.focal_len;
    std::copy(std::begin(data.other.gpsdata), std::end(data.other.gpsdata), out.gps.begin());

    const libraw_lensinfo_t& lens = data.lens;
    out.lens.makerNoteMinFocal = lens.makernotes.MinFocal;
    out.lens.makerNoteMaxFocal = lens.makernotes.MaxFocal;
    out.lens.makerNoteMaxApertureAtMinFocal = lens.makernotes.MaxAp4MinFocal;
    out.lens.makerNoteMaxApertureAtMaxFocal = lens.makernotes.MaxAp4MaxFocal;
    out.lens.exifMaxApertureAtMinFocal = lens.MaxAp4MinFocal;
    out.lens.exifMaxApertureAtMaxFocal = lens.MaxAp4MaxFocal;
    return out;
}

bool writeImage(const OutputRequest& request, OutputImage& record) {
    FILE* out = request.toStandardOutput ? stdout : std::fopen(request.outputName, "wb");
    if (!out) {
        std::perror(request.outputName);
        return false;
    }
    record.output = out;
    const ImageWriteResult result = write_ppm_tiff_new(record);
    const bool closed = out == stdout || std::fclose(out) == 0;
    switch (result) {
    case ImageWriteResult::Written:
        if (closed)
            return true;
        break;
    case ImageWriteResult::OutOfMemory:
        std::fprintf(stderr, "%s: Out of memory in %s\n", request.inputPath, "write_ppm_tiff()");
        return false;
    case ImageWriteResult::NoImage:
        std::fprintf(stderr, "%s: no image to write\n", request.inputPath);
        return false;
    case ImageWriteResult::WriteFailed:
        break;
    }
    std::fprintf(stderr, "%s: %s\n", request.outputName, std::strerror(errno ? errno : EIO));
    return false;
}

} // namespace

bool writeOutputFile(const OutputRequest& request) {
    OutputImage record = outputRecord(request);
    if (!zentavo_outputDNG)
        return writeImage(request, record);
    // The writer leaves no file behind when it fails; say so instead of
    // letting the caller believe in a file that is not there.
    if (writeDNG(record, request.outputName))
        return true;
    std::fprintf(stderr, "%s: cannot write the DNG\n", request.outputName);
    return false;
}

} // namespace zentavo::converter
