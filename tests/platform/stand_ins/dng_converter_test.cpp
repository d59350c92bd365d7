// The DNG Converter stand-in run as the format plug-in runs it: a process
// with the converter's command line, output into the -d folder.
#include "mkraw/mkraw.h"
#include "os/property_list.h"
#include "standin_root.h"
#include "support/test_support.h"

#include <fstream>
#include <gtest/gtest.h>
#include <libraw/libraw.h>
#include <memory>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zentavo::test;

namespace {

// Each test builds its own system root, copies raw files into a work folder, runs the converter
// found in that root and inspects what lands in the output folder. The DNGs are read back with
// LibRaw, and with exiftool for embedded data, so the checks do not depend on the converter's own
// code. Work and output folders are kept apart, because the converter refuses to write a DNG over
// its source and because an empty output folder then proves that a failed run left nothing behind.
class DngConverter : public ::testing::Test {
  protected:
    void SetUp() override { makeSystemRoot(root_.path()); }

    // Takes the list by value so that the program's path can be put in front without changing the
    // caller's list, which some tests use for several runs.
    ProgramRun convert(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), dngConverterExecutable(root_.path()).string());
        return runProgram(arguments);
    }

    // Tests work on copies, so a converter that damaged its input could not harm the shared test
    // data.
    fs::path copyOf(const std::string& relative) {
        return copyInto(testdataRoot() / relative, work_.path());
    }

    TempDir root_, work_, out_;
};

// Opening has to come before unpacking, as unpack reads what open_file found. The checks are
// EXPECT because gtest's ASSERT returns without a value, which a function with a result cannot do.
// After a failure the caller therefore still gets an object, but without usable pixels.
std::unique_ptr<LibRaw> openUnpacked(const fs::path& path) {
    auto raw = std::make_unique<LibRaw>();
    EXPECT_EQ(raw->open_file(path.c_str()), LIBRAW_SUCCESS) << path;
    EXPECT_EQ(raw->unpack(), LIBRAW_SUCCESS) << path;
    return raw;
}

// The raw values of the visible area, rows top to bottom.
std::vector<uint16_t> visibleMosaic(LibRaw& raw) {
    const auto& s = raw.imgdata.sizes;
    std::vector<uint16_t> samples;
    // LibRaw gives raw_pitch in bytes, and a sample takes two. The masked border is skipped
    // through the margins: with a pitch of 100 samples, a top margin of 2 and a left margin of 4,
    // the first visible pixel is at index 204. The raw file has to be a mosaic, since raw_image is
    // null for images with full colour pixels.
    const size_t pitch = s.raw_pitch / 2;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            samples.push_back(raw.imgdata.rawdata
                                  .raw_image[size_t(y + s.top_margin) * pitch + x + s.left_margin]);
    return samples;
}

std::string dngVersionOf(const fs::path& root) {
    const auto info =
        zentavo::os::readPropertyList((dngConverterApp(root) / "Contents/Info.plist").string());
    // A missing property list and a missing key both give an empty string, so the comparison in
    // the test fails instead of at() throwing.
    return info && info->count("CFBundleVersion") ? info->at("CFBundleVersion") : "";
}

} // namespace

TEST_F(DngConverter, MosaicDngsKeepTheRawPixelsOfTheVisibleArea) {
    for (const std::string name :
         {"canon_eos_d30.crw", "synthetic_emubayer_rggb_1024.dng",
          "synthetic_oiio_bayer_bggr_256x172.dng", "synthetic_oiio_valid_32x32.dng"}) {
        SCOPED_TRACE(name);
        ZENTAVO_TESTDATA_FILE(source, "raw/" + name);
        const fs::path raw = copyOf("raw/" + name);
        // The folder is given with a trailing slash here and without one in the other tests; both
        // forms must work.
        const ProgramRun run = convert({"-p1", "-cr2.4", "-d", out_.path().string() + "/", raw});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const fs::path dng = out_ / (raw.stem().string() + ".dng");
        ASSERT_TRUE(fs::exists(dng));
        auto original = openUnpacked(raw), converted = openUnpacked(dng);
        // LibRaw sets this for DNG files only, so it shows that the output is read as a DNG.
        EXPECT_NE(converted->imgdata.idata.dng_version, 0u);
        EXPECT_EQ(converted->imgdata.sizes.width, original->imgdata.sizes.width);
        EXPECT_EQ(converted->imgdata.sizes.height, original->imgdata.sizes.height);
        // The filter pattern has to match as well: the same samples under a shifted pattern would
        // give wrong colours.
        EXPECT_EQ(converted->imgdata.idata.filters, original->imgdata.idata.filters);
        EXPECT_STREQ(converted->imgdata.idata.model, original->imgdata.idata.model);
        // Only visible areas are compared, since the two files may have different borders.
        // EXPECT_TRUE keeps a mismatch from printing a whole list of samples.
        EXPECT_TRUE(visibleMosaic(*converted) == visibleMosaic(*original));
    }
}

TEST_F(DngConverter, EveryDecodableSampleConverts) {
    ZENTAVO_TESTDATA_FILE(folder, "raw");
    std::vector<std::string> arguments{"-d", out_.path().string()};
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Subfolders are passed over, among them raw/bad, whose files are expected to fail. The
        // two named files describe the samples and are not images.
        if (entry.is_regular_file() && name != "README.md" && name != "SOURCES.tsv") {
            arguments.push_back(copyOf("raw/" + name).string());
            names.push_back(entry.path().stem().string());
        }
    }
    // All the samples go through one run, so a single failure would already show in the exit
    // status; the loop below then tells which file it was.
    const ProgramRun run = convert(arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    for (const std::string& name : names) {
        const fs::path dng = out_ / (name + ".dng");
        ASSERT_TRUE(fs::exists(dng)) << name;
        LibRaw reader;
        EXPECT_EQ(reader.open_file(dng.c_str()), LIBRAW_SUCCESS) << name;
        EXPECT_EQ(reader.unpack(), LIBRAW_SUCCESS) << name;
    }
}

TEST_F(DngConverter, LinearOutputIsDemosaicedCameraSpaceWithTheNeutralOfTheShot) {
    zentavo::mkraw::DngOptions options;
    // The neutral is the camera's answer to grey, and LibRaw's multipliers are its reciprocals.
    // Relative to green, red must be 1 / 0.5 = 2 and blue 1 / 0.7, about 1.43.
    options.neutral = {0.5, 1.0, 0.7};
    options.previewSize = 0;
    const fs::path raw = work_ / "chart.dng";
    zentavo::mkraw::writeDng(raw, zentavo::mkraw::makeChart(96, 64), options);
    const ProgramRun run = convert({"-p0", "-c", "-l", "-d", out_.path().string(), raw});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    auto original = openUnpacked(raw);
    auto linear = openUnpacked(out_ / "chart.dng");
    // Zero means no colour filter pattern, so each pixel carries its three colours.
    EXPECT_EQ(linear->imgdata.idata.filters, 0u);
    EXPECT_EQ(linear->imgdata.idata.colors, 3);
    EXPECT_EQ(linear->imgdata.sizes.width, 96);
    EXPECT_EQ(linear->imgdata.sizes.height, 64);
    const float* read = linear->imgdata.color.cam_mul;
    // Ratios are compared because only the relation between the multipliers matters, not their
    // common scale.
    EXPECT_NEAR(read[0] / read[1], 2.0, 1e-3);
    EXPECT_NEAR(read[2] / read[1], 1 / 0.7, 1e-3);
    // Linear output stays in camera space, so the colour matrix has to be carried over. The
    // tolerance allows for rounding when it is stored in the file.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(linear->imgdata.color.cam_xyz[c][i], original->imgdata.color.cam_xyz[c][i],
                        1e-4);
}

TEST_F(DngConverter, PreviewSizeFollowsTheOption) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_d30.crw");
    const fs::path raw = copyOf("raw/canon_eos_d30.crw");
    struct Case {
        std::string option;
        int longEdge; // 0: no preview
    } cases[] = {{"-p0", 0}, {"-p1", 1024}, {"-p2", 2176}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // A fresh folder for each option, so that a DNG from the previous pass cannot be mistaken
        // for this one's.
        const TempDir out;
        ASSERT_EQ(convert({c.option, "-d", out.path().string(), raw}).exitStatus, 0);
        LibRaw reader;
        ASSERT_EQ(reader.open_file((out / "canon_eos_d30.dng").c_str()), LIBRAW_SUCCESS);
        const auto& thumb = reader.imgdata.thumbnail;
        if (c.longEdge == 0) {
            // Without a preview there is nothing to unpack, so success would mean that one was
            // written after all.
            EXPECT_NE(reader.unpack_thumb(), LIBRAW_SUCCESS);
        } else {
            ASSERT_EQ(reader.unpack_thumb(), LIBRAW_SUCCESS);
            EXPECT_EQ(std::max(thumb.twidth, thumb.theight), c.longEdge);
        }
    }
}

TEST_F(DngConverter, EmbedsTheOriginalRawFileWhenAsked) {
    ZENTAVO_TESTDATA_FILE(source, "raw/synthetic_oiio_bayer_bggr_256x172.dng");
    const fs::path raw = copyOf("raw/synthetic_oiio_bayer_bggr_256x172.dng");
    const fs::path input = work_ / "chart.dng";
    // The new name differs from that of the test file, so the check below proves that the name
    // recorded is that of the input as it was passed.
    fs::rename(raw, input);
    ASSERT_EQ(convert({"-e", "-d", out_.path().string(), input}).exitStatus, 0);
    const fs::path dng = out_ / "chart.dng";
    const ProgramRun data = runProgram({"/usr/bin/exiftool", "-b", "-OriginalRawFileData", dng});
    const ProgramRun name = runProgram({"/usr/bin/exiftool", "-s3", "-OriginalRawFileName", dng});
    // The embedded data must be the input byte for byte. On a mismatch only its size is printed,
    // not the binary content.
    EXPECT_TRUE(data.out == readWholeFile(input)) << data.out.size() << " bytes";
    // With -s3 exiftool prints the bare value and a line break.
    EXPECT_EQ(name.out, "chart.dng\n");
    // The image itself is still the mosaic LibRaw reads.
    auto converted = openUnpacked(dng);
    EXPECT_EQ(converted->imgdata.sizes.width, 256);
}

TEST_F(DngConverter, WithoutTheOptionNothingIsEmbedded) {
    ZENTAVO_TESTDATA_FILE(source, "raw/synthetic_oiio_valid_32x32.dng");
    const fs::path raw = copyOf("raw/synthetic_oiio_valid_32x32.dng");
    ASSERT_EQ(convert({"-d", out_.path().string(), raw}).exitStatus, 0);
    const ProgramRun data =
        runProgram({"/usr/bin/exiftool", "-b", "-OriginalRawFileData", out_ / raw.filename()});
    // exiftool prints nothing to standard output for a tag that is not there.
    EXPECT_EQ(data.out, "");
}

TEST_F(DngConverter, FailuresGiveANonZeroStatusAndNoDng) {
    ZENTAVO_TESTDATA_FILE(good, "raw/synthetic_oiio_valid_32x32.dng");
    const fs::path raw = copyOf("raw/synthetic_oiio_valid_32x32.dng");
    const fs::path notRaw = work_ / "notes.nef";
    std::ofstream(notRaw) << "not a raw file\n";
    struct Case {
        std::string what;
        std::vector<std::string> arguments;
        std::string missingOutput;
    } cases[] = {
        {"missing file", {"-d", out_.path().string(), (work_ / "gone.cr2").string()}, "gone.dng"},
        {"unreadable file", {"-d", out_.path().string(), notRaw.string()}, "notes.dng"},
        {"folder that does not exist",
         {"-d", (out_ / "none").string(), raw.string()},
         "none/synthetic_oiio_valid_32x32.dng"},
        {"unknown option",
         {"-x9", "-d", out_.path().string(), raw.string()},
         "synthetic_oiio_valid_32x32.dng"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = convert(c.arguments);
        EXPECT_NE(run.exitStatus, 0);
        EXPECT_FALSE(run.err.empty());
        EXPECT_FALSE(fs::exists(out_ / c.missingOutput));
        // Stricter than the check above: no temporary file may remain either, and the folder
        // "none" must not have been created.
        EXPECT_TRUE(fs::is_empty(out_.path()));
    }
    // A DNG converted into its own folder would replace itself: refused.
    const ProgramRun self = convert({"-d", work_.path().string(), raw.string()});
    EXPECT_NE(self.exitStatus, 0);
    // The copy is compared with the untouched test file, which shows that the refusal came before
    // anything was written over it.
    EXPECT_TRUE(readWholeFile(raw) == readWholeFile(good));
    // One bad file among good ones: the good ones are still converted.
    const ProgramRun mixed = convert({"-d", out_.path().string(), notRaw.string(), raw.string()});
    // The bad file comes first, so the run has to go on after the failure and still report it in
    // its status.
    EXPECT_NE(mixed.exitStatus, 0);
    EXPECT_TRUE(fs::exists(out_ / "synthetic_oiio_valid_32x32.dng"));
}

// LibRaw "decodes" these without an error code: into zeros, or with its data
// flagged as corrupt. A DNG of them would show a black or white picture.
TEST_F(DngConverter, UndecodablePixelsFailAndWriteNothing) {
    for (const std::string name :
         {"pruned_apple_iphone12pro_gps.dng", "stripped_canon_350d_converted.dng",
          "stripped_canon_eos_m50.cr3", "stripped_nikon_d70.nef"}) {
        SCOPED_TRACE(name);
        ZENTAVO_TESTDATA_FILE(source, "raw/bad/" + name);
        const fs::path raw = copyOf("raw/bad/" + name);
        // Mosaic and linear output are both tried, since each has to notice the bad pixels. The
        // output folder is shared by all passes, so a file left by one would also fail the later
        // ones.
        for (const char* route : {"-cr2.4", "-l"}) {
            const ProgramRun run = convert({"-p1", "-c", route, "-d", out_.path().string(), raw});
            EXPECT_EQ(run.exitStatus, 1) << route;
            // The message must name the input, so that in a run with several files the user can
            // tell which one failed.
            EXPECT_NE(run.err.find(raw.string() + ": cannot decode the raw file"),
                      std::string::npos)
                << run.err;
            EXPECT_TRUE(fs::is_empty(out_.path())) << route;
        }
    }
}

// Out of space in the -d folder, at the first write or while the raw file is
// embedded: a failure, no file left, and an earlier DNG there kept as it was.
TEST_F(DngConverter, AFullDiskFailsAndLeavesNothing) {
    ZENTAVO_TESTDATA_FILE(source, "raw/synthetic_emubayer_rggb_1024.dng");
    ZENTAVO_SMALL_FILE_SYSTEM(disk, 16 << 20);
    const fs::path raw = copyOf("raw/synthetic_emubayer_rggb_1024.dng");
    const fs::path dng = disk / raw.filename().string();
    // 4096 bytes are too few for either kind of DNG. 3 << 20 is 3145728 bytes, between the 2.1 MB
    // of the mosaic and the 4.2 MB with the raw file, so there the space runs out only while the
    // raw file is being embedded.
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::size_t leaveFree; // the mosaic DNG takes 2.1 MB, with the raw file embedded 4.2 MB
    } cases[] = {
        {"mosaic", {"-p1", "-cr2.4"}, 4096},
        {"linear", {"-p0", "-c", "-l"}, 4096},
        {"embedding the raw file", {"-p0", "-c", "-e"}, 3 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool earlierDng : {false, true}) {
            // The earlier DNG is written before the disk is filled; afterwards there might be no
            // room for it.
            if (earlierDng)
                std::ofstream(dng, std::ios::binary) << "an earlier DNG";
            else
                fs::remove(dng);
            disk.fill(c.leaveFree);
            std::vector<std::string> arguments = c.options;
            for (const std::string& word : {std::string("-d"), disk.path().string(), raw.string()})
                arguments.push_back(word);
            const ProgramRun run = convert(arguments);
            // Released before the checks, so that the listing below shows just what the converter
            // left and the next pass can write its earlier DNG.
            disk.release();
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_FALSE(run.err.empty());
            std::vector<std::string> left;
            for (const auto& entry : fs::directory_iterator(disk.path()))
                left.push_back(entry.path().filename().string());
            // The whole listing is compared, so a leftover temporary file fails the test as much
            // as a partial DNG.
            EXPECT_EQ(left, earlierDng ? std::vector<std::string>{dng.filename().string()}
                                       : std::vector<std::string>{});
            if (earlierDng) {
                EXPECT_EQ(readWholeFile(dng), "an earlier DNG");
            }
        }
    }
}

// Two hosts may convert the same raw file into the same folder at once: each
// converter writes its own temporary file, and the DNG is always a whole one.
TEST_F(DngConverter, TwoConvertersOfOneFileDoNotMixTheirOutput) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_d30.crw");
    const fs::path raw = copyOf("raw/canon_eos_d30.crw");
    const std::vector<std::string> arguments{"-p1", "-cr2.4", "-d", out_.path().string(), raw};
    // Whether the two runs overlap at the critical moment is a matter of timing, hence several
    // rounds. From the second round on, a finished DNG is already in place and has to be replaced.
    for (int round = 0; round < 3; ++round) {
        ProgramRun first, second;
        std::thread other([&] { second = convert(arguments); });
        first = convert(arguments);
        // The thread writes to second, so it may be read only after the join.
        other.join();
        EXPECT_EQ(first.exitStatus, 0) << first.err;
        EXPECT_EQ(second.exitStatus, 0) << second.err;
        // One entry means that both temporary files are gone and that the two runs ended in the
        // same DNG.
        EXPECT_EQ(std::distance(fs::directory_iterator(out_.path()), {}), 1);
        auto original = openUnpacked(raw), converted = openUnpacked(out_ / "canon_eos_d30.dng");
        EXPECT_TRUE(visibleMosaic(*converted) == visibleMosaic(*original));
    }
}

TEST_F(DngConverter, AReadOnlyFolderFails) {
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: a read-only folder is still writable";
    ZENTAVO_TESTDATA_FILE(good, "raw/synthetic_oiio_valid_32x32.dng");
    const fs::path raw = copyOf("raw/synthetic_oiio_valid_32x32.dng");
    // Read and execute let the folder be listed but let nothing be created in it.
    fs::permissions(out_.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const ProgramRun run = convert({"-d", out_.path().string(), raw.string()});
    // Write access is given back before the checks, whatever the converter did, so that the folder
    // can be cleaned up afterwards.
    fs::permissions(out_.path(), fs::perms::owner_all);
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_TRUE(fs::is_empty(out_.path()));
}

TEST(DngConverterRoot, TheVersionIsChosenWhenTheRootIsMade) {
    // One root with the default converter, one with an older version and one with none. The
    // version is read back from the property list inside each app, not from the options.
    const TempDir current, old, without;
    makeSystemRoot(current.path());
    RootOptions oldConverter;
    oldConverter.dngConverterVersion = "9.5.1";
    makeSystemRoot(old.path(), oldConverter);
    RootOptions noConverter;
    noConverter.withDngConverter = false;
    makeSystemRoot(without.path(), noConverter);
    EXPECT_EQ(dngVersionOf(current.path()), ZENTAVO_DNG_CONVERTER_VERSION);
    EXPECT_EQ(dngVersionOf(old.path()), "9.5.1");
    EXPECT_TRUE(fs::is_regular_file(dngConverterExecutable(old.path())));
    EXPECT_FALSE(fs::exists(dngConverterApp(without.path())));
    const auto info = zentavo::os::readPropertyList(
        (dngConverterApp(old.path()) / "Contents/Info.plist").string());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->at("CFBundleIdentifier"), "com.adobe.DNGConverter");
    const TempDir refused;
    // The version is passed as a single argument without a shell, so the tool itself sees "9;rm"
    // and has to reject it with a failing status.
    const ProgramRun bad = runProgram({ZENTAVO_MAKE_SYSTEM_ROOT, "--dng-converter-version", "9;rm",
                                       ZENTAVO_BUILD_SYSTEM_ROOT, refused.path()});
    EXPECT_NE(bad.exitStatus, 0);
}
