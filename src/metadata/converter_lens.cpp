/*
 * Packs the converter's last identification into a CameraMetadata that points into the converter's
 * own data, copying only the 35 mm focal length.
 */
#include "metadata/converter_lens.h"

#include "converter/pipeline/converter.h"

namespace zentavo {

CameraMetadata lastIdentifiedCamera() {
    const libraw_data_t& data = converter::lastIdentification();
    return {&data, converter::lastStoredMake(), converter::lastStoredModel(),
            data.lens.FocalLengthIn35mmFormat};
}

void getLensStuff(LensStuff& lens) {
    getLensStuff(lens, lastIdentifiedCamera());
}

} // namespace zentavo
