// Bundles: the main bundle (the application the process runs as) and the
// bundles loaded into the process, found by their identifier.
//
// A bundle is a folder NAME.EXT/Contents/{Info.plist, MacOS/EXECUTABLE,
// Resources/}. The host sets the main bundle's information; plug-in bundles
// are registered when the host loads them.
#pragma once

#include "os/property_list.h"

#include <optional>
#include <string>

namespace zentavo::os {

struct Bundle {
    std::string path; // the bundle folder, no trailing "/"
    PropertyList info;

    std::string value(const std::string& key) const;
    std::string identifier() const { return value("CFBundleIdentifier"); }
    std::string name() const { return value("CFBundleName"); }
    // The resources folder relative to the bundle folder.
    static std::string resourcesRelativePath() { return "Contents/Resources"; }
    std::string resourcesPath() const { return path + "/" + resourcesRelativePath(); }
    // Contents/MacOS/<CFBundleExecutable>, or the bundle's base name.
    std::string executablePath() const;
};

// Reads the bundle at `path` (its Contents/Info.plist); empty when the folder
// has no readable Info.plist.
std::optional<Bundle> readBundle(const std::string& path);

void setMainBundle(const Bundle& bundle);
Bundle mainBundle();

// Makes a loaded bundle known by its identifier. Several bundles may share
// one identifier (the deliverables do); the first one registered is the one
// found.
void registerBundle(const Bundle& bundle);
std::optional<Bundle> bundleWithIdentifier(const std::string& identifier);

// Loads the bundle's executable with the dynamic loader and registers the
// bundle. Returns the loader's handle, or null with the reason in `error`.
void* loadBundle(const Bundle& bundle, std::string& error);

} // namespace zentavo::os
