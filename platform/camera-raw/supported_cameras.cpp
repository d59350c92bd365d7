/*
 * Answers whether a camera is on the list shipped in the bundle. List lines and queries pass
 * through the same normalisation, so the lookup is a plain string comparison over a vector.
 */
#include "supported_cameras.h"

#include <algorithm>
#include <cctype>
#include <dlfcn.h>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace zentavo::cameraraw {

namespace {

std::string normalised(const std::string& text) {
    std::istringstream words(text);
    std::string word, result;
    while (words >> word) {
        if (!result.empty())
            result += ' ';
        result += word;
    }
    // The unsigned char parameter matters: tolower is undefined for negative char values, which
    // UTF-8 bytes can be.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return result;
}

// Contents/MacOS/<binary> -> Contents/Resources/SupportedCameras.txt
fs::path listOfThisBundle() {
    Dl_info info{};
    static const int anchor = 0;
    // The address of a static object here makes dladdr name the binary holding this code, not the
    // host program that loaded it. An empty path ends as an empty list.
    if (!dladdr(&anchor, &info) || !info.dli_fname)
        return {};
    return fs::path(info.dli_fname).parent_path().parent_path() / "Resources" /
           "SupportedCameras.txt";
}

} // namespace

SupportedCameras SupportedCameras::fromFile(const fs::path& path) {
    SupportedCameras list;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const std::string camera = normalised(line);
        if (!camera.empty() && camera[0] != '#')
            list.cameras_.push_back(camera);
    }
    return list;
}

bool SupportedCameras::contains(const std::string& camera) const {
    const std::string wanted = normalised(camera);
    return std::find(cameras_.begin(), cameras_.end(), wanted) != cameras_.end();
}

const SupportedCameras& bundleCameras() {
    // Read once, on first use; later changes to the file go unnoticed.
    static const SupportedCameras cameras = SupportedCameras::fromFile(listOfThisBundle());
    return cameras;
}

} // namespace zentavo::cameraraw
