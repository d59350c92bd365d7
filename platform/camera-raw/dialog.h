// Camera Raw's dialogs as the scripted user answers them:
//   camera-raw ok [smart] [exposure STOPS]   camera-raw cancel
//   camera-raw multi 1 0 1                   (one open flag per file)
// Without an answer the default button (OK, Open All) is pressed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zentavo::cameraraw {

struct SingleAnswer {
    bool accepted = true;
    bool openAsSmartObject = false;
    std::optional<double> exposure; // stops, as the user set them
};

SingleAnswer askSingleFile(const std::string& fileName);

// Open flags for `count` files; nothing when the user cancelled.
std::optional<std::vector<int32_t>> askSeveralFiles(size_t count);

} // namespace zentavo::cameraraw
