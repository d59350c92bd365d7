/*
 * Gives a test private folders, runs the host on one file in them and collects what it printed and
 * left on disk. Settings pass through shared arrays: a test changes them, saveSettings writes them
 * as an ini file under the test's HOME, and open starts the host with that HOME, so the save
 * belongs before the open. makeRawFolderReadOnly comes after the raw files are in place and before
 * open, which uses the launcher it sets.
 */
#include "open_fixture.h"

#include "format/ini_file.h"
#include "format/settings.h"
#include "mkraw/mkraw.h"

#include <unistd.h>

namespace fs = std::filesystem;

namespace zentavo::test {

void OpenRawTest::SetUp() {
    makeSystemRoot(rootFolder());
    fs::create_directories(home_ / "Documents");
    resetSettings();
}

void OpenRawTest::TearDown() {
    std::error_code ignored;
    // An ordinary user cannot remove entries from a read-only folder, so owner access is restored
    // first; the error code keeps a failure from throwing.
    fs::permissions(raws_.path(), fs::perms::owner_all, ignored);
    resetSettings();
}

void OpenRawTest::saveSettings(const std::string& host) {
    const fs::path prefs = home_ / "Library/Preferences/CobaltHarbour/Zentavo";
    fs::create_directories(prefs);
    ASSERT_TRUE(writeIniFileAt((prefs / ("Zentavo" + host + ".ini")).c_str()));
}

HostRun OpenRawTest::open(const fs::path& file, std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"--root", rootFolder().string(), "--out",
                                          out_.path().string()};
    // Options stand before the command word: the default extra gives "--play open FILE", while
    // passing {} drops --play.
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back("open");
    arguments.push_back(file.string());
    return runHost(arguments, home_.path(), launcher_);
}

std::vector<std::string> OpenRawTest::cacheFiles() const {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code a missing cache folder yields no entries instead of an exception, so it
    // counts as empty.
    for (const auto& entry : fs::directory_iterator(cacheFolder(), error))
        names.push_back(entry.path().filename().string());
    return names;
}

fs::path OpenRawTest::copy(const fs::path& source) {
    return copyInto(source, raws_.path());
}

namespace {

constexpr uid_t kNobody = 65534;

void giveToNobody(const fs::path& folder) {
    // The recursive walk below does not yield the folder itself, hence this separate chown.
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0) << folder;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
}

} // namespace

void OpenRawTest::makeRawFolderReadOnly() {
    if (geteuid() == 0) {
        for (const fs::path& folder : {home_.path(), out_.path(), raws_.path()})
            giveToNobody(folder);
        fs::permissions(root_.path(), fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
        // "--" ends setpriv's own options, so what follows is taken as the host's command line.
        launcher_ = {kSetpriv, "--reuid=" + std::to_string(kNobody),
                     "--regid=" + std::to_string(kNobody), "--clear-groups", "--"};
    }
    // Mode 0505: as root, the handover above has made nobody the owner, so the missing owner write
    // bit applies to the host.
    fs::permissions(raws_.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
}

bool OpenRawTest::readOnlyFoldersPossible() {
    return geteuid() != 0 || fs::exists(kSetpriv);
}

bool mentions(const HostRun& run, const std::string& text) {
    return run.err.find(text) != std::string::npos || run.out.find(text) != std::string::npos;
}

std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

fs::path makeUnlistedCameraRaw(const fs::path& folder, const std::string& name, int width,
                               int height) {
    mkraw::DngOptions options;
    options.make = "Lumetra";
    options.model = "LX-1";
    options.previewSize = 160;
    options.exposure.iso = 200;
    options.exposure.focalLength = 35;
    options.lens.make = "Lumetra";
    options.lens.model = "Lumetra 18-55mm F3.5-5.6";
    // Shortest and longest focal length, then the widest aperture at each, in line with the model
    // name above.
    options.lens.specification = std::array<double, 4>{18, 55, 3.5, 5.6};
    const fs::path path = folder / (name + std::string(mkraw::kTiffRawExtension));
    mkraw::writeTiffRaw(path, mkraw::makeChart(width, height), options);
    return path;
}

} // namespace zentavo::test
