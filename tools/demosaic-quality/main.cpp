// demosaic-quality: the CPSNR table of every demosaic algorithm on the
// Kodak and McMaster pictures, mosaicked RGGB (and X-Trans for the X-Trans
// algorithms), with a 10-pixel border left out.
//
//   demosaic-quality [--testdata DIR] [--pictures a,b,...] [--algorithms a,b,...] [--check]
//
// --check compares the set averages with the algorithms' targets and exits
// with status 1 when one falls short.

#include "quality.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace {

using namespace zentavo::quality;

struct Options {
    std::filesystem::path testdata = ZENTAVO_TESTDATA_DEFAULT;
    std::set<std::string> pictures;   // empty: all
    std::set<std::string> algorithms; // empty: all
    bool check = false;
};

// Empty items are dropped and repeated ones merge: "a,,b,a" gives a and b. A list of nothing but
// commas gives an empty set, which the options read as "all".
std::set<std::string> splitList(const std::string& list) {
    std::set<std::string> items;
    std::stringstream stream(list);
    for (std::string item; std::getline(stream, item, ',');)
        if (!item.empty())
            items.insert(item);
    return items;
}

// Takes the words from left to right, so a later option replaces an earlier one of the same name.
// An option that needs a value but comes last has hasValue false, matches no branch and ends up in
// the error message, like an unknown word.
bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--testdata" && hasValue)
            options.testdata = argv[++i];
        else if (argument == "--pictures" && hasValue)
            options.pictures = splitList(argv[++i]);
        else if (argument == "--algorithms" && hasValue)
            options.algorithms = splitList(argv[++i]);
        else if (argument == "--check")
            options.check = true;
        else {
            std::cerr << "demosaic-quality: unknown or incomplete argument \"" << argument
                      << "\"\nusage: demosaic-quality [--testdata DIR] [--pictures a,b,...] "
                         "[--algorithms a,b,...] [--check]\n";
            return false;
        }
    }
    return true;
}

// Averages the dB figures of single pictures, not their squared errors, so each measured picture
// weighs the same whatever its size. With nothing counted the mean is 0 instead of a division by
// zero.
struct SetMean {
    double sum = 0;
    int count = 0;
    double mean() const { return count ? sum / count : 0; }
};

} // namespace

// Status 2 stands for bad arguments, nothing to measure or an unreadable picture, and 1 for a
// missed target. Without --check a finished table gives 0.
int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options))
        return 2;

    std::vector<Picture> pictures;
    std::map<std::string, int> setSizes;
    for (const Picture& picture : findPictures(options.testdata)) {
        // Counted before the --pictures filter, so that the check further down can tell a whole
        // set from a part of it.
        ++setSizes[picture.set];
        if (options.pictures.empty() || options.pictures.count(picture.name))
            pictures.push_back(picture);
    }
    // Pointers are enough: allAlgorithms() returns a static list that is not changed after it is
    // built.
    std::vector<const Algorithm*> algorithms;
    for (const Algorithm& algorithm : allAlgorithms())
        if (options.algorithms.empty() || options.algorithms.count(algorithm.name))
            algorithms.push_back(&algorithm);
    if (pictures.empty() || algorithms.empty()) {
        std::cerr << "demosaic-quality: no pictures under " << options.testdata
                  << " or no such algorithm\n";
        return 2;
    }

    std::printf("%-10s", "picture");
    for (const Algorithm* algorithm : algorithms)
        std::printf(" | %s", algorithm->name.c_str());
    std::printf("\n");

    // set -> algorithm -> mean
    std::map<std::string, std::map<std::string, SetMean>> means;
    for (const Picture& picture : pictures) {
        zentavo::mkraw::RgbImage rgb;
        try {
            rgb = zentavo::mkraw::readPicture(picture.path);
        } catch (const std::exception& error) {
            std::cerr << "demosaic-quality: " << picture.path << ": " << error.what() << "\n";
            return 2;
        }
        std::printf("%-10s", picture.name.c_str());
        for (const Algorithm* algorithm : algorithms) {
            const std::optional<double> cpsnr = measureCpsnr(rgb, *algorithm);
            // The column is as wide as its heading: under "LibRaw VNG", ten characters, 38.41 gets
            // five spaces in front.
            const int width = static_cast<int>(algorithm->name.size());
            // A refused picture adds to neither sum nor count. The mean then covers only the
            // measured ones, and the lower count keeps the algorithm out of the check for this
            // set.
            if (cpsnr) {
                std::printf(" | %*.2f", width, *cpsnr);
                means[picture.set][algorithm->name].sum += *cpsnr;
                ++means[picture.set][algorithm->name].count;
            } else {
                std::printf(" | %*s", width, "n/a");
            }
        }
        std::printf("\n");
        // Shows each row as soon as it is measured, even when the output goes to a pipe or file.
        std::fflush(stdout);
    }

    bool allMet = true;
    for (const auto& [set, byAlgorithm] : means) {
        std::printf("%-10s", (set + " mean").c_str());
        for (const Algorithm* algorithm : algorithms) {
            const int width = static_cast<int>(algorithm->name.size());
            const auto found = byAlgorithm.find(algorithm->name);
            if (found == byAlgorithm.end())
                std::printf(" | %*s", width, "n/a");
            else
                std::printf(" | %*.2f", width, found->second.mean());
        }
        std::printf("\n");
        if (!options.check)
            continue;
        // Goes through the map, so the check lines come in order of name and not in the order of
        // the table's columns.
        for (const auto& [name, mean] : byAlgorithm) {
            const std::optional<Target> target = targetOf(name);
            if (!target)
                continue;
            // Targets hold for whole sets. With 1 picture chosen from a set of 24 the mean says
            // nothing about them, so the line is only reported and allMet stays as it is.
            if (mean.count < setSizes[set]) {
                std::printf("check: %s on %s: only %d of %d pictures, not checked\n", name.c_str(),
                            set.c_str(), mean.count, setSizes[set]);
                continue;
            }
            const double wanted = set == "kodak" ? target->kodak : target->mcmaster;
            // Compares the unrounded mean: 39.196 against 39.2 is missed although it prints as
            // 39.20.
            const bool met = mean.mean() >= wanted;
            allMet = allMet && met;
            std::printf("check: %s on %s: %.2f dB, target %.2f: %s\n", name.c_str(), set.c_str(),
                        mean.mean(), wanted, met ? "met" : "MISSED");
        }
    }
    return allMet ? 0 : 1;
}
