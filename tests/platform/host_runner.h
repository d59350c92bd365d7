// Running zentavo-host from tests: headless, with a given HOME, capturing
// what it prints.
#pragma once

#include "support/test_support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace zentavo::test {

using HostRun = ProgramRun;

// Runs the host with `arguments` and HOME = `home` (QT_QPA_PLATFORM=offscreen).
HostRun runHost(const std::vector<std::string>& arguments, const std::filesystem::path& home);

std::string hostExecutable();
// The build's plug-in bundles and system root.
std::filesystem::path buildBundlesFolder();
std::filesystem::path buildSystemRoot();

} // namespace zentavo::test
