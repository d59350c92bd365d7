/*
 * Holds the constant text that makeXMPText joins, in order, with the attribute lines it generates.
 */
#include "metadata/xmp_templates.h"

namespace zentavo {

// Ends inside the open start tag so that attributes can follow. Each prefix used by those lines,
// such as aux or crs, has to be declared here.
const char* const xmpTemplate1 =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Adobe XMP Core 5.3-c007 1.136881, "
    "2010/06/10-18:11:35        \">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\"\n"
    "    xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"\n"
    "    xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"\n"
    "    xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\"\n"
    "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
    "    xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\"\n"
    "    xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"\n"
    "    xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\"\n"
    "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
    "    xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n";

const char* const xmpTemplate2 = "   crs:ProcessVersion=\"5.7\"\n";
// setCameraRawFlags later searches for exactly this spelling, name="1" without blanks, so a change
// here must be made there too.
const char* const xmpTemplate3 = "   crs:LensProfileEnable=\"1\"\n";
const char* const xmpTemplate4 = "   crs:AutoLateralCA=\"1\"\n";

const char* const xmpTemplate5 = "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n";

} // namespace zentavo
