// Our loader for the commonest DNG: uncompressed 16-bit mosaic data. LibRaw
// reads it a row at a time and maps every sample on its own; we read the
// whole block in large pieces on all workers straight from the file (or, from
// a stream that is no file, in large pieces on one) and map the samples on
// all workers, with LibRaw's result.
#include "converter/common/conversion_stop.h"
#include "converter/common/parallel_rows.h"
#include "converter/pipeline/raw_processor.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace zentavo::converter {

namespace {

// Large enough that the stream's overhead vanishes, small enough that a
// cancel is seen soon on a slow disk.
constexpr size_t kReadPieceBytes = size_t(8) << 20;
constexpr int kMapBlockRows = 64;
constexpr short kLittleEndianOrder = 0x4949; // "II"
constexpr unsigned kSampleBits = 16;

// pread until `bytes` are in; false on an error or at the end of the file.
bool readFully(int descriptor, char* to, size_t bytes, off_t at) {
    while (bytes > 0) {
        const ssize_t got = pread(descriptor, to, bytes, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        to += got;
        bytes -= size_t(got);
        at += got;
    }
    return true;
}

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
    const bool swap = samplesNeedSwapping(libraw_internal_data.unpacker_data.order);
    if (input_.descriptor() >= 0 && readUncompressedDngInParallel(swap)) {
        checkCancel();
        return;
    }
    const size_t width = imgdata.sizes.raw_width;
    const int rows = imgdata.sizes.raw_height;
    auto* bytes = reinterpret_cast<char*>(imgdata.rawdata.raw_image);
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
    parallelRows(rows, kMapBlockRows, [&](int firstRow, int endRow, int) {
        mapUncompressedRows(firstRow, endRow, swap);
    });
    checkCancel();
}

// Each worker reads blocks of rows straight from the file and maps them while
// they are in its cache. False when a read came short (the file shrank) or
// failed: the stream's way then decides.
bool RawProcessor::readUncompressedDngInParallel(bool swap) {
    const size_t rowBytes = size_t(imgdata.sizes.raw_width) * sizeof(ushort);
    const off_t start = libraw_internal_data.unpacker_data.data_offset;
    auto* bytes = reinterpret_cast<char*>(imgdata.rawdata.raw_image);
    const int descriptor = input_.descriptor();
    std::atomic<bool> failed{false};
    std::atomic<bool> stopped{false};
    parallelRows(imgdata.sizes.raw_height, kMapBlockRows, [&](int firstRow, int endRow, int) {
        if (failed || stopped)
            return;
        if (stopReason() != StopReason::None) {
            stopped = true;
            return;
        }
        const size_t offset = size_t(firstRow) * rowBytes;
        if (!readFully(descriptor, bytes + offset, size_t(endRow - firstRow) * rowBytes,
                       start + off_t(offset))) {
            failed = true;
            return;
        }
        mapUncompressedRows(firstRow, endRow, swap);
    });
    if (stopped)
        throw LIBRAW_EXCEPTION_CANCELLED_BY_CALLBACK;
    return !failed;
}

void RawProcessor::mapUncompressedRows(int firstRow, int endRow, bool swap) {
    const size_t width = imgdata.sizes.raw_width;
    const ushort* curve = imgdata.color.curve;
    ushort* const end = imgdata.rawdata.raw_image + endRow * width;
    for (ushort* sample = imgdata.rawdata.raw_image + firstRow * width; sample < end; ++sample) {
        const ushort stored = *sample;
        *sample = curve[swap ? ushort(stored << 8 | stored >> 8) : stored];
    }
}

} // namespace zentavo::converter
