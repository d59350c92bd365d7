// Both automation commands on layered RGB documents through zentavo-host:
// which temporary file each host gets, what comes back into the user's
// document (pixels, layers, history), and that nothing is left behind.
#include "automation_fixture.h"

#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace zentavo::test;

namespace {

// Applies one stop of exposure to documents of known flat colours and compares the flattened
// result at fixed points with the same exposure worked out in the test. The trace shows which
// files were saved and opened, the listing shows the user's layers and history, and the picture
// shows where the rendering landed. The fills and rectangles in layeredDocument(), the points and
// the colour constants describe one picture and have to change together. The cases of a test share
// one Documents folder, which has to be empty after each run.
constexpr const char* kFilter = "Camera Raw Filter";
constexpr const char* kSmartObject = "Camera Raw Smart Object";
// One stop, because brighter() computes its expected colours for exactly that.
constexpr const char* kBrighter = "camera-raw ok exposure +1\n";

// Orange background, "Layer 1" blue at (2,2)-(11,9), "Top" green in a corner.
std::string layeredDocument(int depth, bool selection, const std::string& more = "") {
    // Rectangles are x, y, width, height, so the selection [4, 4, 4, 4] covers columns and rows 4
    // to 7. `more` is placed after the last layer and has to start with a comma.
    return R"({"title": "Layered.psd", "mode": "RGB", "depth": )" + std::to_string(depth) +
           R"(, "width": 16, "height": 12,
      "layers": [{"name": "Background", "background": true, "fill": [200, 100, 50]},
                 {"name": "Layer 1", "fill": [40, 90, 160], "rect": [2, 2, 10, 8]},
                 {"name": "Top", "fill": [10, 200, 10], "rect": [13, 0, 3, 3]})" +
           more + R"(],
      "target": ["Layer 1"])" +
           (selection ? R"(, "selection": {"rect": [4, 4, 4, 4]})" : "") + "}";
}

struct Point {
    uint32_t x, y;
};
// (5, 5) lies within 2 to 11 by 2 to 9 and within 4 to 7 both ways. (10, 8) is still in the layer
// but past column 7 of the selection. (14, 1) lies in the corner square that covers columns 13 to
// 15 and rows 0 to 2.
constexpr Point kInside{5, 5};      // in Layer 1 and in the selection
constexpr Point kLayerOnly{10, 8};  // in Layer 1, outside the selection
constexpr Point kBackground{0, 0};  // background only
constexpr Point kTop{14, 1};        // the top layer

// The width check stops at a default Picture, whose width is 0, before a pixel is read. A failed
// ASSERT leaves this helper but not the calling test. The tolerance of 2.5 steps allows for
// rounding on the way through the files, and alpha is not compared.
void expectColour(const Picture& picture, Point at, std::array<double, 3> colour, const char* what) {
    ASSERT_GT(picture.width, at.x) << what;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(picture.at(at.x, at.y, c), colour[size_t(c)], 2.5) << what << " channel " << c;
}

// Exposure is computed per channel, on 0..255 values like those that Picture::at() returns.
std::array<double, 3> brighter(std::array<double, 3> colour) {
    return {exposed(colour[0], 1), exposed(colour[1], 1), exposed(colour[2], 1)};
}

// The same numbers as the fills in layeredDocument().
constexpr std::array<double, 3> kBlue{40, 90, 160}, kOrange{200, 100, 50}, kGreen{10, 200, 10};

class FilterRun : public AutomationTest {};

// The filter command saves a PSD, except on Photoshop 10 and Elements 6, where it saves a TIFF and
// opens a DNG. The smart object command saves a TIFF throughout, and the same two hosts again open
// a DNG. In Elements the filter leaves its rendering as an extra layer, hence 4 instead of 3.
TEST_F(FilterRun, EachHostGetsItsTemporaryFileAndTheLayerItsRenderingBack) {
    struct Case {
        const char* host;
        int version;
        const char* title;
        bool selection;
        const char* saved;  // the file the temporary document is saved as
        const char* opened; // the file Camera Raw opens
        int layers;         // layers of the user's document afterwards
    } cases[] = {
        {"photoshop", 20, kFilter, false, "ZentavoTemp.psd", "ZentavoTemp.psd", 3},
        {"photoshop", 20, kFilter, true, "ZentavoTemp.psd", "ZentavoTemp.psd", 3},
        {"photoshop", 13, kFilter, true, "ZentavoTemp.psd", "ZentavoTemp.psd", 3},
        {"photoshop", 10, kFilter, false, "ZentavoTemp.tif", "ZentavoTemp.dng", 3},
        {"elements", 6, kFilter, true, "ZentavoTemp.tif", "ZentavoTemp.dng", 4},
        {"elements", 7, kFilter, false, "ZentavoTemp.psd", "ZentavoTemp.psd", 4},
        {"elements", 11, kFilter, true, "ZentavoTemp.psd", "ZentavoTemp.psd", 4},
        {"photoshop", 20, kSmartObject, false, "CameraRaw.tif", "CameraRaw.tif", 3},
        {"photoshop", 20, kSmartObject, true, "CameraRaw.tif", "CameraRaw.tif", 3},
        {"photoshop", 13, kSmartObject, false, "CameraRaw.tif", "CameraRaw.tif", 3},
        {"photoshop", 10, kSmartObject, false, "CameraRaw.tif", "CameraRaw.dng", 3},
        {"elements", 6, kSmartObject, false, "CameraRaw_cameraraw.tif", "CameraRaw.dng", 3},
        {"elements", 11, kSmartObject, true, "CameraRaw_cameraraw.tif", "CameraRaw_cameraraw.tif", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + std::to_string(c.version) + " " + c.title +
                     (c.selection ? " with a selection" : ""));
        // Version 7 needs its own root, with Camera Raw also where that host looks. Without one
        // the command reports that it is not installed.
        const AutomationRun run = automate(c.title, layeredDocument(8, c.selection),
                                           on(c.host, c.version, {}, kBrighter, c.version == 7));
        ASSERT_EQ(run.host.exitStatus, 0) << run.host.err;
        EXPECT_EQ(run.runResult(), "0") << run.host.err;
        const std::string folder = documents().string() + "/";
        ASSERT_EQ(run.plays("'save'").size(), 1u) << run.host.err;
        // The path may stand anywhere in the save's line, but the closing quote after it rules out
        // a longer file name.
        EXPECT_NE(run.plays("'save'")[0].find("alias(\"" + folder + c.saved + "\")"),
                  std::string::npos) << run.plays("'save'")[0];
        ASSERT_EQ(run.plays("'Opn '").size(), 1u) << run.host.err;
        // rfind() with position 0 tests for a prefix, so the file has to be the first thing the
        // open is given.
        EXPECT_EQ(run.plays("'Opn '")[0].rfind(std::string("1 {'null': alias(\"") + folder + c.opened, 0), 0u)
            << run.plays("'Opn '")[0];
        EXPECT_TRUE(documentsFiles().empty()) << documentsFiles()[0];

        // One document left means the temporary one was closed.
        ASSERT_EQ(run.listing["documents"].toArray().size(), 1) << run.host.err;
        EXPECT_EQ(run.document(1)["title"].toString(), "Layered.psd");
        // However many events the run played, the user gets a single history state named after the
        // command, and can undo it in one step.
        EXPECT_EQ(run.document(1)["history"].toArray(), (QJsonArray{"Open", c.title}));
        ASSERT_EQ(run.document(1)["layers"].toArray().size(), c.layers);
        EXPECT_EQ(run.layer(1, 2)["name"].toString(), "Layer 1");
        // "Layer 1" stays second and "Top" stays last. With four layers the rendering is therefore
        // the third, directly above the layer it came from.
        EXPECT_EQ(run.layer(1, c.layers)["name"].toString(), "Top");
        // The user must not find the run's pixels on the clipboard.
        EXPECT_FALSE(run.listing["clipboard"].toObject()["filled"].toBool());

        const Picture composite = readPicture(run.out / "doc1.tif");
        // This point lies in both the layer and the selection, so it is brightened in all the
        // cases.
        expectColour(composite, kInside, brighter(kBlue), "inside");
        expectColour(composite, kTop, kGreen, "top layer");
        // A smart object holds the whole layer: a selection does not limit the rendering, and the
        // point outside it is brightened too. The checks further down are for the filter.
        if (std::string(c.title) == kSmartObject) {
            EXPECT_EQ(run.layer(1, 2)["kind"].toString(), "smartObject");
            expectColour(composite, kLayerOnly, brighter(kBlue), "the whole layer");
            continue;
        }
        EXPECT_EQ(run.layer(1, 2)["kind"].toString(), "pixel");
        // With a selection this point has to keep its 40, 90, 160.
        expectColour(composite, kLayerOnly, c.selection ? kBlue : brighter(kBlue), "layer outside");
        expectColour(composite, kBackground, kOrange, "background");
        if (c.selection) {
            // The selection has to survive the run. It was given as position and size but is
            // listed by its edges, so [4, 4, 4, 4] becomes 4, 4, 4 + 4, 4 + 4.
            EXPECT_EQ(run.document(1)["selection"].toObject()["bounds"].toArray(),
                      (QJsonArray{4, 4, 8, 8}));
        }
    }
}

TEST_F(FilterRun, SixteenBitDocumentsAskCameraRawForSixteenBits) {
    for (const char* title : {kFilter, kSmartObject}) {
        SCOPED_TRACE(title);
        const AutomationRun run = automate(title, layeredDocument(16, false), scripted(kBrighter));
        ASSERT_EQ(run.plays("'Opn '").size(), 1u) << run.host.err;
        // The document would still report 16 bits if Camera Raw had rendered fewer, so the depth
        // is also checked in the open itself.
        EXPECT_NE(run.plays("'Opn '")[0].find("'Sett': enum('Sett', 'Img '), 'BtDp': enum('BtDp', 'BD16')"),
                  std::string::npos) << run.plays("'Opn '")[0];
        EXPECT_EQ(run.document(1)["depth"].toInt(), 16);
        expectColour(readPicture(run.out / "doc1.tif"), kInside, brighter(kBlue), "inside");
        EXPECT_TRUE(documentsFiles().empty());
    }
}

TEST_F(FilterRun, ALoneBackgroundIsDuplicatedAndFlattenedAgain) {
    // The closing brace is left off, so that a selection can be added before it.
    const std::string lone = R"({"title": "Flat.tif", "width": 16, "height": 12,
        "layers": [{"name": "Background", "background": true, "fill": [200, 100, 50]}])";
    struct Case {
        const char* host;
        int version;
        bool selection;
    } cases[] = {{"photoshop", 20, false}, {"photoshop", 20, true}, {"elements", 11, false},
                 {"elements", 11, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + (c.selection ? " with a selection" : ""));
        const std::string json =
            lone + (c.selection ? R"(, "selection": {"rect": [4, 4, 4, 4]}})" : "}");
        const AutomationRun run = automate(kFilter, json, on(c.host, c.version, {}, kBrighter));
        EXPECT_EQ(run.runResult(), "0") << run.host.err;
        ASSERT_FALSE(run.plays("'Dplc'").empty()) << run.host.err; // the document, then any selection
        // A document with nothing but a background is copied whole, under the temporary file's
        // name.
        EXPECT_NE(run.plays("'Dplc'")[0].find("'Nm  ': \"ZentavoTemp.psd\""), std::string::npos);
        // Unlike a layered document, this one gains no layer in Elements: both hosts end with one
        // background.
        ASSERT_EQ(run.document(1)["layers"].toArray().size(), 1);
        EXPECT_TRUE(run.layer(1, 1)["background"].toBool());
        const Picture composite = readPicture(run.out / "doc1.tif");
        expectColour(composite, kInside, brighter(kOrange), "inside");
        // The corner (0, 0) is outside the selection, so it is brightened just when there is none.
        expectColour(composite, kBackground, c.selection ? kOrange : brighter(kOrange), "corner");
        EXPECT_TRUE(documentsFiles().empty());
    }
}

TEST_F(FilterRun, AFailedTemporaryDocumentLeavesTheUsersDocumentAsItWas) {
    // A layered document gets a newly made temporary document and a lone background a duplicate,
    // so each event is refused with the document that leads to it.
    for (const char* event : {"Mk  ", "Dplc"}) {
        SCOPED_TRACE(event);
        const std::string json = std::string(event) == "Dplc"
                                     ? R"({"title": "Flat.tif", "width": 8, "height": 8,
                                          "layers": [{"name": "Background", "background": true, "fill": [200, 100, 50]}]})"
                                     : layeredDocument(8, false);
        const AutomationRun run =
            automate(kFilter, json, scripted(kBrighter, {"--refuse-event", event}));
        // -1 marks a failure before the temporary document exists. Later failures, in the next
        // test, give 1.
        EXPECT_EQ(run.runResult(), "-1") << run.host.err;
        // Without a temporary document the user's own is still the active one, so a flatten, save
        // or close played now would hit it.
        EXPECT_TRUE(run.plays("'FltI'").empty()) << run.host.err;
        EXPECT_TRUE(run.plays("'save'").empty());
        EXPECT_TRUE(run.plays("'Cls '").empty());
        ASSERT_EQ(run.listing["documents"].toArray().size(), 1);
        // Finding the target layer shows and hides it: that much is in the run's state.
        EXPECT_LE(run.document(1)["history"].toArray().size(), 2);
        EXPECT_EQ(run.document(1)["layers"].toArray().size(), std::string(event) == "Dplc" ? 1 : 3);
        const Picture composite = readPicture(run.out / "doc1.tif");
        expectColour(composite, kBackground, kOrange, "background");
        if (std::string(event) == "Mk  ")
            expectColour(composite, kInside, kBlue, "the layer");
    }
}

// These runs stop after the temporary document was made, at the save, at the open or in Camera
// Raw's dialog. They all have to end with 1, without an alert, and with that document closed and
// its file deleted.
TEST_F(FilterRun, CancelledOrFailingSavesAndOpensLeaveNoTemporaryFile) {
    struct Case {
        const char* name;
        const char* title;
        std::vector<std::string> extra;
        const char* script;
        const char* result;
    } cases[] = {
        {"Camera Raw cancelled", kFilter, {}, "camera-raw cancel\n", "1"},
        {"Camera Raw cancelled, smart object", kSmartObject, {}, "camera-raw cancel\n", "1"},
        {"the open fails", kFilter, {"--refuse-event", "Opn "}, "", "1"},
        {"the save fails", kFilter, {"--refuse-event", "save"}, "", "1"},
        {"the older host's file", kFilter, {"--version", "10"}, "camera-raw cancel\n", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // scripted() is fixed to version 20, so the row for the older host passes its version as
        // an extra option. The rows with a refused event need no answer, as Camera Raw is not
        // reached.
        const Options options = scripted(c.script, c.extra);
        const AutomationRun run = automate(c.title, layeredDocument(8, true), options);
        EXPECT_EQ(run.runResult(), c.result) << run.host.err;
        EXPECT_TRUE(run.runAlerts().empty()) << run.runAlerts()[0];
        EXPECT_TRUE(documentsFiles().empty()) << documentsFiles()[0];
        ASSERT_EQ(run.listing["documents"].toArray().size(), 1) << run.host.err;
        EXPECT_EQ(run.document(1)["layers"].toArray().size(), 3);
        // The point is in the layer and in the selection, where a rendering would show if one had
        // come back.
        expectColour(readPicture(run.out / "doc1.tif"), kInside, kBlue, "unchanged");
    }
}

TEST_F(FilterRun, CameraRawsOwnSidecarGoesButOneThatWasThereStays) {
    // Shares its base name with the temporary PSD, which is how Camera Raw names a sidecar.
    fs::path sidecar = documents() / "ZentavoTemp.xmp";
    AutomationRun run = automate(kFilter, layeredDocument(8, false), scripted(kBrighter));
    EXPECT_EQ(run.runResult(), "0") << run.host.err;
    EXPECT_FALSE(fs::exists(sidecar));
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the host starts.
    std::ofstream(sidecar) << "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>\n";
    run = automate(kFilter, layeredDocument(8, false), scripted(kBrighter));
    EXPECT_EQ(run.runResult(), "0") << run.host.err;
    // It was there before the run, so it may be the user's and is kept, while the temporary
    // document beside it is still removed.
    EXPECT_TRUE(fs::exists(sidecar));
    EXPECT_FALSE(fs::exists(documents() / "ZentavoTemp.psd"));
}

} // namespace
