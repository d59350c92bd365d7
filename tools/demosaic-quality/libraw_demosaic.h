// LibRaw's own demosaic stages run on one of our mosaic images, for
// comparison with ours.
#pragma once

#include "converter/common/mosaic_image.h"

#include <string_view>

namespace zentavo::quality {

enum class LibRawMethod { Linear, Vng, Ppg, Ahd, Dcb, Dht, Aahd, XTrans1, XTrans3 };

// Demosaics `image` in place with LibRaw's stage; the camera is taken to be
// linear sRGB. False when LibRaw refuses the image (X-Trans below 512 x 512).
bool runLibRaw(LibRawMethod method, converter::MosaicImage& image);

} // namespace zentavo::quality
