// mkraw: writes synthetic camera raw files for tests, benchmarks and the demo.
#include "command_line.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

using namespace zentavo::mkraw;

namespace {

// These apply when the job names neither a picture nor a size; a size without a picture sets the
// chart's dimensions instead.
constexpr int kDefaultChartWidth = 1536;
constexpr int kDefaultChartHeight = 1024;

// A picture without a requested size keeps its own dimensions, so job.fit matters only when both
// are given.
RgbImage makePicture(const Job& job) {
    if (!job.picture) {
        const auto [width, height] =
            job.size.value_or(std::pair{kDefaultChartWidth, kDefaultChartHeight});
        return makeChart(width, height);
    }
    RgbImage picture = readPicture(*job.picture);
    if (job.size)
        picture = fitPicture(picture, job.size->first, job.size->second, job.fit);
    return picture;
}

// Has to run after the writer has returned, because file_size reads the finished file and throws
// if it is missing; main then reports that and returns 1. A megabyte here is 1,000,000 bytes, so
// 2,500,000 bytes print as 2.5 MB.
void printSummary(const Job& job, const RgbImage& picture) {
    const DngOptions& o = job.options;
    const auto megabytes = static_cast<double>(std::filesystem::file_size(job.output)) / 1e6;
    std::printf("wrote %s (%.1f MB): %s, %dx%d pixels, pattern %s%s, camera %s %s, %s\n",
                job.output.c_str(), megabytes,
                job.format == OutputFormat::Dng ? "mosaic DNG" : "TIFF-based camera raw",
                picture.width, picture.height, std::string(patternName(o.pattern)).c_str(),
                o.direct ? " (direct)" : "", o.make.c_str(), o.model.c_str(),
                o.previewSize > 0 ? "JPEG preview" : "no preview");
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Job job = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (job.help) {
            std::cout << usageText();
            return 0;
        }
        const RgbImage picture = makePicture(job);
        if (job.format == OutputFormat::Dng)
            writeDng(job.output, picture, job.options);
        else
            writeTiffRaw(job.output, picture, job.options);
        printSummary(job, picture);
        return 0;
    } catch (const UsageError& error) {
        // Handlers are tried in order, so the usage case stands before the general one to get exit
        // code 2 and the help hint; other exceptions derived from std::exception return 1.
        std::cerr << "mkraw: " << error.what() << "\nTry 'mkraw --help'.\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "mkraw: " << error.what() << "\n";
        return 1;
    }
}
