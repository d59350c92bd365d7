// The outside DNG Converter application: finding it, telling the user when it
// is missing or too old for the running operating system (with the matching
// download), its command line from the DNG settings, and running it.
// Process-wide state, for the session.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zentavo {

constexpr int kDngConverterPathSize = 260;

// Folder of the application bundle, no trailing "/"; empty when not installed.
extern char dngConverterPath[kDngConverterPathSize];
// 1 once the user was asked about a missing converter in this session.
extern int32_t dngInstallMessage;
// 1 once the installed converter's version was checked in this session.
extern int32_t dngVersionCheck;

// The bundle identifier the workspace knows the application by.
extern const char* const kDngConverterIdentifier;
// Where the downloads are offered: the vendor's download server (disk
// images) and its web server (the general download page). Host names only.
extern const char* const kDngDownloadServer;
extern const char* const kDngWebServer;

// Asks the workspace for the application and copies its path into
// dngConverterPath; keeps the old value when the workspace does not know it.
// A path that does not fit, or is not plain ASCII, empties it.
void locateDngConverter();

// The check at every filter-file call, before Camera Raw is asked: locates
// the converter and, unless `nonRawFile` or the host is Photoshop 14 or
// later, asks once per session whether to download a missing converter and
// once whether to update an old one. `messages` is the catalogue in use
// (entries 2, 3 and 14 are shown).
void checkDngConverter(bool nonRawFile, const char* const* messages);

// CFBundleVersion of the bundle at `bundlePath` as "major.minor"; both are 1
// when absent. False when there is no bundle there.
bool getFileVersion(const char* bundlePath, int32_t& major, int32_t& minor);

// The running system's version from the session's version text
// ("Version 10.13.6 (Build 17G65)"); 10 and 5 when it cannot be read.
void getMacOSVersion(int32_t& major, int32_t& minor);

// True when the bundle's version is below the oldest one still current for
// the running system; false without a bundle or on a system too old to be
// offered any download.
bool isDNGDownloadNeed(const char* bundlePath);

// The download offered for the running system; `address` is left as it is
// when there is none.
void getDNGURL(std::string& address);

// The converter's option words from the DNG settings (preview, compatibility,
// compression, linear, embedded raw, DNG version), appended to `arguments`.
void appendDngConverterOptions(std::vector<std::string>& arguments);

// dngConverterPath + "/Contents/MacOS/Adobe DNG Converter".
std::string dngConverterLaunchPath();

// Runs `launchPath` with `arguments` (each one word, no shell) and waits for
// it; true exactly when it exited with status 0. A program that cannot be
// launched gives false.
bool ShellExecuteWait(const std::string& launchPath, const std::vector<std::string>& arguments);

// Converts `rawPath` into `outputFolder` (ending in "/") with the installed
// converter and the current settings; true when the converter reports
// success. The caller checks that "<outputFolder><name>.dng" exists.
bool runDngConverter(const char* rawPath, const char* outputFolder);

// Back to the state at load: no path, nothing asked yet.
void resetDngConverterState();

} // namespace zentavo
