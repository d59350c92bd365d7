// The converter's command line:
//   [-p0|-p1|-p2] [-cr2.4 .. -cr7.1 | -c | -u] [-l] [-e] [-dng1.1|-dng1.3|-dng1.4]
//   -d FOLDER FILE...
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zentavo::dngconverter {

enum class PreviewSize { None, Medium, Full };

struct Request {
    PreviewSize preview = PreviewSize::Medium;
    bool linear = false;
    bool embedOriginal = false;
    bool compressed = true; // accepted; the files are written uncompressed
    std::string compatibility = "7.1";
    std::string dngVersion = "1.4";
    std::string outputFolder; // empty: beside each raw file
    std::vector<std::string> files;
};

// Nothing, with the reason in `error`, for an unknown option or no files.
std::optional<Request> parseCommandLine(const std::vector<std::string>& arguments,
                                        std::string& error);

// Long edge of the preview for a raw image of `width` x `height`; 0 for none.
int previewEdge(PreviewSize size, int width, int height);

} // namespace zentavo::dngconverter
