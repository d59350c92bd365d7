// Turning a raw file into a file Camera Raw opens: an earlier converted file,
// or the chosen route with its fallbacks (DNG Converter, Zentavo Converter,
// embedded JPEG), into the raw file's folder or the cache folder.
#pragma once

#include "sdk/plugin_sdk.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zentavo {

// 1 when the Zentavo Converter writes DNG, 0 for TIFF; set by every conversion.
extern uint8_t outputDNG;
// 1 when the last output folder chosen was the cache folder.
extern int32_t saveToTemp;

// Converts `rawPath` starting with route `*converter`; on return
// `*converter` is the route that produced `resultPath` (0: an earlier
// converted file), and the record, when given, names the result. When
// nothing could be produced `*result` is kPluginCannotOpen.
void doConverter(FormatRecord* record, int32_t* converter, const char* rawPath, char* resultPath,
                 int16_t* result);

// The output folder of `route` (1 DNG Converter, 2 Zentavo Converter and
// JPEG extractor) into `folder` (260 bytes), created when missing. 1 when it
// is the cache folder, 0 when it lies beside the raw file.
int getOutputFolder(char* folder, const char* rawPath, int route);

// The Zentavo Converter's option string for route 2 or 3 into `buffer`
// (1024 bytes). Route 1 fills `arguments` with the DNG Converter's words.
void doCommandString(int route, char* buffer, std::vector<std::string>* arguments);

// The cache folder, ending in "/", into `folder` (260 bytes); empty when it does not fit.
void getCacheFolder(char* folder);

// Whether the DNG Converter can be run here.
bool dngConverterInstalled();

} // namespace zentavo
