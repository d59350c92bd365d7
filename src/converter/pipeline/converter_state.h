// The converter's process-wide options and choices. Each call sees what the
// previous one left, except what the entry points reset.
#pragma once

namespace zentavo::converter {

// Choices of the plug-in that have no option letter.
extern int zentavo_neutralLook;      // 1: no tone curve on TIFF output, no saturation boost
extern int zentavo_outputDNG;        // 1: linear DNG, 0: the image writer's format
extern int zentavo_HighXTrans;       // 1: three-pass X-Trans demosaic
extern int zentavo_BayerQuality;     // Bayer demosaic choice 0..3
extern char zentavo_outputPath[512]; // output base: folder + raw file name with extension
extern char xmpFile[260];            // the raw file's sidecar, or empty

// Values the option letters set.
struct ProcessingOptions {
    int half_size = 0;
    int four_color_rgb = 0;
    int output_color = 1; // 0 raw, 1 sRGB, 2 Adobe RGB, 3 Wide Gamut, 4 ProPhoto, 5 XYZ
    int use_auto_wb = 0;
    int use_camera_wb = 0;
    int use_camera_matrix = 1;
    double gamm[6] = {0.45, 4.5, 0, 0, 0, 0};
    int no_auto_bright = 0;
    float bright = 1.0f;
    int output_bps = 8;
    int output_tiff = 0;
    int highlight = 0;
    int med_passes = 0;

    // Letters the plug-in never sends that keep their value too.
    int verbose = 0;
    int document_mode = 0; // 1 -d, 2 -D, 3 -E
    float threshold = 0;
    int shot_select = 0;
    double aber[4] = {1, 1, 1, 1};
    unsigned greybox[4] = {0, 0, 0xffffffffu, 0xffffffffu};
    float user_mul[4] = {0, 0, 0, 0};
};

// Values that hold for one main_new call only.
struct CallOptions {
    int thumbnail_only = 0; // -e
    int identify_only = 0;
    int timestamp_only = 0;
    int write_to_stdout = 0;
    int read_from_stdin = 0;
    int use_fuji_rotate = 1;
    int user_black = -1;
    int user_sat = -1;
    int user_flip = -1;
    int user_qual = -1;
    const char* dark_frame = nullptr; // -K
    const char* bad_pixels = nullptr; // -P
};

extern ProcessingOptions options;

} // namespace zentavo::converter
