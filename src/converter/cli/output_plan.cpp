#include "converter/cli/output_plan.h"

#include "converter/pipeline/output_naming.h"

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace zentavo::converter::cli {

namespace {

// The output name as the converter builds it for `file`, made absolute so
// that two spellings of one folder compare equal. Thumbnails are taken as
// JPEG: a pixel-data thumbnail differs only in its ending.
std::string plannedOutput(const CommandLine& line, const std::string& file) {
    OutputKind kind = line.dng ? OutputKind::Dng : OutputKind::Image;
    if (line.thumbnail)
        kind = OutputKind::JpegThumbnail;
    const std::string base =
        line.outputFolder.empty() ? "" : line.outputFolder + fs::path(file).filename().string();
    const std::string name =
        outputName(base.c_str(), file.c_str(), line.thumbnail, outputExtension(kind, line.tiff, 3));
    if (name.empty())
        return {}; // too long: the converter refuses it by itself
    std::error_code error;
    const fs::path absolute = fs::absolute(name, error);
    return (error ? fs::path(name) : absolute).lexically_normal().string();
}

} // namespace

std::string findOutputClash(const CommandLine& line) {
    if (!line.writesFiles || line.toStdout)
        return {};
    std::map<std::string, const std::string*> writers;
    for (const std::string& file : line.files) {
        const std::string output = plannedOutput(line, file);
        if (output.empty())
            continue;
        const auto [earlier, isNew] = writers.emplace(output, &file);
        if (!isNew)
            return *earlier->second + " and " + file + " would both be written to " +
                   earlier->first + "; convert them into different folders (--out)";
    }
    return {};
}

} // namespace zentavo::converter::cli
