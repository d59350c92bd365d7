// Opening several files at once through the host with the Zentavo plug-in in
// front of the Camera Raw stand-in: which files are converted, the documents
// in the host's order, the files left in the cache folder and beside the raw
// files once the open is done and once the session has ended, and where the
// settings Camera Raw saves end up.
#include "format/settings.h"
#include "mkraw/mkraw.h"
#include "open_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zentavo;
using zentavo::test::HostRun;

namespace {

// The files of a batch, by what Camera Raw and the converters make of them.
enum class Kind {
    Unlisted,      // a small raw file of a camera Camera Raw does not list: converted
    RealUnlisted,  // a real one
    Listed,        // a real raw file Camera Raw reads itself
    SmallDng,      // a small synthetic DNG, which Camera Raw reads too
    Unconvertible, // refused by Camera Raw, and no route reads it either
};

struct File {
    Kind kind;
    const char* name;
};

// The settings a case changes; the rest stay at their defaults.
struct Settings {
    int converter = 0;
    int showCameraRawDialog = 1;
    int dngPolicy = 0, dngBeside = 0;
    int tiffPolicy = 0, tiffBeside = 0, tiffOutput = 0;
};

using Names = std::vector<std::string>;

struct Case {
    const char* what = "";
    std::vector<File> files{};
    Settings settings{};
    const char* multiFileAnswer =
        nullptr;             // the scripted answer in Camera Raw's multi-file dialog, or null
    Names readByCameraRaw{}; // the files Camera Raw read, in order, one document each
    Names converted{};       // "NAME (with ROUTE)" as the progress says it
    Names unableToConvert{}; // raw files named in the message after the batch
    Names cacheAfterOpen{}, cacheAfterSession{};
    Names besideAfterOpen{}, besideAfterSession{}; // beside the raw files, raws and sidecars aside
    Names savedByCameraRaw{}; // raw files whose sidecar holds Camera Raw's save
    // The converted files lie beside their raw files and share their
    // sidecars, which then name the converted file's extension.
    bool sharedSidecars = false;
    bool readOnlyRawFolder = false;
};

// A sidecar of the user's, there before the open, with a setting Camera Raw
// reads and saves back.
constexpr const char kUserSidecar[] =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\" xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n"
    "    crs:Exposure2012=\"+1.50\"/>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n";

std::string sorted(Names names) {
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return "{" + text + "}";
}

std::string extensionOf(const std::string& name) {
    return fs::path(name).extension().string().substr(1);
}

class MultiFileTest : public test::OpenRawTest {
  protected:
    void applySettings(const Settings& s) {
        resetSettings();
        param[kParamConverter] = s.converter;
        param[kParamShowCameraRawDialog] = s.showCameraRawDialog;
        setting[kSettingDngCachePolicy] = s.dngPolicy;
        setting[kSettingDngSaveBesideRaw] = s.dngBeside;
        setting[kSettingTiffCachePolicy] = s.tiffPolicy;
        setting[kSettingTiffSaveBesideRaw] = s.tiffBeside;
        setting[kSettingOutputFormat] = s.tiffOutput;
        saveSettings();
    }

    // Puts the file into `folder` with a sidecar of the user's beside it.
    fs::path place(const File& file, const fs::path& folder) {
        const fs::path target = folder / file.name;
        if (file.kind == Kind::Unlisted) {
            EXPECT_EQ(fs::path(file.name).extension(), mkraw::kTiffRawExtension);
            test::makeUnlistedCameraRaw(folder, fs::path(file.name).stem(), 96, 64);
        } else if (file.kind == Kind::SmallDng) {
            mkraw::DngOptions options;
            options.previewSize = 0;
            mkraw::writeDng(target, mkraw::makeChart(96, 64), options);
        } else {
            fs::copy_file(source(file.kind), target);
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
        }
        std::ofstream(fs::path(target).replace_extension(".xmp")) << kUserSidecar;
        return target;
    }

    static fs::path source(Kind kind) {
        switch (kind) {
        case Kind::RealUnlisted:
            return test::testdataRoot() / "raw/kodak_c330_yrgb_headerless.raw";
        case Kind::Listed:
            return test::testdataRoot() / "raw/canon_eos_d30.crw";
        case Kind::Unconvertible:
            return test::testdataRoot() / "raw/bad/truncated_sony_zv-e10.arw";
        case Kind::Unlisted:
        case Kind::SmallDng:
            break;
        }
        return {};
    }

    HostRun openAll(const std::vector<fs::path>& files, const char* multiFileAnswer) {
        std::vector<std::string> arguments = {"--root",
                                              rootFolder().string(),
                                              "--out",
                                              out_.path().string(),
                                              "--play",
                                              "--trace",
                                              "--list-before-quit",
                                              cacheFolder().string(),
                                              "--list-before-quit",
                                              raws_.path().string()};
        if (multiFileAnswer) {
            const fs::path script = out_ / "script.txt";
            std::ofstream(script) << multiFileAnswer << "\n";
            arguments.insert(arguments.end(), {"--script", script.string()});
        }
        arguments.push_back("open");
        for (const fs::path& file : files)
            arguments.push_back(file.string());
        return test::runHost(arguments, home_.path(), launcher_);
    }

    // The files the host listed in `folder` right before the session ended.
    static Names listedBeforeQuit(const HostRun& run, const fs::path& folder) {
        const std::string prefix = "before quit: " + folder.string() + "/";
        Names names;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(prefix, 0) == 0)
                names.push_back(line.substr(prefix.size()));
        return names;
    }

    // The cache's records of which raw file a conversion belongs to stay as
    // long as the conversion does.
    static Names withoutRecords(Names names) {
        std::erase_if(names, [](const std::string& name) {
            return fs::path(name).extension() == ".zentavo";
        });
        return names;
    }

    static Names filesIn(const fs::path& folder) {
        const std::set<std::string> names = test::filesIn(folder);
        return {names.begin(), names.end()};
    }

    // The raw folder's files other than the batch's raw files and their sidecars.
    static Names besideRaws(Names names, const std::vector<File>& files) {
        std::set<std::string> own;
        for (const File& file : files) {
            own.insert(file.name);
            own.insert(fs::path(file.name).replace_extension(".xmp").string());
        }
        std::erase_if(names, [&](const std::string& name) { return own.count(name) > 0; });
        return names;
    }

    // The quoted text after `start` on each line beginning with `start`.
    static Names quotedAfter(const std::string& text, const std::string& start) {
        Names names;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(start, 0) == 0)
                names.push_back(
                    line.substr(start.size(), line.find('"', start.size()) - start.size()));
        return names;
    }

    // The files Camera Raw read to the end of its read-start call.
    static Names readByCameraRaw(const HostRun& run) {
        Names names;
        std::istringstream lines(run.err);
        const std::string start = "camera-raw: selector 2 file \"";
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(start, 0) != 0 || line.find("\" result 0") == std::string::npos)
                continue;
            names.push_back(line.substr(start.size(), line.find('"', start.size()) - start.size()));
        }
        return names;
    }

    // The documents' names without extension: a document whose file is gone
    // by the time the host names it is named after the raw file.
    static Names documentStems(const Names& names) {
        Names stems;
        for (const std::string& name : names)
            stems.push_back(fs::path(name).stem().string());
        return stems;
    }

    void check(const Case& c) {
        SCOPED_TRACE(c.what);
        applySettings(c.settings);
        fs::create_directories(cacheFolder()); // as earlier opens leave it
        std::vector<fs::path> paths;
        for (const File& file : c.files)
            paths.push_back(place(file, raws_.path()));
        if (c.readOnlyRawFolder)
            makeRawFolderReadOnly();
        if (HasFatalFailure())
            return;

        const HostRun run = openAll(paths, c.multiFileAnswer);
        EXPECT_EQ(run.exitStatus, c.readByCameraRaw.empty() ? 1 : 0) << run.err;
        EXPECT_EQ(readByCameraRaw(run), c.readByCameraRaw) << run.err;
        EXPECT_EQ(documentStems(quotedAfter(run.out, "document name=\"")),
                  documentStems(c.readByCameraRaw))
            << run.out;
        const bool batch = c.files.size() > 1;
        EXPECT_EQ(mentions(run, "camera-raw: selector 23 "),
                  batch && c.settings.showCameraRawDialog != 0)
            << "Camera Raw's multi-file dialog\n"
            << run.err;
        for (const File& file : c.files) {
            const std::string name = file.name;
            const bool converted =
                std::any_of(c.converted.begin(), c.converted.end(),
                            [&](const std::string& shown) { return shown.rfind(name, 0) == 0; });
            EXPECT_EQ(mentions(run, "Converting " + name), converted) << name << "\n" << run.err;
        }
        for (const std::string& shown : c.converted)
            EXPECT_TRUE(mentions(run, "Zentavo: Converting " + shown)) << shown << "\n" << run.err;
        checkUnableToConvert(run, c);

        EXPECT_EQ(sorted(withoutRecords(listedBeforeQuit(run, cacheFolder()))),
                  sorted(c.cacheAfterOpen))
            << "in the cache folder once the open was done";
        EXPECT_EQ(sorted(filesIn(cacheFolder())), sorted(c.cacheAfterSession))
            << "in the cache folder after the session";
        EXPECT_EQ(sorted(besideRaws(listedBeforeQuit(run, raws_.path()), c.files)),
                  sorted(c.besideAfterOpen))
            << "beside the raw files once the open was done";
        EXPECT_EQ(sorted(besideRaws(filesIn(raws_.path()), c.files)), sorted(c.besideAfterSession))
            << "beside the raw files after the session";
        for (const File& file : c.files)
            checkSidecar(file, c);
    }

    // The message after the batch lists the paths of the files no route
    // could convert, one a line.
    void checkUnableToConvert(const HostRun& run, const Case& c) {
        const std::string start =
            "zentavo-host: alert shown: Zentavo | Unable to convert the file\n\n";
        const size_t at = run.err.find(start);
        EXPECT_EQ(at != std::string::npos, !c.unableToConvert.empty()) << run.err;
        if (at == std::string::npos)
            return;
        const size_t from = at + start.size();
        std::istringstream lines(run.err.substr(from, run.err.find("\n\n", from) - from));
        Names named;
        for (std::string line; std::getline(lines, line);)
            named.push_back(line);
        Names expected;
        for (const std::string& name : c.unableToConvert)
            expected.push_back((raws_ / name).string());
        EXPECT_EQ(named, expected) << run.err;
    }

    // Every raw file keeps its sidecar beside it: the user's setting is kept,
    // and when Camera Raw saved its settings for the file it opened (the
    // converted one or the raw file itself) they are there. Moved back from
    // the cache folder they name the raw file's extension (its first three
    // letters stand in for the converted file's: "tiff" for a DNG becomes "dngf").
    void checkSidecar(const File& file, const Case& c) {
        const fs::path sidecar = (raws_ / file.name).replace_extension(".xmp");
        const std::string text = test::readWholeFile(sidecar);
        EXPECT_NE(text.find("crs:Exposure2012=\"+1.50\""), std::string::npos) << sidecar << ":\n"
                                                                              << text;
        const bool saved = std::find(c.savedByCameraRaw.begin(), c.savedByCameraRaw.end(),
                                     file.name) != c.savedByCameraRaw.end();
        EXPECT_EQ(text.find("crs:HasSettings=\"True\"") != std::string::npos, saved)
            << sidecar << ":\n"
            << text;
        std::string named = extensionOf(file.name);
        for (const std::string& opened : c.readByCameraRaw)
            if (c.sharedSidecars && fs::path(opened).stem() == fs::path(file.name).stem())
                named = extensionOf(opened);
        if (saved) {
            EXPECT_NE(text.find("photoshop:SidecarForExtension=\"" + named), std::string::npos)
                << sidecar << ":\n"
                << text;
        }
    }

    void clearFolders() {
        for (const std::string& name : filesIn(raws_.path()))
            fs::remove_all(raws_ / name);
        fs::remove_all(cacheFolder());
    }
};

#define REQUIRE_RAW_FILES()                                                                        \
    ZENTAVO_TESTDATA_FILE(unlisted, "raw/kodak_c330_yrgb_headerless.raw");                         \
    ZENTAVO_TESTDATA_FILE(listed, "raw/canon_eos_d30.crw");                                        \
    ZENTAVO_TESTDATA_FILE(unconvertible, "raw/bad/truncated_sony_zv-e10.arw")

TEST_F(MultiFileTest, BatchesOpenTheRightDocumentsInOrder) {
    REQUIRE_RAW_FILES();
    const Case cases[] = {
        {"Camera Raw reads two of three: only the third is converted, by the DNG Converter",
         {{Kind::Listed, "c.crw"}, {Kind::RealUnlisted, "k.raw"}, {Kind::SmallDng, "s.dng"}},
         {},
         nullptr,
         {"c.crw", "k.dng", "s.dng"},
         {"k.raw (with ADC)"},
         {},
         {},
         {},
         {},
         {},
         {"c.crw", "k.raw", "s.dng"}},
        {"a converted file left out in Camera Raw's dialog: the others are read in order",
         {{Kind::Unlisted, "u1.lmr"}, {Kind::Unlisted, "u2.lmr"}, {Kind::Listed, "c.crw"}},
         {},
         "camera-raw multi 1 0 1",
         {"u1.dng", "c.crw"},
         {"u1.lmr (with ADC)", "u2.lmr (with ADC)"},
         {},
         {},
         {},
         {},
         {},
         {"u1.lmr", "c.crw"}},
        {"Camera Raw's dialog off: every file is opened, none shows a dialog",
         {{Kind::Unlisted, "u.lmr"}, {Kind::Listed, "c.crw"}, {Kind::SmallDng, "s.dng"}},
         {.showCameraRawDialog = 0},
         nullptr,
         {"u.dng", "c.crw", "s.dng"},
         {"u.lmr (with ADC)"},
         {},
         {},
         {},
         {},
         {},
         {}},
        {"the first file fails: the others open converted, only it is named",
         {{Kind::Unconvertible, "z.arw"}, {Kind::Unlisted, "u1.lmr"}, {Kind::Unlisted, "u2.lmr"}},
         {},
         nullptr,
         {"u1.dng", "u2.dng"},
         {"z.arw (with JPX)", "u1.lmr (with ADC)", "u2.lmr (with ADC)"},
         {"z.arw"},
         {},
         {},
         {},
         {},
         {"z.arw", "u1.lmr", "u2.lmr"}},
        {"the Zentavo Converter chosen: every file is converted, the DNGs too",
         {{Kind::SmallDng, "s1.dng"}, {Kind::SmallDng, "s2.dng"}},
         {.converter = 2},
         nullptr,
         {"s1.dng", "s2.dng"},
         {"s1.dng (with ZVC)", "s2.dng (with ZVC)"},
         {},
         {},
         {},
         {},
         {},
         {"s1.dng", "s2.dng"}},
        {"cancelled in Camera Raw's dialog: nothing is read, the conversion goes with the session",
         {{Kind::Unlisted, "u.lmr"}, {Kind::Listed, "c.crw"}},
         {},
         "camera-raw cancel",
         {},
         {"u.lmr (with ADC)"},
         {},
         {"u.dng"},
         {},
         {},
         {},
         {}},
    };
    for (const Case& c : cases) {
        check(c);
        clearFolders();
    }
}

TEST_F(MultiFileTest, CachePoliciesDecideWhatStaysAfterTheOpenAndTheSession) {
    // Two raw files Camera Raw does not read go through the DNG Converter
    // (the DNG policy); two DNGs go through the Zentavo Converter writing
    // TIFF (the TIFF policy). Nothing stays in the cache folder after the
    // session, whatever the policy.
    struct PolicyCase {
        const char* what;
        bool tiff;
        int policy, beside;
        bool cacheAfterOpen; // the converted files are in the cache folder then
        bool besideAfterOpen, besideAfterSession; // ... or beside the raw files
    };
    const PolicyCase policies[] = {
        {"DNG: delete after opening, cache folder", false, 0, 0, false, false, false},
        {"DNG: delete on exit, cache folder", false, 1, 0, true, false, false},
        {"DNG: delete after opening, beside the raw file", false, 0, 1, false, false, false},
        {"DNG: delete on exit, beside the raw file", false, 1, 1, false, true, false},
        {"DNG: keep converted files", false, 2, 0, false, true, true},
        {"TIFF: delete after opening, cache folder", true, 0, 0, false, false, false},
        {"TIFF: delete on exit, cache folder", true, 1, 0, true, false, false},
        {"TIFF: delete after opening, beside the raw file", true, 0, 1, false, false, false},
        {"TIFF: delete on exit, beside the raw file", true, 1, 1, false, true, false},
        {"TIFF: keep converted files", true, 2, 0, false, true, true},
    };
    for (const PolicyCase& p : policies) {
        Case c{p.what};
        const Names converted = p.tiff ? Names{"s1.tiff", "s2.tiff"} : Names{"u1.dng", "u2.dng"};
        if (p.tiff) {
            c.files = {{Kind::SmallDng, "s1.dng"}, {Kind::SmallDng, "s2.dng"}};
            c.settings = {
                .converter = 2, .tiffPolicy = p.policy, .tiffBeside = p.beside, .tiffOutput = 1};
            c.converted = {"s1.dng (with ZVC)", "s2.dng (with ZVC)"};
            c.savedByCameraRaw = {"s1.dng", "s2.dng"};
        } else {
            c.files = {{Kind::Unlisted, "u1.lmr"}, {Kind::Unlisted, "u2.lmr"}};
            c.settings = {.dngPolicy = p.policy, .dngBeside = p.beside};
            c.converted = {"u1.lmr (with ADC)", "u2.lmr (with ADC)"};
            c.savedByCameraRaw = {"u1.lmr", "u2.lmr"};
        }
        c.readByCameraRaw = converted;
        if (p.cacheAfterOpen)
            c.cacheAfterOpen = converted;
        if (p.besideAfterOpen)
            c.besideAfterOpen = converted;
        if (p.besideAfterSession)
            c.besideAfterSession = converted;
        c.sharedSidecars = p.policy == 2 || p.beside == 1;
        check(c);
        clearFolders();
    }
}

TEST_F(MultiFileTest, OneFileAloneKeptBesideItsRawFileKeepsCameraRawsSettings) {
    Case c{"one file, kept beside the raw file"};
    c.files = {{Kind::Unlisted, "u.lmr"}};
    c.settings = {.dngPolicy = 2};
    c.readByCameraRaw = {"u.dng"};
    c.converted = {"u.lmr (with ADC)"};
    c.besideAfterOpen = c.besideAfterSession = {"u.dng"};
    c.savedByCameraRaw = {"u.lmr"};
    c.sharedSidecars = true;
    check(c);
}

TEST_F(MultiFileTest, KeptConversionsOfAReadOnlyRawFolderGoToTheCacheFolderForTheSession) {
    if (!readOnlyFoldersPossible())
        GTEST_SKIP() << "running as root without " << kSetpriv
                     << " to run the host as another user: every folder is writable to root";
    Case c{"keep converted files, read-only raw folder"};
    c.files = {{Kind::Unlisted, "u1.lmr"}, {Kind::Unlisted, "u2.lmr"}};
    c.settings = {.dngPolicy = 2};
    c.readOnlyRawFolder = true;
    c.readByCameraRaw = {"u1.dng", "u2.dng"};
    c.converted = {"u1.lmr (with ADC)", "u2.lmr (with ADC)"};
    // Camera Raw's settings cannot go beside the raw files: they stay with
    // the conversions for the session and go with them, so that no later
    // file of the same name from elsewhere is opened with them.
    c.cacheAfterOpen = {"u1.dng", "u2.dng", "u1.xmp", "u2.xmp"};
    c.cacheAfterSession = {};
    check(c);
}

TEST_F(MultiFileTest, EachConvertedTiffOfABatchGetsItsOwnLensInItsSidecar) {
    // Camera Raw learns the lens of a TIFF only from the sidecar it reads
    // beside the TIFF, which starts as the raw file's own and goes back there.
    applySettings({.converter = 2, .tiffPolicy = 1, .tiffOutput = 1});
    param[kParamLensCorrection] = 1;
    saveSettings();
    const char* lenses[] = {"Lumetra 35mm F2", "Lumetra 90mm F4 Macro"};
    std::vector<fs::path> raws;
    for (int k = 0; k < 2; ++k) {
        mkraw::DngOptions options;
        options.previewSize = 0;
        options.lens.make = "Lumetra";
        options.lens.model = lenses[k];
        raws.push_back(raws_ / ("s" + std::to_string(k + 1) + ".dng"));
        mkraw::writeDng(raws.back(), mkraw::makeChart(96, 64), options);
    }
    const HostRun run = openAll(raws, nullptr);
    ASSERT_EQ(readByCameraRaw(run), (Names{"s1.tiff", "s2.tiff"})) << run.err;
    for (int k = 0; k < 2; ++k) {
        const std::string text =
            test::readWholeFile(raws_ / ("s" + std::to_string(k + 1) + ".xmp"));
        EXPECT_NE(text.find(lenses[k]), std::string::npos) << text;
        EXPECT_EQ(text.find(lenses[1 - k]), std::string::npos) << text;
    }
}

TEST_F(MultiFileTest, AFailedConversionNeverDeletesTheRawFile) {
    // Camera Raw accepts the file, every route fails on it, and the policy
    // deletes converted files beside the raw file right after the open.
    ZENTAVO_TESTDATA_FILE(source, "raw/bad/stripped_canon_powershot_s40.crw");
    applySettings({.converter = 2, .tiffPolicy = 0, .tiffBeside = 1});
    const fs::path raw = copy(source);
    fs::permissions(raw, fs::perms::owner_read | fs::perms::owner_write);
    const HostRun run = open(raw);
    EXPECT_TRUE(mentions(run, "Converting stripped_canon_powershot_s40.crw (with JPX)")) << run.err;
    EXPECT_TRUE(fs::exists(raw)) << run.err;
    EXPECT_EQ(sorted(filesIn(raws_.path())), sorted({raw.filename().string()}));
}

} // namespace
