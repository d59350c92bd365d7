/*
 * Reads TIFF files into a TiffImage through libtiff and writes a tiny one for tests. readTiffImage
 * must call readTags before readPixels, because the pixel buffer is sized from the width, height,
 * samples and bits found there.
 */
#include "support/tiff_image.h"

#include <tiffio.h>

namespace zentavo::test {

namespace {

void readTags(TIFF* tiff, TiffImage& image) {
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &image.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &image.height);
    // The defaulted call supplies the standard's value when the tag is absent; plain TIFFGetField
    // leaves the field as it was, so orientation stays 1.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &image.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &image.bits);
    TIFFGetField(tiff, TIFFTAG_ORIENTATION, &image.orientation);
    uint32_t iccLength = 0;
    void* icc = nullptr;
    // libtiff owns the profile's memory, so it is copied before TIFFClose.
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &iccLength, &icc))
        image.icc.assign(static_cast<uint8_t*>(icc), static_cast<uint8_t*>(icc) + iccLength);
}

void readPixels(TIFF* tiff, TiffImage& image) {
    const size_t rowSamples = size_t(image.width) * image.samples;
    // The size check also turns away files with separate colour planes: four RGB pixels need 24
    // bytes interleaved, but one plane's line has 8.
    if (image.bits != 16 || size_t(TIFFScanlineSize(tiff)) != rowSamples * 2)
        return;
    image.pixels.resize(rowSamples * image.height);
    for (uint32_t y = 0; y < image.height; ++y)
        if (TIFFReadScanline(tiff, image.pixels.data() + y * rowSamples, y, 0) < 0) {
            // One unreadable row empties the whole buffer, so partial pixels are never returned.
            image.pixels.clear();
            return;
        }
}

} // namespace

TiffImage readTiffImage(const std::filesystem::path& path) {
    TiffImage image;
    // This setting holds for the whole process and is not restored.
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return image;
    image.opened = true;
    readTags(tiff, image);
    readPixels(tiff, image);
    TIFFClose(tiff);
    return image;
}

void writeSmallTiff(const std::filesystem::path& path, const char* software) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (software && software[0])
        TIFFSetField(tiff, TIFFTAG_SOFTWARE, software);
    // Two RGB pixels, used for both rows, so sample(1, y, 0) is 4000.
    uint16_t row[6] = {1000, 2000, 3000, 4000, 5000, 6000};
    for (uint32_t y = 0; y < 2; ++y)
        TIFFWriteScanline(tiff, row, y, 0);
    TIFFClose(tiff);
}

} // namespace zentavo::test
