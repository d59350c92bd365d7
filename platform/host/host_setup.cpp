/*
 * Derives the main bundle, the menu titles and the locale marker files from the host, version and
 * language options and passes them to the OS layer. applyIdentity runs the steps and sets the
 * system root first, because the install folder and the paths below it are made with
 * os::systemPath. applicationName gives the one name shared by the install folder, the bundle and
 * its executable, so the three agree.
 */
#include "host_setup.h"

#include "language_table.h"
#include "os/bundles.h"
#include "os/scripted_user.h"
#include "os/session.h"
#include "os/system_root.h"
#include "os/user_folders.h"
#include "shared/host_identity.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace zentavo::host {

namespace {

std::string applicationName(const HostOptions& options) {
    return (options.isElements() ? "Adobe Photoshop Elements " : "Adobe Photoshop ") +
           std::to_string(options.hostVersion());
}

// For Photoshop 20 the bundle is "Adobe Photoshop 20.app" in a folder "Adobe Photoshop 20", with
// the versions "20.0" and "20.0.0"; CFBundleName alone leaves out the number.
void setMainBundle(const HostOptions& options) {
    const std::string name = applicationName(options);
    os::PropertyList info{
        {"CFBundleName", options.isElements() ? "Adobe Photoshop Elements" : "Adobe Photoshop"},
        {"CFBundleIdentifier",
         options.isElements() ? "com.adobe.PhotoshopElements" : "com.adobe.Photoshop"},
        {"CFBundleShortVersionString", std::to_string(options.hostVersion()) + ".0"},
        {"CFBundleVersion", std::to_string(options.hostVersion()) + ".0.0"},
        {"CFBundleExecutable", name},
    };
    os::setMainBundle({hostInstallFolder(options) + "/" + name + ".app", info});
}

// Only the Edit title follows the host's language. The index is used unchecked, which relies on
// parseOptions having refused unknown languages.
void setMenuBar(const HostOptions& options) {
    const char* application = options.isElements() ? "Photoshop Elements" : "Photoshop";
    os::setMainMenuTitles({application, "File",
                           editMenuTitle(editMenuIndexOfLanguage(options.language)), "Image",
                           "Layer", "Select", "Filter", "View", "Window", "Help"});
}

// Makes the marker present or absent; a marker we cannot make is reported.
void keepMarker(const fs::path& marker, bool present, bool isFolder) {
    std::error_code error;
    // Markers stay on disk after a run, so one left by a German run has to go, or the next run in
    // another language would still look German.
    if (!present) {
        if (fs::exists(marker, error))
            fs::remove_all(marker, error);
        return;
    }
    fs::create_directories(isFolder ? marker : marker.parent_path(), error);
    if (!isFolder && !error)
        std::ofstream(marker) << "\n";
    // The second test catches a file that could not be written, since ofstream does not report
    // through `error`.
    if (error || !fs::exists(marker))
        std::fprintf(stderr, "zentavo-host: cannot install the German locale marker %s\n",
                     marker.c_str());
}

// The files by which a German installation of each host is recognised.
void installLocale(const HostOptions& options) {
    // keepMarker is called for other languages too, with false, so that old markers are removed.
    // Elements 6 and Photoshop 10 have a second marker besides the common one.
    const bool german = options.language == "de";
    keepMarker(fs::path(hostInstallFolder(options)) / "Locales/de_DE/Support Files/tw10428.dat",
               german, false);
    if (options.isElements() && options.hostVersion() == 6)
        keepMarker(os::systemPath("/Library/Application Support/Adobe/Photoshop Elements/6.0/"
                                  "Locales/de_DE"),
                   german, true);
    if (!options.isElements() && options.hostVersion() == 10)
        keepMarker(os::userLibraryFolder() +
                       "/Preferences/Adobe Photoshop CS3 Settings/Zusatzmodul-Cache.psp",
                   german, false);
}

} // namespace

std::string hostInstallFolder(const HostOptions& options) {
    return os::systemPath("/Applications/" + applicationName(options));
}

bool applyIdentity(const HostOptions& options, std::string& error) {
    std::error_code fsError;
    // Made absolute and normalised, so a relative root keeps its meaning if the working directory
    // changes later.
    os::setSystemRoot(fs::absolute(options.root, fsError).lexically_normal().string());
    setMainBundle(options);
    setMenuBar(options);
    installLocale(options);
    os::setInteractive(options.gui);
    os::setModifierFlags(options.alt ? os::kAlternateKeyMask : 0);
    if (!options.osVersion.empty())
        os::setOperatingSystemVersion(options.osVersion);
    // The script is read last: on false, the rest of the identity is already in place.
    if (!options.script.empty() && !os::loadScript(options.script, error))
        return false;
    return true;
}

} // namespace zentavo::host
