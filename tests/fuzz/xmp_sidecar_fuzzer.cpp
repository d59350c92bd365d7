// XMP sidecars. First byte: bits 0-2 the user's Camera Raw choices, bits 3-4
// the case:
//   0, 1  an existing sidecar (the rest) beside the file being opened, whose
//         Camera Raw flags writeXMP sets;
//   2     a sidecar in the cache folder (the rest after a NUL-ended raw file
//         extension) moved back beside the raw file;
//   3     a new sidecar written for a camera record (the rest), read back.
#include "camera_input.h"
#include "metadata/xmp_sidecar.h"
#include "shared/utf8_text.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <string>

using namespace zentavo;

namespace {

const SidecarHost kHost{true, false, 14};

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// `after` is `before` with only the values of the named attributes changed
// between "0" and "1".
bool onlyFlagsChanged(const std::string& before, const std::string& after) {
    if (before.size() != after.size())
        return false;
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i])
            continue;
        const std::string start = before.substr(0, i);
        const bool flag = (start.ends_with("crs:LensProfileEnable=\"") ||
                           start.ends_with("crs:AutoLateralCA=\"")) &&
                          std::strchr("01", before[i]) && std::strchr("01", after[i]) &&
                          i + 1 < before.size() && before[i + 1] == '"';
        if (!flag)
            return false;
    }
    return true;
}

bool flagLeft(const std::string& text, const char* name, bool on) {
    return text.find(std::string(name) + "=\"" + (on ? "0" : "1") + "\"") != std::string::npos;
}

void fuzzExistingSidecar(const SidecarOptions& options, fuzz::InputReader& input) {
    const std::string before(input.rest());
    const std::string imagePath = fuzz::scratchFolder() + "photo.dng";
    const std::string sidecar = fuzz::scratchFolder() + "photo.xmp";
    fuzz::writeScratchFile("photo.xmp", input.restData(), input.restSize());
    writeXMP(imagePath.c_str(), options, kHost, {nullptr, nullptr, nullptr, 0});
    const std::string after = readText(sidecar);
    FUZZ_CHECK(onlyFlagsChanged(before, after));
    if (!before.empty()) {
        FUZZ_CHECK(!flagLeft(after, "crs:LensProfileEnable",
                             options.cameraRawEffects && options.lensCorrection));
        FUZZ_CHECK(!flagLeft(after, "crs:AutoLateralCA",
                             options.cameraRawEffects && options.removeChromaticAberration));
    }
}

void fuzzMovedSidecar(fuzz::InputReader& input) {
    const std::string extension = input.text(8);
    if (extension.find_first_of("/.") != std::string::npos)
        return; // not one extension of a file name
    const std::string before(input.rest());
    const std::string folder = fuzz::scratchFolder();
    std::filesystem::create_directories(folder + "Zentavo");
    std::filesystem::create_directories(folder + "raw");
    const std::string cached = folder + "Zentavo/photo.xmp";
    std::ofstream(cached, std::ios::binary) << before;
    const std::string rawPath = folder + "raw/photo" + (extension.empty() ? "" : ".") + extension;
    moveXMPFile(rawPath.c_str(), folder.c_str());
    const std::string target = folder + "raw/photo.xmp";
    if (before.empty()) {
        FUZZ_CHECK(!exists(target) && exists(cached)); // nothing to move
        return;
    }
    FUZZ_CHECK(exists(target) && !exists(cached));
    const std::string after = readText(target);
    FUZZ_CHECK(after.size() == before.size());
    // Only the first few characters of the extension attribute's value change.
    const std::string attribute = "photoshop:SidecarForExtension=\"";
    const size_t value = before.find(attribute);
    const size_t first = value == std::string::npos ? before.size() : value + attribute.size();
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            FUZZ_CHECK(i >= first && i < first + 3 && after[i] == extension[i - first]);
}

void fuzzNewSidecar(const SidecarOptions& options, fuzz::InputReader& input) {
    fuzz::CameraInput camera;
    fuzz::readCameraInput(input, camera);
    const SidecarOptions withLens{options.cameraRawEffects, true,
                                  options.removeChromaticAberration};
    const std::string imagePath = fuzz::scratchFolder() + "photo.tif";
    writeXMP(imagePath.c_str(), withLens, kHost,
             {camera.data, camera.storedMake, camera.storedModel,
              camera.data->lens.FocalLengthIn35mmFormat});
    const std::string text = readText(fuzz::scratchFolder() + "photo.xmp");
    size_t lineStart = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', end + 1)) {
        FUZZ_CHECK(end - lineStart <= 255); // Camera Raw reads no longer lines
        lineStart = end + 1;
    }
    pugi::xml_document document;
    // Attribute values as written: no white-space conversion.
    const pugi::xml_parse_result parsed =
        document.load_string(text.c_str(), pugi::parse_minimal | pugi::parse_escapes);
    FUZZ_CHECK(parsed);
    const pugi::xml_node description = document.select_node("//rdf:Description").node();
    FUZZ_CHECK(description);
    const std::string make = description.attribute("tiff:Make").value();
    // The maker's name as the sidecar holds it: well-formed UTF-8, cut.
    const std::string given =
        validUtf8(camera.storedMake[0] ? camera.storedMake : camera.data->idata.make, false);
    FUZZ_CHECK(given.compare(0, make.size(), make) == 0);
}

// The files a case leaves; removing them is quicker than clearing the folder.
void removeSidecars() {
    const std::string folder = fuzz::scratchFolder();
    for (const char* name : {"photo.xmp", "Zentavo/photo.xmp", "raw/photo.xmp"})
        std::remove((folder + name).c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    removeSidecars();
    fuzz::InputReader input(data, size);
    const uint8_t choice = input.byte();
    const SidecarOptions options{(choice & 1) != 0, (choice & 2) != 0, (choice & 4) != 0};
    switch ((choice >> 3) & 3) {
    case 0:
    case 1:
        fuzzExistingSidecar(options, input);
        break;
    case 2:
        fuzzMovedSidecar(input);
        break;
    default:
        fuzzNewSidecar(options, input);
        break;
    }
    return 0;
}
