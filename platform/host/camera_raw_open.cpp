/*
 * Opens a file by driving the Camera Raw plug-in through its format entry and turning the samples
 * it delivers into a one-layer document. openFile() checks the event's arguments, loads the entry,
 * fills a FormatRecord and lets readWithCameraRaw() run the selectors while a DocumentBuilder
 * collects the rows. documentOf() then builds the document, which goes to the call's model, and
 * the answer descriptor is put in the call's result. The model is changed only after the read has
 * succeeded.
 */
#include "camera_raw_open.h"

#include "action_suites.h"
#include "color_conversion.h"
#include "documents.h"
#include "host_suites.h"
#include "os/bundles.h"
#include "os/file_refs.h"
#include "sdk/format_record.h"
#include "sdk/result_codes.h"
#include "sdk/selectors.h"
#include "shared/host_folders.h"
#include "vocabulary.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zentavo::host {

namespace {

// Closes the file on every way out of the scope; a negative descriptor, from a failed open, is
// left alone.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0)
            close(fd);
    }
};

// Returns null with a reason in error when a step fails. The handle is not closed here, because
// the returned entry points into the loaded bundle.
FormatEntry loadCameraRaw(const std::string& bundlePath, std::string& error) {
    const auto bundle = os::readBundle(bundlePath);
    if (!bundle) {
        error = "Camera Raw is not installed at " + bundlePath;
        return nullptr;
    }
    void* handle = os::loadBundle(*bundle, error);
    if (!handle)
        return nullptr;
    auto entry = reinterpret_cast<FormatEntry>(dlsym(handle, "EntryFM"));
    if (!entry)
        error = "Camera Raw has no entry EntryFM";
    return entry;
}

// Runs Camera Raw's read sequence; noErr when the whole image arrived.
int16_t readWithCameraRaw(FormatEntry entry, FormatRecord& record, DocumentBuilder& image) {
    // One data slot serves the whole sequence, so what the plug-in stores at the first selector is
    // there for the later ones.
    intptr_t data = 0;
    int16_t result = noErr;
    entry(kSelectorFilterFile, &record, &data, &result);
    for (const int16_t selector : {kSelectorReadPrepare, kSelectorReadStart})
        if (result == noErr)
            entry(selector, &record, &data, &result);
    // Starting at -1 lets the first pass run. The loop ends when a pass adds no rows, so a stalled
    // plug-in cannot hold it: with 60 of 100 rows after two passes in a row, it stops and the
    // image counts as incomplete.
    for (int32_t before = -1; result == noErr && !image.complete() && image.rowsDelivered() != before;) {
        before = image.rowsDelivered();
        entry(kSelectorReadContinue, &record, &data, &result);
    }
    if (result == noErr)
        entry(kSelectorReadFinish, &record, &data, &result);
    // The session is ended even after an error or a cancel. Its own result goes into a separate
    // variable so that it cannot replace the one that tells why the read failed.
    int16_t ended = noErr;
    entry(kSelectorEndSession, &record, &data, &ended);
    if (result == noErr && !image.complete())
        result = kPluginCannotOpen;
    return result;
}

std::unique_ptr<Document> documentOf(const DocumentBuilder& image, const fs::path& file,
                                     bool smartObject) {
    auto document = std::make_unique<Document>();
    document->title = file.filename().string();
    document->mode = image.planes() == 1 ? ColorMode::Grayscale : ColorMode::RGB;
    document->depth = image.depth();
    document->width = image.width();
    document->height = image.height();
    Layer layer = blankLayer(*document, smartObject ? file.stem().string() : "Background");
    const size_t planes = size_t(image.planes()), channels = size_t(document->channelCount());
    // Samples are interleaved by pixel and run to 65535, which becomes 1.0. With four planes the
    // fourth is the layer's alpha and not a colour; otherwise the layer is opaque.
    for (size_t p = 0; p < document->pixelCount(); ++p) {
        for (size_t c = 0; c < channels; ++c)
            layer.colour[p * channels + c] = image.samples()[p * planes + c] / 65535.0f;
        layer.alpha[p] = planes == 4 ? image.samples()[p * planes + 3] / 65535.0f : 1.0f;
    }
    // A picture with transparency becomes an ordinary layer, as a background has none.
    layer.background = !smartObject && planes != 4;
    if (smartObject) {
        layer.kind = LayerKind::SmartObject;
        layer.embeddedFile = file.string();
    }
    document->layers.push_back(std::move(layer));
    document->targetOnly(0);
    document->history = {"Open"};
    quantize(*document);
    return document;
}

SPErr openFile(EventCall& call, const std::string& pluginPath) {
    const Value* file = call.arguments ? call.arguments->find(fourCC("null"), typeAlias) : nullptr;
    const Value* as = call.arguments ? call.arguments->find(fourCC("As  "), typeObject) : nullptr;
    const bool throughCameraRaw = as && as->classID == typeIdOf("Adobe Camera Raw") &&
                                  booleanOf(call.arguments, typeIdOf("overrideOpen")).value_or(false);
    if (!throughCameraRaw)
        return call.fail(kActionCannotDo,
                         "the host opens files only through Camera Raw (\"overrideOpen\")");
    if (!file)
        return call.fail(kActionBadDescriptor, "'null' names no file");
    std::string error;
    const FormatEntry entry = loadCameraRaw(pluginPath, error);
    if (!entry)
        return call.fail(kActionCannotDo, error);
    FSRef ref{};
    if (FSPathMakeRef(reinterpret_cast<const uint8_t*>(file->text.c_str()), &ref, nullptr) != 0)
        return call.fail(kActionNoSuchObject, "no such file " + file->text);
    FileDescriptor fork{::open(file->text.c_str(), O_RDONLY | O_CLOEXEC)};
    // The options are lent to the plug-in for the read; takeBack() ends the loan before the result
    // is looked at, so the error path is covered too.
    const PIActionDescriptor options = handOut(*as->object);
    DescriptorParameters parameters{1, int16_t(call.options), 0, options};
    auto record = std::make_unique<FormatRecord>();
    record->descriptorParameters = &parameters;
    record->sSPBasic = basicSuite();
    record->fileRef = &ref;
    record->fileCount = 1;
    record->dataFork = fork.fd;
    DocumentBuilder image;
    image.attach(*record);
    const int16_t result = readWithCameraRaw(entry, *record, image);
    takeBack(options);
    if (result != noErr)
        return call.fail(result, "Camera Raw gave result " + std::to_string(result));
    // The flag in the record is read only after the selectors have run, since the dialog can set
    // it.
    const bool smart = booleanOf(call.arguments, typeIdOf("smartObject")).value_or(false) ||
                       record->openAsSmartObject;
    auto document = documentOf(image, file->text, smart);
    // Any depth other than 'BD8 ' means 16 bits. The document is RGB or grayscale here, so
    // convertDepth() has no reason to refuse either depth.
    if (const Value* depth = as->object->find(fourCC("BtDp"), typeEnumerated))
        convertDepth(*document, depth->enumValue == fourCC("BD8 ") ? 8 : 16, error);
    const Document& opened = call.model.add(std::move(document));
    Descriptor answer;
    answer.put(fourCC("null"), *file);
    answer.put(fourCC("As  "), *as);
    answer.put(typeIdOf("documentID"), Value::ofInteger(opened.id));
    call.result = std::move(answer);
    return kSPNoError;
}

} // namespace

// The path is worked out once and copied into the returned function, which therefore does not
// depend on anything local to this call.
CameraRawOpener cameraRawOpener(bool isPhotoshop, bool isElements, int version) {
    std::string path;
    getCameraRawPluginPath(path, isPhotoshop, isElements, version);
    return [path](EventCall& call) { return openFile(call, path); };
}

} // namespace zentavo::host
