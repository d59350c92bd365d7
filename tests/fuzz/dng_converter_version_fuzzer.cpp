// The installed DNG Converter's version from its bundle's property list, set
// against the running system's version text. The input: the system's version
// text up to a NUL byte, then the bundle's Contents/Info.plist.
#include "format/dng_converter.h"
#include "fuzz_support.h"
#include "os/session.h"

#include <filesystem>
#include <string>

using namespace zentavo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader input(data, size);
    os::setOperatingSystemVersion(input.text(96));
    const std::string bundle = fuzz::scratchFolder() + "Adobe DNG Converter.app";
    std::filesystem::create_directories(bundle + "/Contents");
    fuzz::writeScratchFile("Adobe DNG Converter.app/Contents/Info.plist", input.restData(),
                           input.restSize());

    int32_t major = 0, minor = 0;
    const bool found = getFileVersion(bundle.c_str(), major, minor);
    int32_t systemMajor = 0, systemMinor = 0;
    getMacOSVersion(systemMajor, systemMinor);
    const bool tooOld = isDNGDownloadNeed(bundle.c_str());
    FUZZ_CHECK(found || (!tooOld && major == 1 && minor == 1));

    std::string address = "unchanged";
    getDNGURL(address);
    FUZZ_CHECK(address == "unchanged" || address.starts_with("https://"));
    // A system that is offered a download is also told which one.
    FUZZ_CHECK(!tooOld || address != "unchanged");
    return 0;
}
