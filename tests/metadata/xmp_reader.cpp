#include "xmp_reader.h"

#include "support/test_support.h"

#include <exiv2/exiv2.hpp>

namespace zentavo::test {

std::map<std::string, std::string> readXmpWithExiv2(const std::filesystem::path& file,
                                                    bool& parsed) {
    std::map<std::string, std::string> properties;
    Exiv2::XmpData data;
    parsed = Exiv2::XmpParser::decode(data, readWholeFile(file)) == 0;
    if (parsed)
        for (const auto& datum : data)
            properties[datum.key()] = datum.toString();
    return properties;
}

} // namespace zentavo::test
