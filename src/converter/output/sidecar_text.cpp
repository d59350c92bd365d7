#include "converter/output/sidecar_text.h"

#include "shared/text_helpers.h"
#include "shared/utf8_text.h"

#include <algorithm>
#include <cstring>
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
    // Three bytes more than fit complete any character that the cut crosses.
    std::string raw(areaSize + 3, '\0');
    raw.resize(std::fread(raw.data(), 1, raw.size(), file));
    std::fclose(file);
    // A zero byte inside the file ends the text as the readers will see it.
    raw.resize(std::min(raw.find('\0'), raw.size()));
    // The packet is XML: a sidecar edited by hand or written by a tool that
    // copied Latin-1 or control bytes must not make the whole file unreadable.
    const std::string text = validUtf8(raw, true);
    const std::size_t length = utf8PrefixLength(text, areaSize - 1);
    std::memcpy(area, text.data(), length);
    area[length] = '\0';
    return length;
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
