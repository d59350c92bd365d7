/*
 * Supplies the sidecar tests with an independent XMP reader and a minimal Camera Raw sidecar to
 * feed in. The reader flattens what exiv2 decodes into a map of texts, and the sample carries just
 * the extension and exposure those tests look up.
 */
#include "xmp_reader.h"

#include "support/test_support.h"

#include <exiv2/exiv2.hpp>

namespace zentavo::test {

std::map<std::string, std::string> readXmpWithExiv2(const std::filesystem::path& file,
                                                    bool& parsed) {
    std::map<std::string, std::string> properties;
    Exiv2::XmpData data;
    // decode returns 0 on success; on any other result the map stays empty, so callers check
    // parsed before trusting a missing key.
    parsed = Exiv2::XmpParser::decode(data, readWholeFile(file)) == 0;
    if (parsed)
        for (const auto& datum : data)
            properties[datum.key()] = datum.toString();
    return properties;
}

// Both texts go into the attributes unescaped, so they must hold no quotes, "&" or "<".
std::string cameraRawSidecar(const char* extension, const char* exposure) {
    return std::string("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                       "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                       "<rdf:Description rdf:about=\"\" "
                       "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
                       "xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\" "
                       "photoshop:SidecarForExtension=\"") +
           extension + "\" crs:Exposure2012=\"" + exposure + "\"/></rdf:RDF></x:xmpmeta>\n";
}

} // namespace zentavo::test
