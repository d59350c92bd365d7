// Our loader for the commonest DNG: uncompressed 16-bit mosaic data. LibRaw
// reads it a row at a time and maps every sample on its own; we read the
// whole block in large pieces (the stream is not thread-safe) and map the
// samples on all workers, with LibRaw's result.
#include "converter/common/parallel_rows.h"
#include "converter/pipeline/raw_processor.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zentavo::converter {

namespace {

// Large enough that the stream's overhead vanishes, small enough that a
// cancel is seen soon on a slow disk.
constexpr size_t kReadPieceBytes = size_t(8) << 20;
constexpr int kMapBlockRows = 64;
constexpr short kLittleEndianOrder = 0x4949; // "II"
constexpr unsigned kSampleBits = 16;

bool samplesNeedSwapping(short order) {
    return (order == kLittleEndianOrder) != (std::endian::native == std::endian::little);
}

} // namespace

bool RawProcessor::readsUncompressedDngItself() {
    libraw_decoder_info_t decoder{};
    if (get_decoder_info(&decoder) != LIBRAW_SUCCESS || !decoder.decoder_name ||
        std::strcmp(decoder.decoder_name, "packed_dng_load_raw()") != 0)
        return false;
    const unpacker_data_t& unpacker = libraw_internal_data.unpacker_data;
    if (unpacker.tiff_bps != kSampleBits || unpacker.tiff_samples != 1 || !imgdata.idata.filters)
        return false;
    // LibRaw's loader is kept for data that ends early: what it makes of a
    // short file is its own.
    LibRaw_abstract_datastream* input = libraw_internal_data.internal_data.input;
    const libraw_image_sizes_t& sizes = imgdata.sizes;
    if (!input || !sizes.raw_width || !sizes.raw_height || unpacker.data_offset < 0)
        return false;
    const INT64 bytes = INT64(sizes.raw_width) * sizes.raw_height * sizeof(ushort);
    const INT64 fileSize = input->size();
    return fileSize >= 0 && unpacker.data_offset <= fileSize - bytes;
}

void RawProcessor::loadUncompressedDng() {
    const size_t width = imgdata.sizes.raw_width;
    const int rows = imgdata.sizes.raw_height;
    ushort* raw = imgdata.rawdata.raw_image;
    auto* bytes = reinterpret_cast<char*>(raw);
    const size_t total = width * rows * sizeof(ushort);
    LibRaw_abstract_datastream* input = libraw_internal_data.internal_data.input;
    for (size_t done = 0; done < total;) {
        checkCancel();
        const size_t piece = std::min(kReadPieceBytes, total - done);
        if (input->read(bytes + done, 1, piece) != int(piece)) {
            // The file shrank since it was measured: LibRaw's loader decides.
            input->seek(libraw_internal_data.unpacker_data.data_offset, SEEK_SET);
            (this->*libRawLoader_)();
            return;
        }
        done += piece;
    }
    const bool swap = samplesNeedSwapping(libraw_internal_data.unpacker_data.order);
    const ushort* curve = imgdata.color.curve;
    parallelRows(rows, kMapBlockRows, [&](int firstRow, int endRow, int) {
        ushort* const end = raw + endRow * width;
        for (ushort* sample = raw + firstRow * width; sample < end; ++sample) {
            const ushort stored = *sample;
            *sample = curve[swap ? ushort(stored << 8 | stored >> 8) : stored];
        }
    });
    checkCancel();
}

} // namespace zentavo::converter
