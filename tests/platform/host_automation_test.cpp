// The host's documents and action events, driven by the test automation
// bundle through the real suites: each event changes the model and the
// written pixels; property reads answer what the model holds.
#include "host_runner.h"
#include "support/test_support.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <gtest/gtest.h>
#include <tiffio.h>

namespace fs = std::filesystem;
using namespace zentavo::test;

namespace {

// The samples of a TIFF the host wrote, 0..1, interleaved.
struct Pixels {
    int width = 0, height = 0, samples = 0;
    std::vector<double> values;
    // Samples of a pixel are neighbours: in a picture 8 wide with 3 samples, at(2, 2, 2) is value
    // (2 * 8 + 2) * 3 + 2 = 56. The position has to lie inside the picture.
    double at(int x, int y, int c) const { return values[size_t((y * width + x) * samples + c)]; }
};

// Brings each depth the host writes to doubles, so the tests can compare against fractions such as
// 50 / 255 whatever the file holds. A file that cannot be opened gives an empty Pixels with width
// 0.
Pixels readPixels(const fs::path& path) {
    Pixels pixels;
    // Applies to the whole process, not just to this file.
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return pixels;
    // TIFFGetField is variadic and writes through the pointers unchecked, so these widths must
    // match the tags: 32 bits for the sizes, 16 for the others.
    uint32_t width = 0, height = 0;
    uint16_t samples = 1, bits = 8, format = SAMPLEFORMAT_UINT;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // The Defaulted calls fill in the TIFF default when a tag is absent.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    pixels.width = int(width), pixels.height = int(height), pixels.samples = samples;
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(tiff)));
    for (uint32_t y = 0; y < height; ++y) {
        TIFFReadScanline(tiff, row.data(), y, 0);
        // i runs over samples, not pixels, so the interleaved order of the file carries over into
        // `values`.
        for (size_t i = 0; i < size_t(width) * samples; ++i) {
            // Integers are divided by their largest value and floats are taken as they are. Single
            // bits are packed with the leftmost pixel in the highest bit: i = 10 is byte 1,
            // shifted right by 5.
            if (bits == 8)
                pixels.values.push_back(row[i] / 255.0);
            else if (bits == 16)
                pixels.values.push_back(reinterpret_cast<const uint16_t*>(row.data())[i] / 65535.0);
            else if (bits == 32 && format == SAMPLEFORMAT_IEEEFP)
                pixels.values.push_back(reinterpret_cast<const float*>(row.data())[i]);
            else if (bits == 1)
                pixels.values.push_back((row[i / 8] >> (7 - i % 8)) & 1);
        }
    }
    TIFFClose(tiff);
    return pixels;
}

// Background orange, "Layer 1" a blue square at (2,2)-(5,5) with a mask of
// the left half, "Title" a text layer, "Look" an adjustment, "Smart" a
// smart object; the selection is (1,1)-(3,3).
const char* kLayered = R"({"title": "Layered.psd", "mode": "RGB", "depth": 8, "width": 8, "height": 6,
  "layers": [
    {"name": "Background", "background": true, "fill": [200, 100, 50]},
    {"name": "Layer 1", "fill": [0, 0, 255], "rect": [2, 2, 3, 3], "mask": {"rect": [0, 0, 4, 6]}},
    {"name": "Title", "kind": "text", "text": "Hello", "fill": [0, 0, 0], "rect": [6, 0, 2, 1]},
    {"name": "Look", "kind": "adjustment", "visible": false},
    {"name": "Smart", "kind": "smartObject", "file": "inner.tif", "fill": [9, 9, 9], "rect": [7, 5, 1, 1]}],
  "target": ["Layer 1"],
  "selection": {"rect": [1, 1, 2, 2]},
  "furtherDocuments": [{"title": "Other.psd", "width": 4, "height": 4,
    "layers": [{"name": "Background", "background": true, "fill": [255, 255, 255]}]}]})";

// automate() writes the inputs, runs the host once and collects its log and its document listing;
// out() then reads the pictures that run wrote.
class HostAutomation : public ::testing::Test {
  protected:
    // What one run of the host leaves behind. `listing` stays empty if the host wrote no readable
    // documents.json.
    struct Run {
        HostRun host;
        QJsonObject listing;
        // The test bundle's lines, in order.
        std::vector<std::string> lines(const std::string& prefix) const {
            // The lines come back without the "test-events: " tag, which is 13 characters long. An
            // empty prefix returns every tagged line.
            std::vector<std::string> found;
            std::istringstream err(host.err);
            for (std::string line; std::getline(err, line);)
                if (line.rfind("test-events: " + prefix, 0) == 0)
                    found.push_back(line.substr(13));
            return found;
        }
        // Counts from 1, as the host's file names do. With the layered document, 1 is Other.psd
        // and 2 is Layered.psd.
        QJsonObject document(int index) const {
            return listing["documents"].toArray()[index - 1].toObject();
        }
        // Layers count from 1 at the bottom: Background is 1, "Layer 1" is 2, "Smart" is 5.
        // `this->` is needed because the parameter hides the method of the same name.
        QJsonObject layer(int document, int index) const {
            return this->document(document)["layers"].toArray()[index - 1].toObject();
        }
    };

    Run automate(const std::string& json, const std::string& events,
                 std::vector<std::string> options = {}, const std::string& script = "") {
        // The temporary streams close at the end of each statement, so the host finds complete
        // files. A second call in the same test replaces them.
        std::ofstream(work_ / "doc.json") << json;
        std::ofstream(work_ / "events.txt") << events;
        // The events reach the bundle through the environment, the document through the command
        // line. The last argument, 1, lets a later call overwrite the variable.
        setenv("ZENTAVO_TEST_EVENTS", (work_ / "events.txt").c_str(), 1);
        std::vector<std::string> arguments{"--root", buildSystemRoot().string(), "--plugins",
                                           ZENTAVO_TEST_AUTOMATION_DIR, "--trace"};
        if (!script.empty()) {
            std::ofstream(work_ / "script.txt") << script;
            arguments.insert(arguments.end(), {"--script", (work_ / "script.txt").string()});
        }
        // Extra options go in ahead of the command word and its operands.
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"automate", "Test Events", (work_ / "doc.json").string(),
                                           "--out", (work_ / "out").string()});
        Run run{runHost(arguments, home_.path()), {}};
        // The output folder is not cleared here. A test that calls automate() in a loop and relies
        // on the listing has to remove "out" itself, or a run that wrote nothing would be judged
        // by the files of the one before.
        QFile listing(QString::fromStdString((work_ / "out" / "documents.json").string()));
        if (listing.open(QIODevice::ReadOnly))
            run.listing = QJsonDocument::fromJson(listing.readAll()).object();
        return run;
    }
    Pixels out(const std::string& name) const { return readPixels(work_ / "out" / name); }

    // GoogleTest builds a new fixture for each test, so these folders are shared by the runs
    // within a test but not between tests.
    TempDir home_, work_;
};

// QJsonDocument takes an array or an object, so the value is wrapped in an array. That is why the
// expected texts have one more pair of brackets: bounds of 2,2,5,5 read "[[2,2,5,5]]".
std::string str(const QJsonValue& value) {
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

TEST_F(HostAutomation, PropertyReadsAnswerWhatTheModelHoldsAndFailWhereThereIsNothing) {
    // Two ways of counting meet in these answers. 'ItmI' of "Layer 1" is 2, counted from 1, while
    // "targetLayers" names the same layer as index 1, counted from 0. 'NmbL' is 4 although there
    // are five layers, because the background is not counted. The selection was given as x, y,
    // width, height and comes back as edges, so 1, 1, 2, 2 ends at 3 and 3.
    struct Case {
        const char* select; // layer made the target first, or null
        const char* read;
        const char* answer; // the logged answer
    } cases[] = {
        {nullptr, "info 'Lyr ' 'Bckg'", "info -> 0 {'Bckg': false}"},
        {nullptr, "info 'Lyr ' 'Vsbl'", "info -> 0 {'Vsbl': true}"},
        {nullptr, "info 'Lyr ' \"hasUserMask\"", "info -> 0 {\"hasUserMask\": true}"},
        {nullptr, "info 'Lyr ' 'ItmI'", "info -> 0 {'ItmI': 2}"},
        {nullptr, "info 'Lyr ' 'Nm  '", "info -> 0 {'Nm  ': \"Layer 1\"}"},
        {nullptr, "info 'Lyr ' 'Txt '", "info -> -1715"},
        {nullptr, "info 'Lyr ' \"smartObject\"", "info -> -1715"},
        {nullptr, "info 'Lyr ' 'Adjs'", "info -> -1715"},
        {"Title", "info 'Lyr ' 'Txt '", "info -> 0 {'Txt ': obj('TxLr' {'Txt ': \"Hello\"})}"},
        {"Look", "info 'Lyr ' 'Adjs'", "info -> 0 {'Adjs': [obj('Invr' {})]}"},
        {"Look", "info 'Lyr ' 'Vsbl'", "info -> 0 {'Vsbl': false}"},
        {"Smart", "info 'Lyr ' \"smartObject\"",
         "info -> 0 {\"smartObject\": obj(\"smartObject\" {\"fileReference\": \"inner.tif\"})}"},
        {"Background", "info 'Lyr ' 'Bckg'", "info -> 0 {'Bckg': true}"},
        {"Background", "info 'Lyr ' \"hasUserMask\"", "info -> 0 {\"hasUserMask\": false}"},
        {nullptr, "info 'BckL' 'Nm  '", "info -> 0 {'Nm  ': \"Background\"}"},
        {nullptr, "get ref(prop('BckL', 'Bckg') / enum('Dcmn', 'Ordn', 'Trgt'))",
         "get -> 0 {'Bckg': true}"},
        {nullptr, "get ref(prop('BckL', 'Bckg') / index('Dcmn', 1))", "get -> 0 {'Bckg': true}"},
        {nullptr, "info 'Dcmn' 'Dpth'", "info -> 0 {'Dpth': 8}"},
        {nullptr, "info 'Dcmn' 'Md  '", "info -> 0 {'Md  ': enum('Md  ', 'RGBM')}"},
        {nullptr, "info 'Dcmn' 'NmbL'", "info -> 0 {'NmbL': 4}"},
        {nullptr, "info 'Dcmn' 'Ttl '", "info -> 0 {'Ttl ': \"Layered.psd\"}"},
        {nullptr, "info 'Dcmn' 'ItmI'", "info -> 0 {'ItmI': 2}"},
        {nullptr, "info 'Dcmn' \"selection\"",
         "info -> 0 {'fsel': obj('Rctn' {'Top ': 1, 'Left': 1, 'Btom': 3, 'Rght': 3})}"},
        {nullptr, "info 'capp' 'NmbD'", "info -> 0 {'NmbD': 2}"},
        {nullptr, "get ref(prop('Prpr', 'Ttl ') / index('Dcmn', 1))", "get -> 0 {'Ttl ': \"Other.psd\"}"},
        {nullptr, "get ref(prop('Prpr', 'Ttl ') / index('Dcmn', 3))", "get -> -1728"},
        {nullptr, "get ref(prop('Prpr', \"targetLayers\") / enum('Dcmn', 'Ordn', 'Trgt'))",
         "get -> 0 {\"targetLayers\": [ref(index('Lyr ', 1))]}"},
    };
    // All reads go into one event script and one run of the host, in the order of the table.
    std::string events;
    for (const Case& c : cases) {
        // A case that changes the target puts "Layer 1" back afterwards, so the cases with null
        // see the target the document started with.
        if (c.select)
            events += std::string("play 'slct' {'null': ref(name('Lyr ', \"") + c.select + "\"))}\n";
        events += std::string(c.read) + "\n";
        if (c.select)
            events += "play 'slct' {'null': ref(name('Lyr ', \"Layer 1\"))}\n";
    }
    const Run run = automate(kLayered, events);
    ASSERT_EQ(run.host.exitStatus, 0) << run.host.err;
    std::vector<std::string> answers;
    // The log also has a line for each 'slct' that was played; dropping those leaves one answer
    // for each case.
    for (const std::string& line : run.lines(""))
        if (line.rfind("info", 0) == 0 || line.rfind("get", 0) == 0)
            answers.push_back(line);
    // The answers are matched to the cases by position, so a missing or extra one has to stop the
    // test before the comparison.
    ASSERT_EQ(answers.size(), std::size(cases)) << run.host.err;
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], cases[i].answer) << cases[i].read;
}

TEST_F(HostAutomation, TheModeOfADocumentReadsAsTheModeNamesOfEachMode) {
    struct Case {
        const char* mode;
        int depth;
        // The number of values follows the mode: one for grayscale, three for RGB and also for
        // indexed, four for CMYK.
        const char* fill;
        const char* enumerated;
        const char* word;
    } cases[] = {
        {"bitmap", 1, "[255]", "'BtmM'", "bitmapMode"},
        {"grayscale", 16, "[128]", "'Grys'", "grayscaleMode"},
        {"indexed", 8, "[1, 2, 3]", "'IndC'", "indexedColorMode"},
        {"RGB", 32, "[1, 2, 3]", "'RGBM'", "RGBColorMode"},
        {"CMYK", 8, "[10, 20, 30, 40]", "'CMYM'", "CMYKColorMode"},
        {"Lab", 16, "[50, 0, 0]", "'LbCM'", "labColorMode"},
        {"multichannel", 8, "[1, 2, 3]", "'MltC'", "multichannelMode"},
        {"duotone", 8, "[100]", "'DtnM'", "duotoneMode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The raw string pieces are joined around the mode, depth and fill, giving a 2x2 document
        // with just a background.
        const std::string json = std::string(R"({"mode": ")") + c.mode + R"(", "depth": )" +
                                 std::to_string(c.depth) + R"(, "width": 2, "height": 2,
            "layers": [{"name": "Background", "background": true, "fill": )" + c.fill + "}]}";
        const Run run = automate(json, std::string("info 'Dcmn' 'Md  '\ninfo 'Dcmn' 'Dpth'\ntype ") +
                                           c.enumerated + "\n");
        ASSERT_EQ(run.host.exitStatus, 0) << run.host.err;
        const auto lines = run.lines("");
        EXPECT_NE(run.host.err.find(std::string("{'Md  ': enum('Md  ', ") + c.enumerated + ")}"),
                  std::string::npos) << run.host.err;
        // The closing brace is part of the search, so a depth of 1 is not found in an answer of
        // 16.
        EXPECT_NE(run.host.err.find("{'Dpth': " + std::to_string(c.depth) + "}"), std::string::npos);
        // There is a single document here, and the listing must name the mode by the same word the
        // JSON used.
        EXPECT_EQ(run.document(1)["mode"].toString().toStdString(), c.mode);
    }
}

// One event on the layered document and what it leaves.
TEST_F(HostAutomation, EachEventChangesTheDocumentAndItsPixels) {
    // Each case gets its own run on a new copy of the layered document, so cases can be added,
    // removed or moved freely.
    struct Case {
        const char* name;
        std::string events;
        // A std::function, because the checks capture the fixture to reach out() and work_. A
        // failed ASSERT inside one ends that check alone, and the loop goes on.
        std::function<void(const Run&)> check;
    };
    // Most checks look at document 2, which is Layered.psd, and at its layer 2, the target "Layer
    // 1". Pixel expectations often use the third sample, blue, where the square has 255 and the
    // background 50.
    const std::vector<Case> cases = {
        {"hide the target layer", "play 'Hd  ' {'null': [ref(enum('Lyr ', 'Ordn', 'Trgt'))]}",
         [&](const Run& run) {
             EXPECT_FALSE(run.layer(2, 2)["visible"].toBool());
             EXPECT_NEAR(out("doc2.tif").at(2, 2, 2), 50 / 255.0, 1e-6); // orange shows through
         }},
        {"show it again",
         "play 'Hd  ' {'null': [ref(enum('Lyr ', 'Ordn', 'Trgt'))]}\n"
         "play 'Shw ' {'null': [ref(enum('Lyr ', 'Ordn', 'Trgt'))]}",
         [&](const Run& run) {
             EXPECT_TRUE(run.layer(2, 2)["visible"].toBool());
             EXPECT_NEAR(out("doc2.tif").at(2, 2, 2), 1.0, 1e-6); // blue inside the mask
             EXPECT_NEAR(out("doc2.tif").at(4, 2, 2), 50 / 255.0, 1e-6); // masked out
         }},
        {"merge down into the background", "play 'Mrg2'",
         [&](const Run& run) {
             // Five layers become four. The merged pixels keep the effect of the mask, which
             // covers columns 0 to 3: at x = 3 the blue square was merged in, while x = 4 lies in
             // the square but outside the mask and stays orange.
             EXPECT_EQ(run.document(2)["layers"].toArray().size(), 4);
             EXPECT_EQ(run.layer(2, 1)["name"].toString(), "Background");
             EXPECT_NEAR(out("doc2-layer1.tif").at(3, 3, 2), 1.0, 1e-6);
             EXPECT_NEAR(out("doc2-layer1.tif").at(4, 3, 2), 50 / 255.0, 1e-6);
         }},
        {"flatten", "play 'FltI'",
         [&](const Run& run) {
             EXPECT_EQ(run.document(2)["layers"].toArray().size(), 1);
             EXPECT_TRUE(run.layer(2, 1)["background"].toBool());
         }},
        {"grayscale", "play 'CnvM' {'T   ': class('Grys')}",
         [&](const Run& run) {
             EXPECT_EQ(run.document(2)["mode"].toString(), "grayscale");
             const Pixels grey = out("doc2-layer1.tif");
             EXPECT_EQ(grey.samples, 2); // grey and transparency
             // The range is wide because the exact grey depends on the conversion. The common
             // weights 0.30, 0.59 and 0.11 give 124.5 for 200, 100, 50, or about 0.49.
             EXPECT_GT(grey.at(0, 0, 0), 0.4); // orange is a light grey
             EXPECT_LT(grey.at(0, 0, 0), 0.7);
         }},
        {"CMYK through the colour engine", "play 'CnvM' {'T   ': class('CMYM')}",
         [&](const Run& run) {
             EXPECT_EQ(run.document(2)["mode"].toString(), "CMYK");
             const Pixels ink = out("doc2-layer1.tif");
             // Four inks and transparency. This is an ASSERT because the samples are indexed right
             // after.
             ASSERT_EQ(ink.samples, 5);
             EXPECT_LT(ink.at(0, 0, 0), 0.2); // orange needs little cyan
             EXPECT_GT(ink.at(0, 0, 2), 0.5); // and much yellow
         }},
        {"Lab", "play 'CnvM' {'T   ': class('LbCM')}",
         [&](const Run& run) {
             EXPECT_EQ(run.document(2)["mode"].toString(), "Lab");
             const Pixels lab = out("doc2-layer1.tif");
             // Samples 1 and 2 are a* and b*, whose neutral lies near the middle of the range;
             // 0.55 leaves a margin above it.
             EXPECT_GT(lab.at(0, 0, 1), 0.55); // orange: a* and b* above neutral
             EXPECT_GT(lab.at(0, 0, 2), 0.55);
         }},
        {"indexed colour flattens into a palette", "play 'CnvM' {'T   ': class('IndC')}",
         [&](const Run& run) {
             EXPECT_EQ(run.document(2)["mode"].toString(), "indexed");
             EXPECT_EQ(run.document(2)["layers"].toArray().size(), 1);
         }},
        {"bitmap only through grayscale", "play 'CnvM' {'T   ': class('BtmM')}\ninfo 'Dcmn' 'Md  '",
         [&](const Run& run) {
             // The refused conversion must leave the document as it was, so the mode still reads
             // RGB after the error.
             EXPECT_EQ(run.document(2)["mode"].toString(), "RGB");
             EXPECT_EQ(run.lines("play 'CnvM'")[0], "play 'CnvM' -> -25920");
         }},
        {"16 and 32 bits and back keep the colours",
         "play 'CnvM' {'Dpth': 16, 'Mrge': false}\nplay 'CnvM' {'Dpth': 32, 'Mrge': false, 'Rstr': false}\n"
         "play 'CnvM' {'Dpth': 8, 'Mrge': false}",
         [&](const Run& run) {
             EXPECT_EQ(run.document(2)["depth"].toInt(), 8);
             // One step of 8 bits is about 0.0039, so a tolerance of 1e-6 demands the very same
             // level after the way through 16 and 32 bits. Pixel (0, 0) shows the background
             // alone.
             EXPECT_NEAR(out("doc2.tif").at(0, 0, 0), 200 / 255.0, 1e-6);
             EXPECT_NEAR(out("doc2.tif").at(0, 0, 1), 100 / 255.0, 1e-6);
         }},
        {"rasterize the smart object",
         "play 'slct' {'null': ref(name('Lyr ', \"Smart\"))}\n"
         "play \"rasterizeLayer\" {'null': ref(enum('Lyr ', 'Ordn', 'Trgt')), 'What': enum(\"rasterizeItem\", \"placed\")}",
         [&](const Run& run) { EXPECT_EQ(run.layer(2, 5)["kind"].toString(), "pixel"); }},
        {"duplicate the document, merged and named",
         "play 'Dplc' {'null': ref(enum('Dcmn', 'Ordn', 'Frst')), 'Mrgd': true, 'Nm  ': \"Copy\"}",
         [&](const Run& run) {
             // The new document is listed last, after the two from the JSON, and becomes the front
             // one.
             EXPECT_EQ(run.document(3)["title"].toString(), "Copy");
             EXPECT_TRUE(run.document(3)["front"].toBool());
             EXPECT_EQ(run.document(3)["layers"].toArray().size(), 1);
         }},
        {"a document from the target layer, its mask deleted",
         "play 'Mk  ' {'null': ref(class('Dcmn')), 'Nm  ': \"ZentavoTemp.psd\", 'Usng': ref(enum('Lyr ', 'Ordn', 'Trgt'))}\n"
         "play 'slct' {'null': ref(enum('Chnl', 'Ordn', 'Msk ')), 'MkVs': false}\n"
         "play 'Dlt ' {'null': ref(enum('Chnl', 'Ordn', 'Trgt'))}",
         [&](const Run& run) {
             EXPECT_EQ(run.document(3)["title"].toString(), "ZentavoTemp.psd");
             EXPECT_EQ(run.layer(3, 1)["name"].toString(), "Layer 1");
             // The mask was deleted in the new document by first making the mask channel the
             // target and then deleting the target channel.
             EXPECT_FALSE(run.layer(3, 1)["mask"].toBool());
             EXPECT_EQ(str(run.layer(3, 1)["bounds"]), "[[2,2,5,5]]");
             EXPECT_TRUE(run.layer(2, 2)["mask"].toBool()); // the user's layer keeps its mask
         }},
        {"select all, none; selection from transparency, intersect",
         "play 'setd' {'null': ref(prop('Chnl', 'fsel')), 'T   ': enum('Ordn', 'Al  ')}\n"
         "play 'setd' {'null': ref(prop('Chnl', 'fsel')), 'T   ': ref(enum('Chnl', 'Chnl', 'Trsp'))}\n"
         "play 'Intr' {'null': enum('Chnl', 'Chnl', 'Trsp'), 'With': ref(prop('Chnl', 'fsel'))}",
         [&](const Run& run) {
             // The selection is taken from the layer's transparency and not from its mask: it
             // reaches x = 5, although the mask ends at 4.
             EXPECT_EQ(str(run.document(2)["selection"].toObject()["bounds"]), "[[2,2,5,5]]");
         }},
        {"intersect the selection with the layer's transparency",
         "play 'Intr' {'null': ref(enum('Chnl', 'Chnl', 'Trsp')), 'With': ref(prop('Chnl', 'fsel'))}",
         [&](const Run& run) {
             // (1,1)-(3,3) and (2,2)-(5,5) share the single pixel (2,2), whose bounds are 2,2,3,3.
             EXPECT_EQ(str(run.document(2)["selection"].toObject()["bounds"]), "[[2,2,3,3]]");
         }},
        {"add and subtract",
         "play 'Add ' {'null': ref(enum('Chnl', 'Ordn', 'Trsp')), 'With': ref(prop('Chnl', 'fsel'))}\n"
         "play 'Sbtr' {'null': ref(enum('Chnl', 'Ordn', 'Trsp')), 'With': ref(prop('Chnl', 'fsel'))}",
         [&](const Run& run) {
             // Adding the square and taking it away again does not restore the selection: pixel
             // (2,2) was in both and is gone. The three pixels left, (1,1), (2,1) and (1,2), still
             // span 1,1,3,3.
             EXPECT_EQ(str(run.document(2)["selection"].toObject()["bounds"]), "[[1,1,3,3]]");
         }},
        {"save the selection to a channel, select none, load it, delete it",
         "play 'Dplc' 2 {'null': ref(prop('Chnl', 'fsel')), 'Nm  ': \"Camera Raw Filter\"}\n"
         "play 'setd' {'null': ref(prop('Chnl', 'fsel')), 'T   ': enum('Ordn', 'None')}\n"
         "info 'Dcmn' \"selection\"\n"
         "play 'setd' {'null': ref(prop('Chnl', 'fsel')), 'T   ': ref(name('Chnl', \"Camera Raw Filter\"))}\n"
         "play 'Dlt ' {'null': ref(name('Chnl', \"Camera Raw Filter\"))}",
         [&](const Run& run) {
             // The read between deselecting and loading must fail, which shows that the selection
             // checked next came back from the channel.
             EXPECT_EQ(run.lines("info")[0], "info -> -1715");
             EXPECT_EQ(str(run.document(2)["selection"].toObject()["bounds"]), "[[1,1,3,3]]");
             EXPECT_TRUE(run.document(2)["channels"].toArray().isEmpty());
         }},
        {"copy and paste into: a new layer masked by the selection",
         "play 'slct' {'null': ref(name('Lyr ', \"Background\"))}\n"
         "play 'setd' {'null': ref(prop('Chnl', 'fsel')), 'T   ': enum('Ordn', 'Al  ')}\n"
         "play 'copy'\n"
         "play 'slct' {'null': ref(name('Lyr ', \"Layer 1\"))}\n"
         "play 'setd' {'null': ref(prop('Chnl', 'fsel')), 'T   ': ref(enum('Chnl', 'Chnl', 'Msk '))}\n"
         "play 'PstI' {'AntA': enum('Annt', 'Anno')}\n"
         "info 'Dcmn' \"selection\"\n"
         "play 'setd' {'null': ref(prop('Chnl', 'fsel')), 'T   ': enum('Ordn', 'Al  ')}\n"
         "play 'Intr' {'null': ref(enum('Chnl', 'Chnl', 'Msk ')), 'With': ref(prop('Chnl', 'fsel')), 'Vrsn': 1, \"maskParameters\": true}",
         [&](const Run& run) {
             // The pasted layer is the sixth by name but the third in the stack, directly above
             // the target it was pasted into.
             EXPECT_EQ(run.layer(2, 3)["name"].toString(), "Layer 6");
             EXPECT_EQ(str(run.layer(2, 3)["maskBounds"]), "[[0,0,4,6]]");
             // The listing counts target layers from 1, unlike the "targetLayers" property, which
             // counts from 0.
             EXPECT_EQ(str(run.document(2)["targetLayers"]), "[[3]]");
             EXPECT_EQ(run.lines("info")[0], "info -> -1715"); // pasting into deselects
             // The last two events select everything and intersect it with the new layer's mask,
             // so the bounds are those of the mask.
             EXPECT_EQ(str(run.document(2)["selection"].toObject()["bounds"]), "[[0,0,4,6]]");
             // x = 6 is outside the mask and the layer's own file still has the orange there:
             // pasting into hides pixels by the mask and does not cut them off.
             EXPECT_NEAR(out("doc2-layer3.tif").at(6, 3, 2), 50 / 255.0, 1e-6);
             EXPECT_NEAR(out("doc2.tif").at(3, 3, 2), 50 / 255.0, 1e-6); // covers the blue inside
             EXPECT_NEAR(out("doc2.tif").at(4, 3, 2), 50 / 255.0, 1e-6);
             EXPECT_TRUE(run.listing["clipboard"].toObject()["filled"].toBool());
         }},
        {"purge the clipboard", "play 'copy'\nplay 'Prge' {'null': enum('PrgI', 'Clpb')}",
         [&](const Run& run) { EXPECT_FALSE(run.listing["clipboard"].toObject()["filled"].toBool()); }},
        {"duplicate the layer into a titled document, above its target",
         "play 'Dplc' {'null': ref(enum('Lyr ', 'Ordn', 'Trgt')), 'T   ': ref(name('Dcmn', \"Other.psd\")), 'Vrsn': 2}\n"
         "play 'slct' {'null': ref(offset('Dcmn', -1))}\n"
         "play 'Dlt ' {'null': ref(index('Lyr ', 0))}\n"
         "play 'setd' {'null': ref(enum('Lyr ', 'Ordn', 'Trgt')), 'T   ': obj('Lyr ' {'Nm  ': \"Renamed\"})}",
         [&](const Run& run) {
             // The second event goes one document back, which brings Other.psd to the front. The
             // third deletes layer index 0, its background, so the copied layer is what remains to
             // be renamed.
             EXPECT_TRUE(run.document(1)["front"].toBool());
             ASSERT_EQ(run.document(1)["layers"].toArray().size(), 1);
             EXPECT_EQ(run.layer(1, 1)["name"].toString(), "Renamed");
             EXPECT_FALSE(run.layer(1, 1)["background"].toBool());
         }},
        {"save TIFF and PSD, then close without saving",
         "play 'save' {'As  ': obj('TIFF' {'BytO': enum('Pltf', 'Mcnt')}), 'In  ': alias(\"" +
             (work_ / "saved.tif").string() + "\"), 'Cpy ': true}\n"
             "play 'save' {'As  ': obj('Pht3' {\"maximizeCompatibility\": true}), 'In  ': alias(\"" +
             (work_ / "saved.psd").string() + "\"), 'Cpy ': false}\n"
             "play 'Cls ' {'Svng': enum('YsN ', 'N   '), \"forceNotify\": true}",
         [&](const Run& run) {
             // "MM" marks a TIFF with the high byte first, matching the byte order asked for in
             // the event. "8BPS" is the signature of a PSD file.
             EXPECT_EQ(readWholeFile(work_ / "saved.tif").substr(0, 2), "MM");
             EXPECT_EQ(readWholeFile(work_ / "saved.psd").substr(0, 4), "8BPS");
             // Closing removes the front document and leaves Other.psd. The bundle must be told of
             // it exactly once.
             EXPECT_EQ(run.listing["documents"].toArray().size(), 1);
             EXPECT_EQ(run.lines("heard 'Cls '").size(), 1u);
         }},
        {"unknown and malformed events fail and change nothing",
         "play 'Zzzz'\nplay 'Hd  ' {'null': 5}\nplay 'CnvM'\nplay 'setd' {'null': ref(prop('Chnl', 'fsel'))}\n"
         "play 'Dlt ' {'null': ref(index('Lyr ', 40))}\nplay 'Prge' {'null': enum('PrgI', 'Al  ')}",
         [&](const Run& run) {
             // Compares the last four characters, the length of "-> 0", so any other result
             // passes.
             for (const std::string& line : run.lines("play"))
                 EXPECT_NE(line.substr(line.size() - 4), "-> 0") << line;
             // One history entry is the state after opening; a failed event must not add another.
             EXPECT_EQ(run.document(2)["history"].toArray().size(), 1);
         }},
        {"a suspended run is one history state", "suspend \"Camera Raw Filter\"\nplay 'Hd  ' {'null': [ref(enum('Lyr ', 'Ordn', 'Trgt'))]}\nplay 'FltI'",
         [&](const Run& run) {
             // Both events ran while history was suspended, so they appear as one entry under the
             // name given to "suspend".
             EXPECT_EQ(str(run.document(2)["history"]), "[[\"Open\",\"Camera Raw Filter\"]]");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the pictures and listing of the previous case, so a check cannot pass on old
        // files.
        fs::remove_all(work_ / "out");
        const Run run = automate(kLayered, c.events);
        ASSERT_EQ(run.host.exitStatus, 0) << run.host.err;
        // An empty listing would make many of the checks below meaningless, so the run must have
        // written one.
        ASSERT_FALSE(run.listing.isEmpty()) << run.host.err;
        c.check(run);
        // The host's log must not report memory that was handed out and "not freed", whatever the
        // event did, including the ones that fail.
        EXPECT_EQ(run.host.err.find("not freed"), std::string::npos) << run.host.err;
    }
}

TEST_F(HostAutomation, OpenThroughCameraRawMakesTheFrontDocument) {
    // The TIFF is saved from the layered document before it is flattened, and the later open event
    // reads it from the same path.
    const std::string save = "play 'save' {'As  ': obj('TIFF' {'BytO': enum('Pltf', 'IBMP')}), 'In  ': alias(\"" +
                             (work_ / "CameraRaw.tif").string() + "\"), 'Cpy ': true}\n";
    // Left open at the end: each case supplies the last keys and the closing brace in `extra`.
    const std::string open = "play 'Opn ' 1 {'null': alias(\"" + (work_ / "CameraRaw.tif").string() +
                             "\"), 'As  ': obj(\"Adobe Camera Raw\" {'CMod': \"TIFF\"}), ";
    struct Case {
        const char* name;
        std::string extra;
        std::string script;
        int documents;
        // Null marks the case in which the dialog is cancelled and no document appears.
        const char* kind;
    } cases[] = {
        {"OK", "\"overrideOpen\": true}", "camera-raw ok\n", 3, "pixel"},
        {"OK with exposure +1", "\"overrideOpen\": true}", "camera-raw ok exposure +1\n", 3, "pixel"},
        {"as a smart object", "\"smartObject\": true, \"overrideOpen\": true}", "camera-raw ok\n", 3,
         "smartObject"},
        {"cancelled", "\"overrideOpen\": true}", "camera-raw cancel\n", 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work_ / "out");
        // Without this the exposure of the second case could reach the third, which expects
        // unchanged pixels.
        fs::remove(work_ / "CameraRaw.xmp"); // Camera Raw keeps its settings beside the file
        const Run run = automate(kLayered, save + "play 'FltI'\n" + open + c.extra + "\n", {}, c.script);
        ASSERT_EQ(run.host.exitStatus, 0) << run.host.err;
        // Two documents come from the JSON; a successful open adds a third.
        ASSERT_EQ(run.listing["documents"].toArray().size(), c.documents) << run.host.err;
        const std::string played = run.lines("play 'Opn '")[0];
        // A cancelled open answers -128 and leaves no third document, so the remaining checks do
        // not apply.
        if (!c.kind) {
            EXPECT_EQ(played, "play 'Opn ' -> -128");
            continue;
        }
        EXPECT_EQ(played.rfind("play 'Opn ' -> 0 result {'null': alias(", 0), 0u) << played;
        EXPECT_EQ(run.document(3)["title"].toString(), "CameraRaw.tif");
        EXPECT_TRUE(run.document(3)["front"].toBool());
        EXPECT_EQ(run.layer(3, 1)["kind"].toString(), c.kind);
        // Green at (0, 0) of the document that was saved and of the one that came back through
        // Camera Raw.
        const double before = out("doc2.tif").at(0, 0, 1), after = out("doc3.tif").at(0, 0, 1);
        // The sRGB curve and its inverse. One stop doubles linear light, not the stored value: 100
        // / 255 = 0.392 is about 0.127 linear, twice that is 0.255, which encodes to about 0.54.
        auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        auto encoded = [](double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055; };
        if (c.script.find("exposure") != std::string::npos)
            EXPECT_NEAR(after, encoded(2 * linear(before)), 0.01); // one stop doubles the light
        else
            EXPECT_NEAR(after, before, 1e-6);
    }
}

TEST_F(HostAutomation, StartGivesStartupTheFirstEventAndShutdown) {
    const HostRun run = runHost({"--plugins", ZENTAVO_TEST_AUTOMATION_DIR, "start"}, home_.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // A text that is not found gives npos, the largest size_t. A missing startup or first event
    // therefore fails one of the comparisons, but a missing shutdown would satisfy "first <
    // shutdown", which is why it has a check of its own.
    const size_t startup = run.err.find("test-events: SP Interface Startup -> 0");
    const size_t first = run.err.find("test-events: heard \"hostFocusChanged\" {}");
    const size_t shutdown = run.err.find("test-events: SP Interface Shutdown -> 0");
    EXPECT_LT(startup, first) << run.err;
    EXPECT_LT(first, shutdown) << run.err;
    EXPECT_NE(shutdown, std::string::npos) << run.err;
}

TEST_F(HostAutomation, TheMenuListsTheCommandsUnderEachHostsAutomationMenu) {
    const HostRun photoshop = runHost({"--plugins", ZENTAVO_TEST_AUTOMATION_DIR, "menu"}, home_.path());
    // The whole output is compared, so the order of the entries and the spacing count too. For
    // Elements only the different menu path is looked for.
    EXPECT_EQ(photoshop.out,
              "File > Automate > Quiet Events  (ZentavoTestQuiet.plugin, category \"Alpha\")\n"
              "File > Automate > Test Events  (ZentavoTestEvents.plugin, category \"Tests\")\n");
    const HostRun elements = runHost(
        {"--host", "elements", "--plugins", ZENTAVO_TEST_AUTOMATION_DIR, "menu"}, home_.path());
    EXPECT_NE(elements.out.find("File > Automation Tools > Test Events"), std::string::npos);
}

TEST_F(HostAutomation, AWithheldSuiteFailsTheRequest) {
    // The event itself is harmless; the run has to fail because the named suite is held back from
    // the bundle.
    const Run run = automate(kLayered, "info 'Dcmn' 'Ttl '\n",
                             {"--withhold-suite", "Photoshop Alias Utility Suite"});
    EXPECT_NE(run.host.err.find("test-events: the host has no suite \"Photoshop Alias Utility Suite\""),
              std::string::npos) << run.host.err;
    // The four letters read as one number, high byte first: 0x5061726D is 1348563565.
    EXPECT_NE(run.host.err.find("automate \"Test Events\" returned 1348563565"), std::string::npos)
        << run.host.err; // 'Parm'
}

TEST_F(HostAutomation, BadDocumentsAreNamedAndNothingRuns) {
    struct Case {
        const char* json;
        // A part of the message that says what is wrong with the document, so an error for another
        // reason does not pass.
        const char* message;
    } cases[] = {
        {"{\"title\": ", "not a JSON object"},
        {R"({"width": 4, "height": 4, "layers": [{"image": "missing.png"}]})", "missing.png\" does not exist"},
        {R"({"mode": "sepia", "width": 4, "height": 4, "layers": [{"fill": [1, 2, 3]}]})", "unknown \"mode\""},
        {R"({"width": 4, "height": 4, "layers": [{"fill": [1, 2]}]})", "\"fill\" needs 3 values"},
        {R"({"width": 4, "height": 4, "layers": []})", "needs at least one layer"},
        {R"({"mode": "CMYK", "depth": 32, "width": 4, "height": 4, "layers": [{"fill": [1, 2, 3, 4]}]})", "cannot have 32 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Run run = automate(c.json, "info 'Dcmn' 'Ttl '\n");
        EXPECT_EQ(run.host.exitStatus, 1);
        EXPECT_NE(run.host.err.find(c.message), std::string::npos) << run.host.err;
        // "Do It" in the log would mean that the command was started although the document was
        // refused.
        EXPECT_EQ(run.host.err.find("Do It"), std::string::npos);
    }
}

TEST_F(HostAutomation, APictureGivesALayerItsPixels) {
    QImage picture(4, 3, QImage::Format_RGBA8888);
    picture.fill(QColor(10, 200, 30, 255));
    // Picture pixel (1, 1) lands on (2, 2) in the document, since the layer is placed at (1, 1).
    picture.setPixelColor(1, 1, QColor(250, 0, 0, 0));
    // Saved into the folder that automate() writes doc.json to, where the bare name "layer.png" is
    // looked up.
    ASSERT_TRUE(picture.save(QString::fromStdString((work_ / "layer.png").string())));
    const Run run = automate(R"({"width": 6, "height": 5, "layers": [
        {"name": "Background", "background": true, "fill": [255, 255, 255]},
        {"name": "Picture", "image": "layer.png", "at": [1, 1]}]})", "");
    ASSERT_EQ(run.host.exitStatus, 0) << run.host.err;
    // There is one document here, so its files start with doc1. The layer has four samples, with
    // transparency at index 3.
    const Pixels layer = out("doc1-layer2.tif");
    EXPECT_NEAR(layer.at(1, 1, 1), 200 / 255.0, 1e-6);
    EXPECT_EQ(layer.at(2, 2, 3), 0.0); // transparent where the picture is
    EXPECT_EQ(layer.at(0, 0, 3), 0.0); // and outside it
    // A 4x3 picture placed at (1, 1) ends at 5 and 4; the transparent pixel inside does not change
    // the bounds.
    EXPECT_EQ(str(run.layer(1, 2)["bounds"]), "[[1,1,5,4]]");
}

} // namespace
