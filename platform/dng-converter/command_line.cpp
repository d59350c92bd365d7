/*
 * Turns the argument list into a Request and works out preview sizes. parseCommandLine walks the
 * arguments once, handling -d itself because it consumes a second argument, and passes other
 * dashed words to takeOption. Options and files may be mixed, a repeated option overrides the
 * earlier one, and the first mistake ends parsing.
 */
#include "command_line.h"

#include <algorithm>
#include <array>

namespace zentavo::dngconverter {

namespace {

constexpr std::array kCompatibilityLevels = {"2.4", "4.1", "4.6", "5.4", "6.6", "7.1"};
constexpr std::array kDngVersions = {"1.1", "1.3", "1.4"};
constexpr int kMediumPreviewEdge = 1024;

template <typename List> bool listed(const List& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool takeOption(Request& request, const std::string& option) {
    if (option == "-p0")
        request.preview = PreviewSize::None;
    else if (option == "-p1")
        request.preview = PreviewSize::Medium;
    else if (option == "-p2")
        request.preview = PreviewSize::Full;
    else if (option == "-l")
        request.linear = true;
    else if (option == "-e")
        request.embedOriginal = true;
    else if (option == "-c")
        request.compressed = true;
    else if (option == "-u")
        request.compressed = false;
    else if (option.rfind("-cr", 0) == 0 && listed(kCompatibilityLevels, option.substr(3)))
        request.compatibility = option.substr(3);
    else if (option.rfind("-dng", 0) == 0 && listed(kDngVersions, option.substr(4)))
        request.dngVersion = option.substr(4);
    else
        return false;
    return true;
}

} // namespace

std::optional<Request> parseCommandLine(const std::vector<std::string>& arguments,
                                        std::string& error) {
    Request request;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-d") {
            if (i + 1 >= arguments.size()) {
                error = "-d needs a folder";
                return std::nullopt;
            }
            // The next argument is taken as the folder whatever it looks like, even with a leading
            // dash, and the increment keeps it from being read again.
            request.outputFolder = arguments[++i];
        } else if (argument.size() > 1 && argument[0] == '-') {
            if (!takeOption(request, argument)) {
                error = "unknown option " + argument;
                return std::nullopt;
            }
        } else {
            request.files.push_back(argument);
        }
    }
    if (request.files.empty()) {
        error = "no files to convert";
        return std::nullopt;
    }
    return request;
}

int previewEdge(PreviewSize size, int width, int height) {
    switch (size) {
    case PreviewSize::None:
        return 0;
    case PreviewSize::Medium:
        // The preview is never enlarged: 6000 x 4000 gives 1024, but 800 x 600 gives 800.
        return std::min(kMediumPreviewEdge, std::max(width, height));
    case PreviewSize::Full:
        return std::max(width, height);
    }
    return 0;
}

} // namespace zentavo::dngconverter
