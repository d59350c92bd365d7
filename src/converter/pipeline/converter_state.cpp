/*
 * Defines the converter's process-wide choices and options with the values they hold before the
 * first call.
 */
#include "converter/pipeline/converter_state.h"

namespace zentavo::converter {

int zentavo_neutralLook = 0;
int zentavo_outputDNG = 0;
int zentavo_HighXTrans = 0;
int zentavo_BayerQuality = 1;
char zentavo_outputPath[512] = "";
char xmpFile[260] = "";

ProcessingOptions options;

} // namespace zentavo::converter
