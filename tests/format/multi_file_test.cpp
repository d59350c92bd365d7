// The bookkeeping of multi-file opens and of the cache folder that the
// end-to-end tests cannot reach through the host: the bound of the filter
// list, read calls the batch has no entry for, the rules that end a batch,
// the cache folder's endings, what the session may delete and how the
// converter's progress marks move the bar across a batch.
#include "converter/common/progress.h"
#include "format/bulk_files.h"
#include "format/cache.h"
#include "format/multi_file.h"
#include "format/plugin_state.h"
#include "format/progress.h"
#include "format/settings.h"
#include "os/dispatch.h"
#include "os/file_refs.h"
#include "sdk/plugin_sdk.h"
#include "sdk/result_codes.h"
#include "sdk/selectors.h"
#include "shared/messages/Window_Progress.h"
#include "support/test_support.h"

#include <QApplication>
#include <QFrame>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace zentavo;

namespace {

class MultiFileBookkeeping : public ::testing::Test {
  protected:
    // The progress window is a widget.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_format_multi_file";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
    void SetUp() override {
        resetSettings();
        previousHome_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", home_.path().c_str(), 1);
        fs::create_directories(cacheFolder());
        clearBatch();
    }
    void TearDown() override {
        clearBatch();
        setenv("HOME", previousHome_.c_str(), 1);
        resetSettings();
    }
    static void clearBatch() {
        bulkFile.clear();
        bulkFileSupport.clear();
        bulkMode = numBulkFiles = totalBulkFiles = 0;
        usedRawConverterStatic = 0;
    }
    fs::path cacheFolder() const { return home_ / "Documents" / "Zentavo"; }
    static fs::path touch(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path;
    }
    static std::string pathOf(const FSRef& ref) {
        uint8_t path[1024] = {};
        FSRefMakePath(&ref, path, sizeof path);
        return reinterpret_cast<const char*>(path);
    }

    test::TempDir home_, raws_;
    std::string previousHome_;
};

TEST_F(MultiFileBookkeeping, FilterListKeepsTheLatestFilesEachOnce) {
    const auto name = [](size_t k) { return "/raws/" + std::to_string(k) + ".nef"; };
    for (size_t k = 0; k < kMaxFilteredFiles + 2; ++k)
        addBulkFile(name(k).c_str(), int16_t(k % 2 ? kCameraRawCannotRead : 0));
    addBulkFile(name(kMaxFilteredFiles + 1).c_str(), 0); // seen again: nothing changes
    ASSERT_EQ(bulkFile.size(), kMaxFilteredFiles);
    ASSERT_EQ(bulkFileSupport.size(), kMaxFilteredFiles);
    EXPECT_EQ(bulkFile.front(), name(2)) << "the two oldest went first";
    EXPECT_EQ(bulkFile.back(), name(kMaxFilteredFiles + 1));
    // Each answer stays with its file.
    for (size_t k = 0; k < bulkFile.size(); ++k)
        ASSERT_EQ(bulkFileSupport[k].filterResult, (k + 2) % 2 ? kCameraRawCannotRead : 0) << k;
}

TEST_F(MultiFileBookkeeping, ReadCallsAreMatchedByTheirPlaceInTheBatch) {
    const fs::path first = touch(raws_ / "a.nef"), converted = touch(raws_ / "b.dng");
    bulkFile = {first.string(), converted.string()};
    bulkFileSupport = {{0, 0, 0}, {kCameraRawCannotRead, 1, 1}};
    bulkMode = 1;
    totalBulkFiles = 2;
    const struct {
        int converter, notYetRead;
        const char* expectedFile; // null: the record is left as it is
        int usedConverter;
    } cases[] = {
        {0, 2, nullptr, 0},   // Camera Raw reads the first file itself
        {0, 1, "b.dng", 1},   // the second was converted
        {2, 2, "a.nef", 0},   // a route chosen: every entry counts
        {2, 0, nullptr, 0},   // past the lists: nothing was converted for this read
        {2, 3, nullptr, 0},   // before them
        {-1, 1, nullptr, -1}, // conversion switched off
    };
    for (const auto& c : cases) {
        const fs::path other = touch(raws_ / "host.nef");
        FSRef ref{};
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const uint8_t*>(other.c_str()), &ref, nullptr), 0);
        FormatRecord record{};
        record.fileRef = &ref;
        param[kParamConverter] = c.converter;
        numBulkFiles = c.notYetRead;
        repointReadCall(&record);
        const fs::path expected = c.expectedFile ? raws_ / c.expectedFile : other;
        EXPECT_EQ(pathOf(ref), expected.string()) << c.converter << " " << c.notYetRead;
        EXPECT_EQ(usedRawConverterStatic, c.usedConverter) << c.converter << " " << c.notYetRead;
    }
}

TEST_F(MultiFileBookkeeping, AFileNoFilterCallRecordedKeepsItsPlaceUnconverted) {
    const fs::path a = touch(raws_ / "a.nef"), b = touch(raws_ / "b.nef"),
                   c = touch(raws_ / "c.nef");
    addBulkFile(c.c_str(), 0);
    addBulkFile(a.c_str(), kCameraRawCannotRead);
    addBulkFile("/raws/not-in-the-batch.nef", 0);
    FSRef refs[3] = {};
    for (int k = 0; k < 3; ++k) {
        const fs::path& path = k == 0 ? a : k == 1 ? b : c;
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &refs[k], nullptr),
                  0);
    }
    int32_t flags[3] = {1, 1, 0};
    FormatRecord batch{};
    batch.fileRef = refs;
    batch.fileCount = 3;
    batch.openFlags = flags;
    param[kParamConverter] = -1; // nothing is converted
    enterMultiFileMode(&batch);
    convertBatch(&batch);
    ASSERT_EQ(bulkFile, (std::vector<std::string>{a.string(), b.string(), c.string()}));
    ASSERT_EQ(bulkFileSupport.size(), 3u);
    EXPECT_EQ(bulkFileSupport[0].filterResult, kCameraRawCannotRead);
    EXPECT_EQ(bulkFileSupport[1].filterResult, 0);
    keepFilesToOpen(&batch);
    EXPECT_EQ(bulkFile, (std::vector<std::string>{a.string(), b.string()}));
    // The second read call is b's, opened as it is whatever route is chosen.
    param[kParamConverter] = 2;
    countDownBatch(kSelectorReadFinish, 0);
    FSRef ref = refs[1];
    FormatRecord read{};
    read.fileRef = &ref;
    repointReadCall(&read);
    EXPECT_EQ(pathOf(ref), b.string());
    EXPECT_EQ(usedRawConverterStatic, 0);
    EXPECT_EQ(filePath, b.string());
}

TEST_F(MultiFileBookkeeping, OpenFlagsNarrowTheBatchEvenWithoutEntriesForEveryFile) {
    bulkFile = {"/raws/a.dng", "/raws/b.dng"};
    bulkFileSupport = {{0, 0, 0}, {0, 0, 0}};
    bulkMode = 1;
    int32_t flags[] = {0, 1, 1};
    FormatRecord record{};
    record.fileCount = 3;
    record.openFlags = flags;
    keepFilesToOpen(&record);
    EXPECT_EQ(numBulkFiles, 2);
    EXPECT_EQ(totalBulkFiles, 2);
    EXPECT_EQ(bulkFile, std::vector<std::string>{"/raws/b.dng"});
    EXPECT_EQ(bulkFileSupport.size(), 1u);
}

TEST_F(MultiFileBookkeeping, WhatEndsABatch) {
    const struct {
        int16_t selector, result;
        int32_t before, after; // files not read yet
        bool ended;
    } cases[] = {
        {kSelectorReadFinish, 0, 2, 1, false},
        {kSelectorReadFinish, 0, 1, 0, true},
        {kSelectorReadStart, 0, 2, 2, false},
        {kSelectorReadStart, kCameraRawCannotRead, 2, 1, false}, // the host reads the next file
        {kSelectorReadPrepare, kPluginCannotOpen, 2, 1, false},
        {kSelectorReadStart, userCanceledErr, 2, 0, true},
        {kSelectorMultiOpen, 0, 0, 0, true},                 // every file left out
        {kSelectorMultiOpen, kPluginCannotOpen, 3, 0, true}, // the host reads none
        {kSelectorMultiOpen, 0, 3, 3, false},
    };
    for (const auto& c : cases) {
        bulkFile = {"/raws/a.dng"};
        bulkFileSupport = {{}};
        bulkMode = 1;
        numBulkFiles = totalBulkFiles = c.before;
        countDownBatch(c.selector, c.result);
        const std::string what = std::to_string(c.selector) + " " + std::to_string(c.result);
        EXPECT_EQ(bulkMode, c.ended ? 0 : 1) << what;
        EXPECT_EQ(numBulkFiles, c.after) << what;
        EXPECT_EQ(bulkFile.empty(), c.ended) << what;
    }
}

TEST_F(MultiFileBookkeeping, CacheEndingsCountOnlyWhereTheyFirstOccur) {
    const char* kept[] = {"a.dng.dng",      "b.DNG.dng", "c.tiff.TIFF", "d.thumb.jpg.thumb.jpg",
                          "e.dng.tiff.dng", "f.xmp"};
    const char* gone[] = {"g.dng", "h.Dng", "i.tiff", "j.thumb.jpg", "k.dng.tiff"};
    for (const char* name : kept)
        touch(cacheFolder() / name);
    for (const char* name : gone)
        touch(cacheFolder() / name);
    deleteCachedFiles(true, true, true);
    for (const char* name : kept)
        EXPECT_TRUE(fs::exists(cacheFolder() / name)) << name;
    for (const char* name : gone)
        EXPECT_FALSE(fs::exists(cacheFolder() / name)) << name;
}

TEST_F(MultiFileBookkeeping, TheSessionDeletesOnlyWhatItConverted) {
    const fs::path converted = touch(raws_ / "a.dng");
    const fs::path raw = touch(raws_ / "b.nef");
    const fs::path stuck = raws_ / "c.dng"; // a folder that is not empty cannot be deleted
    touch(stuck / "inside");
    noteConvertedFile(converted.c_str());
    noteConvertedFile(stuck.c_str());
    queueDeletionOnExit(converted.c_str());
    queueDeletionOnExit(converted.c_str());
    queueDeletionOnExit(raw.c_str());
    queueDeletionOnExit(stuck.c_str());
    EXPECT_EQ(DeleteFileOnExit, (std::vector<std::string>{converted.string(), stuck.string()}));
    cleanUpEndOfSession();
    EXPECT_FALSE(fs::exists(converted));
    EXPECT_TRUE(fs::exists(raw));
    EXPECT_TRUE(fs::exists(stuck / "inside"));
    EXPECT_TRUE(DeleteFileOnExit.empty());
}

TEST_F(MultiFileBookkeeping, ConverterMarksMoveTheBarAcrossTheWholeBatch) {
    installConverterProgress();
    doProgress("%s", "a.nef", nullptr);
    ASSERT_NE(pProgressCtrl, nullptr);
    QWidget* window = pProgressCtrl->window();
    window->resize(320, window->height()); // the line is 300 pixels at 100 %
    const struct {
        int32_t files, current;
        int percent, step, bar;
    } cases[] = {
        {0, 0, 62, 1, 62},   // a single file
        {4, 0, 100, 1, 25},  // the first of four files converted
        {4, 1, 50, 1, 37},   // halfway through the second
        {3, 1, 75, 1, 58},   // three quarters through the second of three
        {4, 3, 100, 1, 100}, // the last file done
        {4, 2, 88, 0, 88},   // a mark that is not a step is not scaled
    };
    for (const auto& c : cases) {
        numBulkFiles = c.files;
        currentBulkFile = c.current;
        converter::setProgressBar(c.percent, c.step);
        os::runMainRunLoop(1.0);
        EXPECT_EQ(pProgressCtrl->progLine()->width(), c.bar * 3)
            << c.files << " files, file " << c.current << " at " << c.percent;
    }
    closeProgressWindow();
    converter::setProgressHook(nullptr);
}

} // namespace
