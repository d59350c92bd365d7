// The mkraw command's options.
#pragma once

#include "mkraw/mkraw.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zentavo::mkraw {

// A command line that cannot be carried out as written.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class OutputFormat {
    Dng,
    TiffRaw // the camera's own TIFF-based raw file (writeTiffRaw)
};

struct Job {
    bool help = false;
    OutputFormat format = OutputFormat::Dng;
    std::optional<std::filesystem::path> picture; // none: the built-in chart
    std::optional<std::pair<int, int>> size;      // none: the picture's own, or the chart's
    Fit fit = Fit::Scale;
    DngOptions options;
    std::filesystem::path output;
};

// Throws UsageError naming the offending argument.
Job parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();

} // namespace zentavo::mkraw
