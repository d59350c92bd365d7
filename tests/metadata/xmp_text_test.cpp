/*
 * Edits XMP text in place and compares the whole string with what is expected afterwards. One
 * function replaces the quoted value of a sidecar extension attribute, the other sets two Camera
 * Raw switches to 0 or 1 from a group of three options. Both leave the text alone where the
 * attribute isn't complete.
 */
#include "metadata/xmp_text.h"

#include <gtest/gtest.h>
#include <string>

namespace zentavo {
namespace {

// Sidecars cut short or written in other forms are left as they are.
TEST(SidecarExtension, OnlyTheValueOfACompleteAttributeChanges) {
    // The new value is fitted to the length of the old one: ORF2 over DNG gives ORF, and NEF over
    // JP gives NE. The text therefore keeps its length in each case.
    const struct {
        const char* before;
        const char* extension;
        const char* after;
    } cases[] = {
        {"a photoshop:SidecarForExtension=\"DNG\" b", "NEF",
         "a photoshop:SidecarForExtension=\"NEF\" b"},
        {"photoshop:SidecarForExtension=\"DNG\"", "ORF2", "photoshop:SidecarForExtension=\"ORF\""},
        {"photoshop:SidecarForExtension", "NEF", "photoshop:SidecarForExtension"},
        {"photoshop:SidecarForExtension=\"", "NEF", "photoshop:SidecarForExtension=\""},
        {"photoshop:SidecarForExtension=\"DN", "NEF", "photoshop:SidecarForExtension=\"DN"},
        {"photoshop:SidecarForExtension=\"JP\"", "NEF", "photoshop:SidecarForExtension=\"NE\""},
        {"<photoshop:SidecarForExtension>DNG</photoshop:SidecarForExtension>", "NEF",
         "<photoshop:SidecarForExtension>DNG</photoshop:SidecarForExtension>"},
        // Only the first occurrence counts.
        {"photoshop:SidecarForExtension=\"DNG\" photoshop:SidecarForExtension=\"DNG\"", "NEF",
         "photoshop:SidecarForExtension=\"NEF\" photoshop:SidecarForExtension=\"DNG\""},
    };
    for (const auto& example : cases) {
        std::string text = example.before;
        setSidecarExtension(text, example.extension);
        EXPECT_EQ(text, example.after) << example.before;
    }
}

TEST(CameraRawFlags, EveryExactAttributeFollowsTheOptions) {
    const std::string both = "crs:LensProfileEnable=\"1\" crs:LensProfileEnable=\"1\" "
                             "crs:AutoLateralCA=\"1\" crs:AutoLateralCA=\"0\"";
    std::string text = both;
    // The second and third options are true, so the zeros can only come from the first one being
    // false.
    setCameraRawFlags(text, {false, true, true}); // no Camera Raw effects: both off
    EXPECT_EQ(text, "crs:LensProfileEnable=\"0\" crs:LensProfileEnable=\"0\" "
                    "crs:AutoLateralCA=\"0\" crs:AutoLateralCA=\"0\"");
    // Works on the text edited above, so a 0 has to be recognised and turned back into a 1.
    setCameraRawFlags(text, {true, true, true});
    EXPECT_EQ(text, "crs:LensProfileEnable=\"1\" crs:LensProfileEnable=\"1\" "
                    "crs:AutoLateralCA=\"1\" crs:AutoLateralCA=\"1\"");

    // A text cut inside an attribute is no exact form.
    std::string cut = "crs:AutoLateralCA=\"1";
    // With the closing quote present, these options would turn the 1 into a 0.
    setCameraRawFlags(cut, {false, false, false});
    EXPECT_EQ(cut, "crs:AutoLateralCA=\"1");
}

} // namespace
} // namespace zentavo
