// The user's files through whole sessions of the host, as a careful but
// unlucky user meets them: batches, same-named files from two cards, a killed
// host, two hosts at once, a full disk, paths at the limit, a home folder in
// another script. After every case the raw files and the user's exports are
// as they were, the user's own settings are kept, every document shows its
// own picture, and the cache holds only what the policy says.
#include "format/settings.h"
#include "mkraw/mkraw.h"
#include "open_fixture.h"
#include "support/tiff_image.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zentavo;
using zentavo::test::HostRun;

namespace {

// The user's own sidecar: a label, a rating and an exposure, all of which
// Camera Raw reads and must keep.
constexpr const char kUserSidecar[] =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
    "    xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n"
    "    xmp:Label=\"Red\" xmp:Rating=\"4\" crs:Exposure2012=\"+1.50\"/>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n";
constexpr const char* kUserValues[] = {"xmp:Label=\"Red\"", "xmp:Rating=\"4\"",
                                       "crs:Exposure2012=\"+1.50\""};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every file below `folder` with its contents, sidecars aside: Camera Raw
// merges its settings into those, and the tests check them by their values.
std::map<fs::path, std::string> contentsBelow(const fs::path& folder) {
    std::map<fs::path, std::string> contents;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().extension() != ".xmp")
            contents[entry.path()] = test::readWholeFile(entry.path());
    return contents;
}

// The mean of a document's samples.
double meanOf(const fs::path& document) {
    const test::TiffImage image = test::readTiffImage(document);
    double sum = 0;
    for (uint16_t sample : image.pixels)
        sum += sample;
    return image.pixels.empty() ? 0 : sum / double(image.pixels.size());
}

// The name and size ("WxH") of each document the host printed, in order.
std::vector<std::pair<std::string, std::string>> documentSizes(const HostRun& run) {
    std::vector<std::pair<std::string, std::string>> sizes;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("document name=\"", 0) != 0)
            continue;
        const size_t nameEnd = line.find('"', 15);
        const size_t size = line.find("size=") + 5;
        sizes.emplace_back(line.substr(15, nameEnd - 15),
                           line.substr(size, line.find(' ', size) - size));
    }
    return sizes;
}

class UserFilesTest : public test::OpenRawTest {
  protected:
    // A raw file of a camera Camera Raw does not list, with a lens of its own.
    static fs::path makeRaw(const fs::path& path, int width, int height,
                            const std::string& lens = "Lumetra 18-55mm F3.5-5.6") {
        fs::create_directories(path.parent_path());
        mkraw::DngOptions options;
        options.make = "Lumetra";
        options.model = "LX-1";
        options.previewSize = 160;
        options.lens.make = "Lumetra";
        options.lens.model = lens;
        mkraw::writeTiffRaw(path, mkraw::makeChart(width, height), options);
        return path;
    }

    static void giveUserSidecar(const fs::path& raw) {
        std::ofstream(fs::path(raw).replace_extension(".xmp")) << kUserSidecar;
    }

    void useSettings(int converter, int dngPolicy, int outputTiff = 0) {
        resetSettings();
        param[kParamConverter] = converter;
        setting[kSettingDngCachePolicy] = dngPolicy;
        setting[kSettingTiffCachePolicy] = dngPolicy;
        setting[kSettingOutputFormat] = outputTiff;
        saveSettings();
    }

    HostRun openAll(const std::vector<fs::path>& files, const fs::path& home) {
        std::vector<std::string> arguments = {"--root", rootFolder().string(), "--out",
                                              out_.path().string(), "--play", "open"};
        for (const fs::path& file : files)
            arguments.push_back(file.string());
        return test::runHost(arguments, home, launcher_);
    }
    HostRun openAll(const std::vector<fs::path>& files) { return openAll(files, home_.path()); }

    fs::path documentOf(const std::string& name) const {
        return out_ / (fs::path(name).stem().string() + ".tif");
    }

    // The user's files stay as they were, whatever happened in between.
    void expectUnchanged(const std::map<fs::path, std::string>& before) {
        for (const auto& [path, contents] : before) {
            ASSERT_TRUE(fs::exists(path)) << path << " is gone";
            EXPECT_TRUE(test::readWholeFile(path) == contents) << path << " changed";
        }
    }
};

// Two files opened at once with the Zentavo Converter's DNG: each keeps its
// own sidecar, merged with what Camera Raw saved exactly as a single open
// merges it, and its document is rendered with the user's settings.
TEST_F(UserFilesTest, ABatchMergesEveryUsersSidecarAndRendersWithIt) {
    for (const int policy : {0, 1}) {
        SCOPED_TRACE(policy == 0 ? "Delete after opening" : "Delete on exit");
        const fs::path raws = raws_ / std::to_string(policy);
        const fs::path first = makeRaw(raws / "IMG_1.lmr", 96, 64);
        const fs::path second = makeRaw(raws / "IMG_2.lmr", 96, 64);
        const fs::path twin = makeRaw(raws / "IMG_3.lmr", 96, 64); // no sidecar
        giveUserSidecar(first);
        giveUserSidecar(second);
        const auto raws_before = std::map<fs::path, std::string>{
            {first, test::readWholeFile(first)}, {second, test::readWholeFile(second)}};
        useSettings(2, policy);
        const HostRun run = openAll({first, second, twin});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        expectUnchanged(raws_before);
        for (const fs::path& raw : {first, second}) {
            const std::string sidecar = test::readWholeFile(fs::path(raw).replace_extension(".xmp"));
            for (const char* value : kUserValues)
                EXPECT_TRUE(contains(sidecar, value)) << raw << " lost " << value << ":\n" << sidecar;
            EXPECT_TRUE(contains(sidecar, "crs:HasSettings=\"True\"")) << sidecar;
            EXPECT_TRUE(contains(sidecar, "photoshop:SidecarForExtension=\"lmr\"")) << sidecar;
            EXPECT_GT(meanOf(documentOf(raw.filename())), meanOf(documentOf(twin.filename())) * 1.3)
                << raw << " was not rendered with the user's exposure";
        }
        EXPECT_TRUE(cacheFiles().empty());
        fs::remove_all(out_.path() / "");
        fs::create_directories(out_.path());
    }
}

// cardA/IMG_0001.lmr and cardB/IMG_0001.lmr are two photos: opened together,
// each document is its own picture and each sidecar names its own lens.
TEST_F(UserFilesTest, SameNamedRawFilesOfTwoCardsStayDifferent) {
    const fs::path a = makeRaw(raws_ / "cardA" / "IMG_0001.lmr", 96, 64, "Lumetra 35mm F2");
    const fs::path b = makeRaw(raws_ / "cardB" / "IMG_0001.lmr", 128, 80, "Lumetra 90mm F4");
    for (const int policy : {0, 1}) {
        SCOPED_TRACE(policy);
        useSettings(2, policy);
        param[kParamLensCorrection] = 1;
        saveSettings();
        const auto before = std::map<fs::path, std::string>{{a, test::readWholeFile(a)},
                                                            {b, test::readWholeFile(b)}};
        const HostRun run = openAll({a, b});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        expectUnchanged(before);
        std::vector<std::string> sizes;
        for (const auto& [name, size] : documentSizes(run))
            sizes.push_back(size);
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(sizes, (std::vector<std::string>{"128x80", "96x64"})) << run.out;
        const std::string sidecarA = test::readWholeFile(raws_ / "cardA" / "IMG_0001.xmp");
        const std::string sidecarB = test::readWholeFile(raws_ / "cardB" / "IMG_0001.xmp");
        EXPECT_TRUE(contains(sidecarA, "35mm") && !contains(sidecarA, "90mm")) << sidecarA;
        EXPECT_TRUE(contains(sidecarB, "90mm") && !contains(sidecarB, "35mm")) << sidecarB;
        EXPECT_TRUE(cacheFiles().empty());
    }
}

// The settings of a photo in a read-only folder cannot go back beside it and
// stay with its conversion in the cache for the session; the next file of
// the same name, from anywhere, never opens with them.
TEST_F(UserFilesTest, NoSidecarLeftInTheCacheReachesAnotherPhoto) {
    if (!readOnlyFoldersPossible())
        GTEST_SKIP() << "running as root without " << kSetpriv
                     << " to run the host as another user: every folder is writable to root";
    const fs::path a = makeRaw(raws_ / "IMG_0002.lmr", 96, 64);
    const fs::path b = makeRaw(home_ / "cardB" / "IMG_0002.lmr", 96, 64);
    giveUserSidecar(a);
    useSettings(2, 1);
    const auto before = contentsBelow(raws_.path());
    makeRawFolderReadOnly();
    if (HasFatalFailure())
        return;
    HostRun run = openAll({a});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const double brightened = meanOf(documentOf("IMG_0002.dng"));
    EXPECT_TRUE(cacheFiles().empty());
    run = openAll({b});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_LT(meanOf(documentOf("IMG_0002.dng")) * 1.3, brightened)
        << "the other folder's photo opened with the first one's exposure";
    EXPECT_TRUE(cacheFiles().empty());
    expectUnchanged(before);
}

// A host killed while it converts leaves nothing that a later session opens
// in place of a raw file, and the later sessions sweep what it left.
TEST_F(UserFilesTest, AHostKilledDuringAConversionLeavesNothingThatIsUsed) {
    const fs::path big = makeRaw(raws_ / "cardA" / "IMG_0003.lmr", 3000, 2000);
    const fs::path small = makeRaw(raws_ / "cardB" / "IMG_0003.lmr", 96, 64);
    const struct {
        const char* what;
        int outputTiff, tiffPolicy;
    } cases[] = {
        {"DNG in the cache", 0, 1},
        {"TIFF in the cache", 1, 1},
        {"TIFF kept beside the raw file", 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        useSettings(2, 1, c.outputTiff);
        setting[kSettingTiffCachePolicy] = c.tiffPolicy;
        saveSettings();
        const auto before = contentsBelow(raws_.path());
        const fs::path log = out_ / "killed.log";
        const pid_t host = test::startHost({"--root", rootFolder().string(), "--out",
                                            out_.path().string(), "--play", "open", big.string()},
                                           home_.path(), log);
        ASSERT_GT(host, 0);
        // Killed once the conversion runs: its progress says so.
        for (int wait = 0; wait < 20000 && !contains(test::readWholeFile(log), "(with ZVC)");
             ++wait)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ::kill(host, SIGKILL);
        int status = 0;
        ::waitpid(host, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the host ended before it was killed";
        expectUnchanged(before);
        EXPECT_FALSE(fs::exists(raws_ / "cardA" / "IMG_0003.tiff")) << "a partial conversion";

        // The other card's photo of the same name, with reuse on.
        HostRun run = openAll({small});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        ASSERT_EQ(documentSizes(run).size(), 1u) << run.out << run.err;
        EXPECT_EQ(documentSizes(run)[0].second, "96x64") << run.out;
        EXPECT_TRUE(cacheFiles().empty()) << "the killed session's files are swept";
        run = openAll({big});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        ASSERT_EQ(documentSizes(run).size(), 1u) << run.out << run.err;
        EXPECT_EQ(documentSizes(run)[0].second, "3000x2000") << run.out;
        EXPECT_TRUE(cacheFiles().empty());
        for (const std::string& name : test::filesIn(raws_ / "cardA"))
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << "a draft left beside the raw file: " << name;
        expectUnchanged(before);
        fs::remove(raws_ / "cardA" / "IMG_0003.tiff");
    }
}

// Photoshop and Elements share the cache folder: two sessions at once, each
// opening same-named raw files, never delete or read the other's files
// half-way, and leave the cache empty.
TEST_F(UserFilesTest, TwoHostsAtOnceKeepTheirConversionsApart) {
    std::vector<fs::path> photoshopFiles, elementsFiles;
    for (int k = 0; k < 3; ++k) {
        const std::string name = "IMG_1" + std::to_string(k) + ".lmr";
        photoshopFiles.push_back(makeRaw(raws_ / "cardA" / name, 1200, 800));
        elementsFiles.push_back(makeRaw(raws_ / "cardB" / name, 800, 600));
    }
    useSettings(2, 0);
    saveSettings("Photoshop20");
    saveSettings("Elements11");
    const auto before = contentsBelow(raws_.path());
    auto host = [&](const char* kind, const char* version, const std::vector<fs::path>& files,
                    const fs::path& out) {
        std::vector<std::string> arguments = {"--host",  kind,       "--version", version,
                                              "--root",  rootFolder().string(), "--out",
                                              out.string(), "--play", "open"};
        for (const fs::path& file : files)
            arguments.push_back(file.string());
        return test::runHost(arguments, home_.path());
    };
    test::TempDir elementsOut;
    for (int round = 0; round < 3; ++round) {
        auto photoshop = std::async(std::launch::async, host, "photoshop", "20", photoshopFiles,
                                    out_.path());
        auto elements = std::async(std::launch::async, host, "elements", "11", elementsFiles,
                                   elementsOut.path());
        const HostRun first = photoshop.get(), second = elements.get();
        ASSERT_EQ(first.exitStatus, 0) << first.err;
        ASSERT_EQ(second.exitStatus, 0) << second.err;
        for (const auto& [name, size] : documentSizes(first))
            EXPECT_EQ(size, "1200x800") << name;
        for (const auto& [name, size] : documentSizes(second))
            EXPECT_EQ(size, "800x600") << name;
        EXPECT_EQ(documentSizes(first).size() + documentSizes(second).size(), 6u)
            << first.out << second.out << first.err << second.err;
        EXPECT_TRUE(cacheFiles().empty());
    }
    // Both open the same raw files at once: neither reads the other's
    // conversion half-written, nor loses it to the other's sweep.
    for (int round = 0; round < 2; ++round) {
        auto photoshop = std::async(std::launch::async, host, "photoshop", "20", photoshopFiles,
                                    out_.path());
        auto elements = std::async(std::launch::async, host, "elements", "11", photoshopFiles,
                                   elementsOut.path());
        const HostRun first = photoshop.get(), second = elements.get();
        ASSERT_EQ(first.exitStatus, 0) << first.err;
        ASSERT_EQ(second.exitStatus, 0) << second.err;
        for (const HostRun* run : {&first, &second}) {
            EXPECT_EQ(documentSizes(*run).size(), 3u) << run->out << run->err;
            for (const auto& [name, size] : documentSizes(*run))
                EXPECT_EQ(size, "1200x800") << name;
        }
        EXPECT_TRUE(cacheFiles().empty());
    }
    expectUnchanged(before);
}

// A raw file no converter reads opens as its own embedded preview, never as
// another file's, and the user is told which file and why.
TEST_F(UserFilesTest, AFallBackToThePreviewIsItsOwnAndIsExplained) {
    ZENTAVO_TESTDATA_FILE(source, "raw/bad/truncated_pentax_k3ii_lens_gps.pef");
    const fs::path broken = copy(source); // Camera Raw lists the camera; nothing decodes it
    const fs::path good = makeRaw(raws_ / "IMG_0004.lmr", 96, 64);
    useSettings(2, 0);
    for (const auto& files : {std::vector<fs::path>{broken}, std::vector<fs::path>{broken, good}}) {
        SCOPED_TRACE(files.size());
        const HostRun run = openAll(files);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        ASSERT_EQ(documentSizes(run).size(), files.size()) << run.out << run.err;
        EXPECT_EQ(documentSizes(run)[0].second, "160x120") << "not its own preview: " << run.out;
        EXPECT_TRUE(contains(run.err, broken.string() + " could not be converted: the converter "
                                                        "cannot read its picture"))
            << run.err;
        EXPECT_TRUE(contains(run.err, "embedded preview")) << run.err;
        EXPECT_TRUE(cacheFiles().empty());
    }
}

// Without an action playing, the fall-back is an information message.
TEST_F(UserFilesTest, AFallBackToThePreviewIsAMessageToThePerson) {
    ZENTAVO_TESTDATA_FILE(source, "raw/bad/truncated_pentax_k3ii_lens_gps.pef");
    const fs::path broken = copy(source);
    useSettings(2, 0);
    param[kParamHideMainDialog] = 1;
    saveSettings();
    const HostRun run = test::runHost({"--root", rootFolder().string(), "--out",
                                       out_.path().string(), "open", broken.string()},
                                      home_.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "alert shown: Zentavo | " + broken.string() +
                                      " could not be converted"))
        << run.err;
}

// A cache folder the user cannot write to: the user learns it.
TEST_F(UserFilesTest, AReadOnlyCacheFolderIsTold) {
    if (!readOnlyFoldersPossible())
        GTEST_SKIP() << "running as root without " << kSetpriv
                     << " to run the host as another user: every folder is writable to root";
    const fs::path raw = makeRaw(raws_ / "IMG_0008.lmr", 96, 64);
    useSettings(2, 0);
    fs::create_directories(cacheFolder());
    makeRawFolderReadOnly(); // the host runs as a user of its own, who owns the folders
    if (HasFatalFailure())
        return;
    fs::permissions(raws_.path(), fs::perms::owner_all);
    fs::permissions(cacheFolder(), fs::perms::owner_read | fs::perms::owner_exec);
    const HostRun run = openAll({raw});
    fs::permissions(cacheFolder(), fs::perms::owner_all);
    EXPECT_TRUE(contains(run.err, "the folder " + cacheFolder().string() +
                                      "/ cannot be written to"))
        << run.err;
    EXPECT_EQ(test::filesIn(raws_.path()), (std::set<std::string>{"IMG_0008.lmr"}));
}

// A disk too full for the conversion: the user learns it, gets the preview
// that still fits, and nothing half-written is left or used.
TEST_F(UserFilesTest, AFullDiskIsToldAndLeavesNothingHalfWritten) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    const fs::path documents = home_ / "Documents";
    if (::mount("tmpfs", documents.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    struct Unmount {
        fs::path folder;
        ~Unmount() { ::umount(folder.c_str()); }
    } unmount{documents};
    // Neither the 4 MB linear DNG nor the DNG Converter's 1.4 MB one fit.
    const fs::path raw = makeRaw(raws_ / "IMG_0005.lmr", 1000, 700);
    useSettings(2, 0);
    const auto before = contentsBelow(raws_.path());
    const HostRun run = openAll({raw});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "not enough free space on the disk of " + documents.string()))
        << run.err;
    ASSERT_EQ(documentSizes(run).size(), 1u) << run.out << run.err;
    EXPECT_EQ(documentSizes(run)[0].second, "160x112") << "the preview: " << run.out;
    EXPECT_EQ(cacheFiles(), std::vector<std::string>{});
    expectUnchanged(before);
}

// Paths are never cut: a raw path of 259 bytes whose TIFF name would not fit
// never opens or deletes the user's own "<name>.tif" beside it, and a path
// of 260 bytes or more is refused with a message naming the file.
TEST_F(UserFilesTest, PathsAtTheLimitAreNeverCut) {
    const fs::path base = raws_.path();
    const size_t fixed = base.string().size() + 1 + std::string("/IMG.lmr").size();
    ASSERT_LT(fixed, 250u);
    const fs::path folder = base / std::string(259 - fixed, 'f');
    const fs::path raw = makeRaw(folder / "IMG.lmr", 96, 64);
    ASSERT_EQ(raw.string().size(), 259u);
    test::writeSmallTiff(folder / "IMG.tif", "Photo Editor 5.1");
    useSettings(2, 2, 1); // TIFF output, kept beside the raw file
    setting[kSettingTiffSaveBesideRaw] = 1;
    saveSettings();
    const auto before = contentsBelow(folder);
    HostRun run = openAll({raw});
    EXPECT_TRUE(contains(run.err, "its path is too long")) << run.err;
    EXPECT_TRUE(documentSizes(run).empty()) << run.out;
    expectUnchanged(before);
    EXPECT_EQ(test::filesIn(folder), (std::set<std::string>{"IMG.lmr", "IMG.tif"}));

    const fs::path longer = makeRaw(folder / "IMG_0006.lmr", 96, 64);
    run = openAll({longer});
    EXPECT_TRUE(contains(run.err, "Zentavo: Analyzing IMG_0006.lmr")) << run.err;
    EXPECT_TRUE(contains(run.err, longer.string() + " could not be converted: its path is too long"))
        << run.err;
}

// A home folder named in another script keeps its settings: they are read
// at the start of a session and saved at its end.
TEST_F(UserFilesTest, AHomeFolderInAnotherScriptKeepsItsSettings) {
    const fs::path home = home_ / "Jürgen Ødegård 写真";
    const fs::path prefs = home / "Library/Preferences/CobaltHarbour/Zentavo";
    fs::create_directories(home / "Documents");
    fs::create_directories(prefs);
    useSettings(2, 0);
    fs::copy_file(home_ / "Library/Preferences/CobaltHarbour/Zentavo/ZentavoPhotoshop20.ini",
                  prefs / "ZentavoPhotoshop20.ini");
    const fs::path raw = makeRaw(raws_ / "IMG_0007.lmr", 96, 64);
    const auto written = fs::last_write_time(prefs / "ZentavoPhotoshop20.ini");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const HostRun run = openAll({raw}, home);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "(with ZVC)")) << "the settings were not read: " << run.err;
    EXPECT_GT(fs::last_write_time(prefs / "ZentavoPhotoshop20.ini"), written)
        << "the settings were not saved";
}

// What is no raw file gets no sidecar of ours beside it, and the preview of
// a camera that stores it as a bitmap goes with the other previews.
TEST_F(UserFilesTest, NoSidecarForWhatIsNoRawFileAndNoPreviewLeftBehind) {
    ZENTAVO_TESTDATA_FILE(jpeg, "raw/bad/jpeg_named_nikon_d70s.nef");
    ZENTAVO_TESTDATA_FILE(bitmap, "raw/bad/truncated_nikon_d1.nef");
    useSettings(3, 0);
    param[kParamLensCorrection] = 1;
    saveSettings();
    for (const fs::path& source : {jpeg, bitmap}) {
        const fs::path file = copy(source);
        openAll({file});
        // Camera Raw keeps its own settings beside a file it opens itself.
        const std::string sidecar = test::readWholeFile(fs::path(file).replace_extension(".xmp"));
        if (source == jpeg) {
            EXPECT_FALSE(contains(sidecar, "tiff:Make")) << sidecar;
        }
        EXPECT_EQ(cacheFiles(), std::vector<std::string>{}) << file;
    }
}

} // namespace
