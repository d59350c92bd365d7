/*
 * Runs getEXIFData over a table of lens records and checks both its return value and the four
 * floats it writes: shortest and longest focal length, then an aperture for each. Maker-note
 * values win, EXIF values fill in, and a refused request must leave the caller's buffer alone.
 */
#include "converter/output/lens_info.h"

#include <array>
#include <gtest/gtest.h>

namespace zentavo::converter {
namespace {

TEST(LensInfo, MakerNoteRangeWithApertureFallbacks) {
    // No real focal length or aperture is negative, so a slot still at -1 shows that the call did
    // not write it, which a zero could not.
    constexpr float kUntouched = -1;
    struct Case {
        const char* name;
        int tag;
        // Focal range and apertures from the maker notes come first, then the EXIF apertures, then
        // the EXIF focal range, which only two rows give.
        LensSpecification lens;
        bool result;
        std::array<float, 4> values;
    };
    const Case cases[] = {
        {"maker notes complete",
         kTagLensInfo,
         {18, 55, 3.5f, 5.6f, 4, 6.3f},
         true,
         {18, 55, 3.5f, 5.6f}},
        {"EXIF apertures fill gaps",
         kTagLensInfo,
         {70, 200, 0, 0, 2.8f, 2.8f},
         true,
         {70, 200, 2.8f, 2.8f}},
        {"unknown apertures stay as given",
         kTagLensInfo,
         {50, 50, 0, 0, 0, 0},
         true,
         {50, 50, kUntouched, kUntouched}},
        {"no maker-note minimum",
         kTagLensInfo,
         {0, 55, 3.5f, 5.6f, 3.5f, 5.6f},
         false,
         {kUntouched, kUntouched, kUntouched, kUntouched}},
        {"no maker-note maximum",
         kTagLensInfo,
         {18, 0, 3.5f, 5.6f, 3.5f, 5.6f},
         false,
         {kUntouched, kUntouched, kUntouched, kUntouched}},
        {"EXIF focal range when the maker notes have none",
         kTagLensInfo,
         {0, 0, 0, 0, 0, 0, 24, 105},
         true,
         {24, 105, kUntouched, kUntouched}},
        {"no half EXIF range",
         kTagLensInfo,
         {0, 0, 0, 0, 4, 4, 24, 0},
         false,
         {kUntouched, kUntouched, kUntouched, kUntouched}},
        {"another tag",
         0x9205,
         {18, 55, 3.5f, 5.6f, 0, 0},
         false,
         {kUntouched, kUntouched, kUntouched, kUntouched}},
    };
    for (const Case& c : cases) {
        float values[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
        EXPECT_EQ(getEXIFData(c.lens, c.tag, values), c.result) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(values[i], c.values[i]) << c.name << " value " << i;
    }
}

} // namespace
} // namespace zentavo::converter
