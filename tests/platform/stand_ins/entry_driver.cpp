/*
 * Loads a format plug-in binary and plays the host's part: it fills a FormatRecord for the given
 * files, calls the entry point with a selector and returns the plug-in's result code. During a
 * read the plug-in hands over pixel rows through a callback, which copies them into the caller's
 * Delivered. The calls of one driver share data_, so the plug-in can keep state from one selector
 * to the next.
 */
#include "entry_driver.h"

#include "os/file_refs.h"

#include <dlfcn.h>
#include <memory>

namespace fs = std::filesystem;

namespace zentavo::test {

namespace {

// The first delivery fixes size and depth, so each open needs a fresh Delivered. rowBytes is the
// source stride and may exceed the samples in a row. With width 4 and 3 planes, sample 5 of row 3
// lands at 3 * 12 + 5 = 41.
SPErr keepRows(FormatRecord* record, int32_t top, int32_t rows, const void* data,
               int32_t rowBytes) {
    auto& image = *static_cast<Delivered*>(record->image.hostData);
    const auto& shape = record->image;
    if (image.samples.empty()) {
        image.width = shape.width;
        image.height = shape.height;
        image.planes = shape.planes;
        image.depth = shape.depth;
        image.samples.resize(size_t(shape.width) * shape.height * shape.planes);
    }
    if (top < 0 || rows < 0 || top + rows > image.height)
        return kSPBadParameterError;
    const size_t rowSamples = size_t(image.width) * image.planes;
    for (int32_t y = 0; y < rows; ++y) {
        const auto* row = static_cast<const uint8_t*>(data) + size_t(y) * rowBytes;
        for (size_t i = 0; i < rowSamples; ++i)
            image.samples[size_t(top + y) * rowSamples + i] =
                image.depth == 16 ? reinterpret_cast<const uint16_t*>(row)[i] : row[i];
    }
    image.rowsDelivered += rows;
    return kSPNoError;
}

FSRef refOf(const fs::path& file) {
    FSRef ref{};
    FSPathMakeRef(reinterpret_cast<const uint8_t*>(file.c_str()), &ref, nullptr);
    return ref;
}

} // namespace

CameraRawDriver::CameraRawDriver(const fs::path& binary) {
    // The handle is not closed, so the code stays mapped while entry_ points into it. On failure
    // entry_ stays null; check loaded() before making a call.
    if (void* handle = dlopen(binary.c_str(), RTLD_LAZY))
        entry_ = reinterpret_cast<FormatEntry>(dlsym(handle, "EntryFM"));
}

int16_t CameraRawDriver::call(int16_t selector, FormatRecord& record) {
    int16_t result = noErr;
    entry_(selector, &record, &data_, &result);
    return result;
}

int16_t CameraRawDriver::filter(const fs::path& file) {
    auto record = std::make_unique<FormatRecord>();
    FSRef ref = refOf(file);
    record->fileRef = &ref;
    record->fileCount = 1;
    return call(kSelectorFilterFile, *record);
}

int16_t CameraRawDriver::open(const fs::path& file, Delivered& image, bool silent, bool smart,
                              bool* openedAsSmartObject) {
    auto record = std::make_unique<FormatRecord>();
    DescriptorParameters descriptor{1, silent ? kPlaySilent : kPlayDisplay, 0, nullptr};
    FSRef ref = refOf(file);
    record->fileRef = &ref;
    record->fileCount = 1;
    record->descriptorParameters = &descriptor;
    record->openAsSmartObject = smart ? 1 : 0;
    record->image.deliverRows = keepRows;
    record->image.hostData = &image;
    int16_t result = noErr;
    for (int16_t selector :
         {kSelectorReadPrepare, kSelectorReadStart, kSelectorReadContinue, kSelectorReadFinish})
        if ((result = call(selector, *record)) != noErr)
            break;
    // The field is both request and answer: the plug-in may change it during the calls above, so
    // it is read back afterwards.
    if (openedAsSmartObject)
        *openedAsSmartObject = record->openAsSmartObject != 0;
    return result;
}

int16_t CameraRawDriver::openSeveral(const std::vector<fs::path>& files,
                                     std::vector<int32_t>& flags) {
    auto record = std::make_unique<FormatRecord>();
    DescriptorParameters descriptor{1, kPlayDisplay, 0, nullptr};
    std::vector<FSRef> refs;
    for (const fs::path& file : files)
        refs.push_back(refOf(file));
    // -1 marks entries the plug-in did not write.
    flags.assign(files.size(), -1);
    // Taken only once refs is complete, because push_back may move its elements.
    record->fileRef = refs.data();
    record->fileCount = int32_t(files.size());
    record->openFlags = flags.data();
    record->descriptorParameters = &descriptor;
    return call(kSelectorMultiOpen, *record);
}

} // namespace zentavo::test
