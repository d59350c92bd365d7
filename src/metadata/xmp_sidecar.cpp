/*
 * Finds the .xmp that belongs to an image and creates, edits, copies or returns it. writeXMP sets
 * flags in a sidecar that is already there and otherwise builds a new text from the camera's
 * metadata. copySidecarInto and returnSidecar carry a sidecar to another folder and back; both
 * take its name from sidecarFileName, so the return looks for the name the copy was stored under.
 * Edited text is changed in memory first and then handed to replaceFile. Nothing is remembered
 * between calls.
 */
#include "metadata/xmp_sidecar.h"

#include "shared/file_helpers.h"
#include "shared/pending_file.h"
#include "shared/text_helpers.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace zentavo {

namespace {

constexpr const char* cacheSubfolder = "Zentavo/";

// Keeps the slash so a file name can be appended directly: "/raw/a.nef" gives "/raw/". A bare name
// gives "", which leaves the joined path relative.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withoutExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Searches the file name only, so a dot in a folder does not count: "/a.b/IMG" has no extension.
std::string extensionOf(const std::string& path) {
    const std::string name = fileNameOf(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// "<name without extension>.xmp", at most 259 characters as the platform's
// file-name buffers hold.
std::string sidecarFileName(const std::string& imagePath) {
    char name[260];
    sprintf_s(name, sizeof name, "%s.xmp", withoutExtension(fileNameOf(imagePath)).c_str());
    return name;
}

bool loadText(const std::string& path, std::string& text) {
    // Must start null, because loadFile leaves it untouched when the file cannot be opened. An
    // empty file also returns size 0 and so counts as a failure, with `text` unchanged.
    char* buffer = nullptr;
    const int32_t size = loadFile(path.c_str(), buffer, 0);
    if (size <= 0 || !buffer)
        return false;
    text.assign(buffer, static_cast<std::size_t>(size));
    delete[] buffer;
    return true;
}

} // namespace

bool hostReadsSidecars(const SidecarHost& host) {
    return (host.isPhotoshop && host.hostVersion >= 8) ||
           (host.isElements && host.hostVersion >= 10);
}

std::string sidecarPath(const char* imagePath) {
    const std::string path = imagePath ? imagePath : "";
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(0, dot) + ".xmp";
}

void writeXMP(const char* path, const SidecarOptions& options, const SidecarHost& host,
              const CameraMetadata& camera) {
    if (!hostReadsSidecars(host))
        return;
    const std::string sidecar = sidecarPath(path);
    if (sidecar.empty())
        return;
    // An existing sidecar is edited whatever the options say, so switching both corrections off
    // still turns its flags to "0". One that is empty or unreadable is not overwritten.
    if (pathExists(sidecar.c_str())) {
        std::string text;
        if (!loadText(sidecar, text))
            return;
        setCameraRawFlags(text, options);
        replaceFile(sidecar, text);
        return;
    }
    // Without a lens correction to ask for, Camera Raw needs no sidecar of ours.
    if (!options.lensCorrection && !options.removeChromaticAberration)
        return;
    LensStuff lens;
    // makeXMPText takes zero as unknown, for example a zero minFocal drops aux:LensInfo, so no
    // field may start with a stray value.
    std::memset(&lens, 0, sizeof lens);
    getLensStuff(lens, camera);
    completeLensStuff(lens);
    replaceFile(sidecar, makeXMPText(lens, options, host.hostVersion));
}

void copySidecarInto(const char* path, const std::string& folder, bool replace) {
    if (!path || !path[0])
        return;
    const std::string name = sidecarFileName(path);
    const std::string target = folder + name;
    const std::string source = folderOf(path) + name;
    if (source == target)
        return;
    std::string text;
    // When the source cannot be read, control falls through to CopyFile, which keeps an existing
    // target, so a missing source never costs the copy already in `folder`.
    if (replace && loadText(source, text))
        replaceFile(target, text);
    else
        CopyFile(source.c_str(), target.c_str());
}

bool returnSidecar(const char* rawPath, const std::string& folder, bool keepCopy) {
    if (!rawPath || !rawPath[0])
        return false;
    const std::string name = sidecarFileName(rawPath);
    const std::string source = folder + name;
    const std::string target = folderOf(rawPath) + name;
    std::string text;
    if (!loadText(source, text))
        return false;
    // The extension is changed before the write, so the file beside the raw never appears with the
    // old one: for "IMG.NEF" a stored "DNG" becomes "NEF".
    const std::string extension = extensionOf(rawPath);
    if (!extension.empty())
        setSidecarExtension(text, extension);
    // The source goes only once the target is whole; a raw file inside the
    // cache folder has its sidecar there already.
    if (!replaceFile(target, text))
        return false;
    if (!keepCopy && source != target)
        DeleteFile(source.c_str());
    return true;
}

void copyXMPFileToTemp(const char* path, bool intoCacheFolder, const char* tempFolder) {
    copySidecarInto(path, std::string(tempFolder) + (intoCacheFolder ? cacheSubfolder : ""), false);
}

void moveXMPFile(const char* rawPath, const char* tempFolder) {
    returnSidecar(rawPath, std::string(tempFolder) + cacheSubfolder, false);
}

} // namespace zentavo
