// Opening files through the host with the Zentavo plug-in in front of the
// Camera Raw stand-in, each test with its own system root, HOME, raw folder
// and output folder.
#pragma once

#include "host_runner.h"
#include "standin_root.h"
#include "support/test_support.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace zentavo::test {

class OpenRawTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path rootFolder() const { return root_ / "root"; }
    // Writes the settings file of `host` (e.g. "Photoshop20") from the current arrays.
    void saveSettings(const std::string& host = "Photoshop20");
    // Opens `file` with the default root and output folder and `extra` options.
    HostRun open(const std::filesystem::path& file, std::vector<std::string> extra = {"--play"});
    std::filesystem::path cacheFolder() const { return home_ / "Documents/Zentavo"; }
    std::vector<std::string> cacheFiles() const;
    // A copy of the shared test file in the raw folder.
    std::filesystem::path copy(const std::filesystem::path& source);

    // Makes the raw folder read-only to the host. Every folder is writable to
    // root: the host then runs as "nobody" (through setpriv), who is given
    // the test's folders but cannot write into the read-only one.
    void makeRawFolderReadOnly();
    // False as root without setpriv: no folder can be read-only to the host.
    static bool readOnlyFoldersPossible();
    static constexpr const char* kSetpriv = "/usr/bin/setpriv";

    TempDir root_, home_, raws_, out_;
    std::vector<std::string> launcher_; // runs the host; empty: as this user
};

bool mentions(const HostRun& run, const std::string& text);

// The names in `folder` (none when it does not exist).
std::set<std::string> filesIn(const std::filesystem::path& folder);

// The built-in sample's kind of file: the TIFF-based raw file of a camera
// Camera Raw does not list ("Lumetra LX-1"), made as "<folder>/<name>.lmr".
std::filesystem::path makeUnlistedCameraRaw(const std::filesystem::path& folder,
                                            const std::string& name = "sample", int width = 600,
                                            int height = 400);

} // namespace zentavo::test
