// What the commands refuse, ask and convert before they copy anything, the
// About box of each variant, and a host without a suite.
#include "automation_fixture.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace zentavo::test;

namespace {

// Runs each refusal, question and conversion as one command on a small JSON document, then
// compares the callback's result, the alerts, the played events and the document with what is
// expected. document() supplies the layer kinds and rgb() picks the target, so a case differs just
// by target, host or mode. Scripted answers are used up in the order the run asks, so an alert's
// line stands before Camera Raw's. Results are compared as text: "0" for a finished run, "-128"
// for one that ended at a refusal or a "No".
constexpr const char* kFilter = "Camera Raw Filter";
constexpr const char* kSmartObject = "Camera Raw Smart Object";

// Layers are listed from the bottom up, and the tests count them from 1, so layer 2 is "Layer 1".
// `fill` goes in unchanged as a JSON array and needs one number per channel of `mode`. `more`
// follows the last layer's closing brace, so it has to begin with a comma.
std::string document(const std::string& mode, int depth, const std::string& fill,
                     const std::string& target = "Layer 1", const std::string& more = "") {
    // The quotes around the mode belong to the neighbouring raw strings: "RGB" and 8 give "mode":
    // "RGB", "depth": 8.
    return R"({"title": "Doc.psd", "mode": ")" + mode + R"(", "depth": )" + std::to_string(depth) +
           R"(, "width": 8, "height": 6, "layers": [
        {"name": "Background", "background": true, "fill": )" + fill + R"(},
        {"name": "Layer 1", "fill": )" + fill + R"(, "rect": [1, 1, 4, 4]},
        {"name": "Title", "kind": "text", "text": "Hi", "fill": )" + fill + R"(, "rect": [6, 0, 2, 1]},
        {"name": "Look", "kind": "adjustment"},
        {"name": "Colour", "kind": "fill", "fill": )" + fill + R"(},
        {"name": "Smart", "kind": "smartObject", "file": "inner.tif", "fill": )" + fill +
           R"(, "rect": [5, 3, 2, 2]})" + more + R"(],
      "target": [)" + target + "]}";
}

// The target lands between the brackets as it is, so names bring their own quotes and a comma
// selects more than one layer: "Layer 1", "Smart" selects two.
std::string rgb(const std::string& target = "\"Layer 1\"") {
    return document("RGB", 8, "[40, 90, 160]", target);
}

class Checks : public AutomationTest {};

TEST_F(Checks, RefusalsSayWhyAndChangeNothing) {
    struct Case {
        const char* name;
        const char* title;
        std::string json;
        Options options;
        const char* alert;
    } cases[] = {
        {"Photoshop 9", kFilter, rgb(), on("photoshop", 9), "Camera Raw Filter | Photoshop CS3 or higher is required!"},
        {"Elements 5", kSmartObject, rgb(), on("elements", 5),
         "Camera Raw Smart Object | Photoshop Elements 6 or higher is required!"},
        {"a text layer", kFilter, rgb("\"Title\""), on(), "Camera Raw Filter | Please select an image layer!"},
        {"an adjustment layer", kFilter, rgb("\"Look\""), on(), "Camera Raw Filter | Please select an image layer!"},
        {"a fill layer", kSmartObject, rgb("\"Colour\""), on(), "Camera Raw Smart Object | Please select an image layer!"},
        {"German", kFilter, rgb("\"Title\""), on("photoshop", 14, {"--language", "de"}),
         "Camera Raw Filter | Bitte wählen Sie eine Bildebene aus!"},
        {"Camera Raw missing", kFilter, rgb(), on("elements", 7), "Camera Raw Filter | Adobe Camera Raw is not installed!"},
    };
    // Not const, because the answer is appended to the case's own options.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // on() left the script empty, so this is its one line. No Camera Raw answer is queued,
        // since a refused run must not get that far.
        c.options.script += "alert OK\n";
        const AutomationRun run = automate(c.title, c.json, c.options);
        ASSERT_EQ(run.host.exitStatus, 0) << run.host.err;
        // -128 is the usual "user cancelled" code: the command has shown its own message, and the
        // host has no error to report.
        EXPECT_EQ(run.runResult(), "-128") << run.host.err;
        const auto alerts = run.runAlerts();
        // Has to be an ASSERT, as the next line reads the first element.
        ASSERT_EQ(alerts.size(), 1u) << run.host.err;
        EXPECT_EQ(alerts[0], c.alert);
        // No make event means the run stopped before it created a temporary document.
        EXPECT_TRUE(run.plays("'Mk  '").empty());
        // The opened state, plus at most one that the run adds while it finds the target layer.
        EXPECT_LE(run.document(1)["history"].toArray().size(), 2);
        // Finding the target may switch a layer's visibility, so "Layer 1" has to be visible again
        // afterwards.
        EXPECT_TRUE(run.layer(1, 2)["visible"].toBool());
    }
}

// Indexed, bitmap and 32-bit documents lead to a question, and the 32-bit one goes down to 16
// bits, not 8. Grayscale passes at both depths. CMYK and Lab are not asked about either, but their
// runs end with "1" and the mode stays as it was.
TEST_F(Checks, ModesCameraRawCannotTakeAreConvertedWhenTheUserAgrees) {
    struct Case {
        const char* mode;
        int depth;
        const char* fill;
        const char* answer;
        const char* question; // null: passed without asking
        const char* result;
        const char* modeAfter;
        int depthAfter;
    } cases[] = {
        {"indexed", 8, "[40, 90, 160]", "No", "It will be converted to RGB with 8 Bits/channel.", "-128", "indexed", 8},
        {"indexed", 8, "[40, 90, 160]", "Yes", "It will be converted to RGB with 8 Bits/channel.", "0", "RGB", 8},
        {"bitmap", 1, "[255]", "Yes", "It will be converted to RGB with 8 Bits/channel.", "0", "RGB", 8},
        {"RGB", 32, "[0.2, 0.4, 0.6]", "Yes", "It will be converted to RGB with 16 Bits/channel.", "0", "RGB", 16},
        {"grayscale", 8, "[120]", "", nullptr, "0", "grayscale", 8},
        {"grayscale", 16, "[30000]", "", nullptr, "0", "grayscale", 16},
        {"CMYK", 8, "[10, 20, 30, 40]", "", nullptr, "1", "CMYK", 8},
        {"Lab", 8, "[50, 0, 0]", "", nullptr, "1", "Lab", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.depth) + " " + c.answer);
        const std::string json = R"({"title": "Doc.psd", "mode": ")" + std::string(c.mode) +
                                 R"(", "depth": )" + std::to_string(c.depth) +
                                 R"(, "width": 8, "height": 6, "layers": [
            {"name": "Background", "background": true, "fill": )" + c.fill + "}]}";
        // The alert line is queued just where a question is expected: an indexed row gives "alert
        // No" and then "camera-raw ok", a grayscale row the second line alone. After a "No" the
        // second line stays unused.
        const Options options = scripted( (c.question ? std::string("alert ") + c.answer + "\n" : "") + "camera-raw ok\n");
        const AutomationRun run = automate(kFilter, json, options);
        ASSERT_EQ(run.host.exitStatus, 0) << run.host.err;
        EXPECT_EQ(run.runResult(), c.result) << run.host.err;
        const auto alerts = run.runAlerts();
        if (c.question) {
            ASSERT_FALSE(alerts.empty()) << run.host.err;
            // The last alert is the question. Here the command's name follows the bar, while in a
            // refusal it comes first.
            EXPECT_NE(alerts.back().find(c.question), std::string::npos) << alerts.back();
            EXPECT_NE(alerts.back().find("| Camera Raw Filter"), std::string::npos) << alerts.back();
        } else {
            // The streamed [0] is evaluated on failure alone, when the list has a first element.
            EXPECT_TRUE(run.plays("'CnvM'").empty()) << run.plays("'CnvM'")[0];
        }
        EXPECT_EQ(run.document(1)["mode"].toString(), c.modeAfter);
        EXPECT_EQ(run.document(1)["depth"].toInt(), c.depthAfter);
        // Holds for refused and failed runs too: whatever the result, the Documents folder ends
        // empty.
        EXPECT_TRUE(documentsFiles().empty()) << documentsFiles()[0];
    }
}

TEST_F(Checks, ASmartObjectIsRasterizedOnlyWhenTheUserAgrees) {
    for (const char* title : {kFilter, kSmartObject})
        for (const char* answer : {"No", "Yes"}) {
            SCOPED_TRACE(std::string(title) + " " + answer);
            // With "No" the Camera Raw line stays unused, because the run ends at the question.
            const AutomationRun run = automate(title, rgb("\"Smart\""),
                                               scripted(std::string("alert ") + answer + "\ncamera-raw ok\n"));
            ASSERT_FALSE(run.runAlerts().empty()) << run.host.err;
            EXPECT_EQ(run.runAlerts().back(), std::string("The smart object will be rasterized to a normal "
                                                       "layer.\n\nContinue Anyway?\n | ") + title);
            const bool yes = std::string(answer) == "Yes";
            EXPECT_EQ(run.runResult(), yes ? "0" : "-128") << run.host.err;
            // Counting the plays shows that "No" leaves the layer alone and that "Yes" rasterizes
            // it once, not again later in the run.
            EXPECT_EQ(run.plays("\"rasterizeLayer\"").size(), yes ? 1u : 0u);
        }
}

TEST_F(Checks, TwoSelectedLayersAreMergedFirst) {
    for (const char* title : {kFilter, kSmartObject}) {
        SCOPED_TRACE(title);
        const AutomationRun run = automate(title, rgb("\"Layer 1\", \"Smart\""), scripted("alert Yes\ncamera-raw ok\n"));
        EXPECT_EQ(run.runResult(), "0") << run.host.err;
        // The filter command plays one merge more than the smart object command, so the expected
        // count depends on the title.
        EXPECT_EQ(run.plays("'Mrg2'").size(), std::string(title) == kFilter ? 2u : 1u) << run.host.err;
        // The document starts with six layers, and merging two of them into one leaves 6 - 2 + 1 =
        // 5.
        EXPECT_EQ(run.document(1)["layers"].toArray().size(), 5);
    }
}

TEST_F(Checks, TheAboutBoxNamesTheVariant) {
    for (const char* title : {kFilter, kSmartObject}) {
        SCOPED_TRACE(title);
        // No document is involved, so the host is run directly instead of through automate(). The
        // root and the temporary home therefore have to be passed here.
        const HostRun run = runHost({"--root", buildSystemRoot().string(), "automate", "about", title},
                                    home_.path());
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_NE(run.err.find(std::string("alert shown: Zentavo 3.10 - ") + title + " | About"),
                  std::string::npos) << run.err;
    }
}

TEST_F(Checks, AHostWithoutASuiteGetsTheCatchAllMessageAndParm) {
    const AutomationRun run = automate(kFilter, rgb(), scripted("", {"--withhold-suite", "AS ZString Suite"}));
    ASSERT_FALSE(run.runAlerts().empty()) << run.host.err;
    EXPECT_EQ(run.runAlerts().back(), "There was a problem with the Zentavo automation plugin. | Zentavo Error");
    // The error is the plug-in's own return value, so it is looked for in the host's trace and not
    // in runResult(). The number is the four characters packed high byte first: 0x5061726D =
    // 1348563565.
    EXPECT_NE(run.host.err.find("automate \"Camera Raw Filter\" returned 1348563565"), std::string::npos)
        << run.host.err; // 'Parm'
}

} // namespace
