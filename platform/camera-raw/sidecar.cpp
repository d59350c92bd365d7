/*
 * Carries exposure and white balance between a Settings value and the XMP file beside an image.
 * Reading searches the rdf:Description elements and falls back to defaults, while saving loads the
 * existing document, changes a few attributes of its first rdf:Description and writes the whole
 * tree back. Property names are matched as literal text, prefix included, because pugixml does not
 * resolve namespaces. Nothing is cached, so each call works from the file on disk.
 */
#include "sidecar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <pugixml.hpp>

namespace fs = std::filesystem;

namespace zentavo::cameraraw {

namespace {

constexpr const char kCrsNamespace[] = "http://ns.adobe.com/camera-raw-settings/1.0/";
constexpr const char kPhotoshopNamespace[] = "http://ns.adobe.com/photoshop/1.0/";
constexpr const char kRdfNamespace[] = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// The value of a property written as an attribute or as a child element of
// any rdf:Description.
std::string property(const pugi::xml_document& document, const char* name) {
    // Within one description the attribute form wins over the element form. The first description
    // found with either one ends the search, even if its value is empty.
    for (const pugi::xpath_node& node : document.select_nodes("//rdf:Description")) {
        const pugi::xml_node description = node.node();
        if (const pugi::xml_attribute attribute = description.attribute(name))
            return attribute.value();
        if (const pugi::xml_node element = description.child(name))
            return element.text().get();
    }
    return {};
}

bool parseNumber(const std::string& text, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // The whole text has to be a number: "+0.50" gives 0.5, but "0.5 EV" stops at the space and is
    // refused. strtod also accepts "nan", which std::clamp could not bring into range. On failure
    // `value` keeps what it had.
    if (end == text.c_str() || *end || !std::isfinite(number))
        return false;
    value = number;
    return true;
}

WhiteBalance whiteBalanceFrom(const std::string& text) {
    if (text == "Auto")
        return WhiteBalance::Auto;
    if (text == "Daylight")
        return WhiteBalance::Daylight;
    // A missing property arrives as an empty string and ends here, as does a name not tested
    // above.
    return WhiteBalance::AsShot;
}

const char* whiteBalanceName(WhiteBalance whiteBalance) {
    switch (whiteBalance) {
    case WhiteBalance::Auto:
        return "Auto";
    case WhiteBalance::Daylight:
        return "Daylight";
    case WhiteBalance::AsShot:
        break;
    }
    return "As Shot";
}

// The single empty rdf:Description is what saveSettings looks for next, so a new sidecar and a
// loaded one take the same path.
void makeSkeleton(pugi::xml_document& document) {
    pugi::xml_node meta = document.append_child("x:xmpmeta");
    meta.append_attribute("xmlns:x") = "adobe:ns:meta/";
    meta.append_attribute("x:xmptk") = "Camera Raw stand-in";
    pugi::xml_node rdf = meta.append_child("rdf:RDF");
    rdf.append_attribute("xmlns:rdf") = kRdfNamespace;
    rdf.append_child("rdf:Description").append_attribute("rdf:about") = "";
}

void setAttribute(pugi::xml_node node, const char* name, const std::string& value) {
    node.remove_child(name); // an element form would say something else
    pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        attribute = node.append_attribute(name);
    attribute = value.c_str();
}

std::string signedStops(double stops) {
    char text[32];
    // 0.5 becomes "+0.50" and 0 becomes "+0.00". Finer steps are rounded: 0.333 is read back as
    // 0.33.
    std::snprintf(text, sizeof text, "%+.2f", stops);
    return text;
}

} // namespace

fs::path sidecarPath(const fs::path& image) {
    fs::path sidecar = image;
    return sidecar.replace_extension(".xmp");
}

Settings readSettings(const fs::path& image) {
    Settings settings;
    pugi::xml_document document;
    if (!document.load_file(sidecarPath(image).c_str()))
        return settings;
    double stops = 0;
    // The older property is consulted only when crs:Exposure2012 is absent or not a number. An
    // exposure of "+7.00" is read as 5.
    if (parseNumber(property(document, "crs:Exposure2012"), stops) ||
        parseNumber(property(document, "crs:Exposure"), stops))
        settings.exposure = std::clamp(stops, -5.0, 5.0);
    settings.whiteBalance = whiteBalanceFrom(property(document, "crs:WhiteBalance"));
    return settings;
}

bool saveSettings(const fs::path& image, const Settings& settings, std::string& error) {
    const fs::path sidecar = sidecarPath(image);
    pugi::xml_document document;
    std::error_code ignored;
    // parse_default drops the declaration, processing instructions and comments. The save below
    // rewrites the whole file from this tree, so they would be lost without these flags.
    constexpr unsigned kKeepEverything =
        pugi::parse_default | pugi::parse_declaration | pugi::parse_pi | pugi::parse_comments;
    if (fs::exists(sidecar, ignored)) {
        const pugi::xml_parse_result parsed = document.load_file(sidecar.c_str(), kKeepEverything);
        if (!parsed) {
            error = "the sidecar " + sidecar.string() + " cannot be read (" + parsed.description() +
                    "); it is left as it is";
            return false;
        }
    } else {
        makeSkeleton(document);
    }
    pugi::xml_node description = document.select_node("//rdf:Description").node();
    if (!description) {
        error = "the sidecar " + sidecar.string() + " has no rdf:Description; it is left as it is";
        return false;
    }
    // The prefixed attributes set below need their prefixes declared, or namespace-aware XMP
    // readers would reject the file.
    if (!description.attribute("xmlns:crs"))
        description.append_attribute("xmlns:crs") = kCrsNamespace;
    if (!description.attribute("xmlns:photoshop"))
        description.append_attribute("xmlns:photoshop") = kPhotoshopNamespace;
    // "photo.NEF" gives "NEF". The test matters because substr(1) throws on an empty extension.
    setAttribute(description, "photoshop:SidecarForExtension",
                 image.has_extension() ? image.extension().string().substr(1) : std::string());
    setAttribute(description, "crs:ProcessVersion", "11.0");
    setAttribute(description, "crs:WhiteBalance", whiteBalanceName(settings.whiteBalance));
    setAttribute(description, "crs:Exposure2012", signedStops(settings.exposure));
    setAttribute(description, "crs:HasSettings", "True");
    // The flag only stops pugixml from adding a declaration of its own; one kept from the loaded
    // file is still written.
    if (!document.save_file(sidecar.c_str(), " ",
                            pugi::format_default | pugi::format_no_declaration)) {
        error = "cannot write the sidecar " + sidecar.string();
        return false;
    }
    return true;
}

} // namespace zentavo::cameraraw
