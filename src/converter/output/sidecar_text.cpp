#include "converter/output/sidecar_text.h"

#include "shared/text_helpers.h"

#include <cstdio>

namespace zentavo::converter {

std::size_t readSidecarText(const char* path, char* area, std::size_t areaSize) {
    if (areaSize == 0)
        return 0;
    area[0] = '\0';
    if (path == nullptr || path[0] == '\0')
        return 0;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return 0;
    std::size_t length = std::fread(area, 1, areaSize - 1, file);
    std::fclose(file);
    area[length] = '\0';
    // A zero byte inside the file ends the text as the readers will see it.
    std::size_t textLength = 0;
    while (textLength < length && area[textLength] != '\0')
        ++textLength;
    return textLength;
}

std::string defaultXmpPacket() {
    // Camera Raw's defaults for sharpening and colour noise reduction.
    constexpr int kSharpness = 25;
    constexpr int kColorNoiseReduction = 25;
    static constexpr char kTemplate[] =
        "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/' x:xmptk='Image::Zentavo'>\n"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
        " <rdf:Description rdf:about=''\n"
        "  xmlns:crs='http://ns.adobe.com/camera-raw-settings/1.0/'\n"
        "  crs:AlreadyApplied='False'\n"
        "  crs:ProcessVersion='6.7'\n"
        "  crs:Sharpness='%d'\n"
        "  crs:SharpenDetail='25'\n"
        "  crs:SharpenEdgeMasking='0'\n"
        "  crs:SharpenRadius='+1.0'\n"
        "  crs:ColorNoiseReduction='%d'\n"
        "  crs:ColorNoiseReductionDetail='50'\n"
        "  crs:ColorNoiseReductionSmoothness='50'/>\n"
        " <rdf:Description rdf:about=''\n"
        "  xmlns:dc='http://purl.org/dc/elements/1.1/'\n"
        "  dc:format='image/tiff'/>\n"
        "</rdf:RDF>\n"
        "</x:xmpmeta>\n"
        "<?xpacket end='w'?>";
    char packet[sizeof kTemplate + 16];
    sprintf_s(packet, sizeof packet, kTemplate, kSharpness, kColorNoiseReduction);
    return packet;
}

} // namespace zentavo::converter
