/*
 * Reads the top-level dictionary of an XML property list into a flat map of strings and writes
 * such a map back. Text and numbers keep their written form and booleans become the words true or
 * false, while nested arrays and dictionaries are left out on reading. Writing stores every value
 * as a string element.
 */
#include "os/property_list.h"

#include <cstring>
#include <pugixml.hpp>

namespace zentavo::os {

std::optional<PropertyList> readPropertyList(const std::string& path) {
    pugi::xml_document document;
    if (!document.load_file(path.c_str()))
        return std::nullopt;
    const pugi::xml_node dict = document.child("plist").child("dict");
    if (!dict)
        return std::nullopt;
    // An empty dictionary gives an empty map, not a failure.
    PropertyList values;
    for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key")) {
        const pugi::xml_node value = key.next_sibling();
        // The value is the element right after its key, so a key at the very end has none and ends
        // the reading.
        if (!value)
            break;
        const char* type = value.name();
        if (!std::strcmp(type, "string") || !std::strcmp(type, "integer") ||
            !std::strcmp(type, "real"))
            values[key.text().get()] = value.text().get();
        else if (!std::strcmp(type, "true") || !std::strcmp(type, "false"))
            values[key.text().get()] = type;
    }
    return values;
}

bool writePropertyList(const std::string& path, const PropertyList& values) {
    pugi::xml_document document;
    auto declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node plist = document.append_child("plist");
    plist.append_attribute("version") = "1.0";
    pugi::xml_node dict = plist.append_child("dict");
    for (const auto& [key, value] : values) {
        dict.append_child("key").text().set(key.c_str());
        dict.append_child("string").text().set(value.c_str());
    }
    return document.save_file(path.c_str(), "\t");
}

} // namespace zentavo::os
