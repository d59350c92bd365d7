// The fixed parts of the sidecars we write.
#pragma once

namespace zentavo {

// The packet's start up to the open rdf:Description tag, twelve lines.
extern const char* const xmpTemplate1;
// Attribute lines written under conditions.
extern const char* const xmpTemplate2; // crs:ProcessVersion "5.7"
extern const char* const xmpTemplate3; // crs:LensProfileEnable "1"
extern const char* const xmpTemplate4; // crs:AutoLateralCA "1"
// The closing tags after the ">" that ends the rdf:Description start tag.
extern const char* const xmpTemplate5;

} // namespace zentavo
