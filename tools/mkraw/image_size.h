// Size checks shared by the picture readers, the chart and the writer.
#pragma once

#include <cstdint>
#include <string_view>

namespace zentavo::mkraw {

// Throws Error when `width` x `height` is empty or larger than we handle;
// `what` names the thing in the message ("picture", "raw image").
void checkImageSize(int64_t width, int64_t height, std::string_view what);

} // namespace zentavo::mkraw
