// zentavo-convert as people and scripts run it.
#include "mkraw/mkraw.h"
#include "support/test_support.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int status = -1;
    std::string output; // standard output and error
};

ToolRun run(const std::string& arguments) {
    ToolRun result;
    const std::string command = std::string(ZENTAVO_CONVERT) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer;
    size_t count;
    while ((count = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), count);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

} // namespace

TEST(ZentavoConvert, HelpListsTheOptions) {
    const ToolRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--dng", "--neutral", "--xtrans-high", "--bayer-quality", "--out",
                               "-4", "-6", "-T", "-e", "-w", "-a", "-f", "-o"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
}

TEST(ZentavoConvert, BadCommandLinesFail) {
    struct Case {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"-x /nonexistent/a.CR2", "Unknown option \"-x\"."},
        {"-q x /nonexistent/a.CR2", "Non-numeric argument to \"-q\""},
        {"--bayer-quality 7 a.CR2", "--bayer-quality needs a number from 0 to 3"},
        {"--colour a.CR2", "unknown option --colour"},
        {"-w", "no raw file given"},
        {"-w /nonexistent/a.CR2", "/nonexistent/a.CR2: No such file or directory"},
    };
    for (const Case& c : cases) {
        const ToolRun result = run(c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    }
}

TEST(ZentavoConvert, ConvertsToTiffDngAndThumbnail) {
    ZENTAVO_TESTDATA_FILE(sample, "raw/canon_eos_d30.crw");
    zentavo::test::TempDir raw, out;
    const fs::path copy = zentavo::test::copyInto(sample, raw.path());
    const std::string into = " --out " + quoted(out.path()) + " ";

    EXPECT_EQ(run("-w -o 1 -6 -T" + into + quoted(copy)).status, 0);
    EXPECT_TRUE(fs::exists(out / "canon_eos_d30.tiff"));
    EXPECT_EQ(run("--dng --bayer-quality 3 -w -o 2 -6 -T" + into + quoted(copy)).status, 0);
    EXPECT_TRUE(fs::exists(out / "canon_eos_d30.dng"));
    EXPECT_EQ(run("-e" + into + quoted(copy)).status, 0);
    EXPECT_EQ(zentavo::test::readWholeFile(out / "canon_eos_d30.thumb.jpg").substr(0, 2),
              "\xff\xd8");
}

TEST(ZentavoConvert, StatusIsOneWhenAnyFileFails) {
    ZENTAVO_TESTDATA_FILE(good, "raw/synthetic_oiio_valid_32x32.dng");
    ZENTAVO_TESTDATA_FILE(bad, "raw/bad/stripped_nikon_d70.nef");
    zentavo::test::TempDir raw, out;
    const ToolRun result = run("-w -6 -T --out " + quoted(out.path()) + " " +
                               quoted(zentavo::test::copyInto(bad, raw.path())) + " " +
                               quoted(zentavo::test::copyInto(good, raw.path())));
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(fs::exists(out / "synthetic_oiio_valid_32x32.tiff"));
    EXPECT_FALSE(fs::exists(out / "stripped_nikon_d70.tiff"));
}

TEST(ZentavoConvert, ReadsTheRawFileFromStandardInput) {
    ZENTAVO_TESTDATA_FILE(sample, "raw/synthetic_oiio_valid_32x32.dng");
    zentavo::test::TempDir out;
    const ToolRun result = run("-I -w -6 -T " + quoted(out / "piped.dng") + " < " + quoted(sample));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(fs::exists(out / "piped.tiff"));
}

// The mutants that found a hang and an overflow: one is refused at once, the
// other converts.
TEST(ZentavoConvert, MutantFiles) {
    ZENTAVO_TESTDATA_FILE(hang, "raw/bad/mutant_canon_eos_6d_opcode_count_hang.dng");
    ZENTAVO_TESTDATA_FILE(overflow, "raw/bad/mutant_emubayer_pattern_ahd_overflow.dng");
    zentavo::test::TempDir raw, out;
    const std::string into = " --out " + quoted(out.path()) + " ";

    const ToolRun refused = run("-6 -T" + into + quoted(zentavo::test::copyInto(hang, raw.path())));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(
        refused.output.find("mutant_canon_eos_6d_opcode_count_hang.dng: corrupt DNG opcode list"),
        std::string::npos)
        << refused.output;
    EXPECT_TRUE(fs::is_empty(out.path()));

    const ToolRun converted = run("--bayer-quality 3 -6 -T" + into +
                                  quoted(zentavo::test::copyInto(overflow, raw.path())));
    EXPECT_EQ(converted.status, 0) << converted.output;
    EXPECT_TRUE(fs::exists(out / "mutant_emubayer_pattern_ahd_overflow.tiff"));
}

// Ctrl-C or SIGTERM in the middle of a conversion: nothing is written, the
// files after it are not started, and the program says why and ends with 1.
TEST(ZentavoConvert, SignalsCancelTheConversion) {
    zentavo::test::TempDir raw;
    zentavo::mkraw::DngOptions dng;
    dng.previewSize = 0;
    const fs::path first = raw / "first.dng", second = raw / "second.dng";
    zentavo::mkraw::writeDng(first, zentavo::mkraw::makeChart(3000, 2000), dng);
    fs::copy_file(first, second);
    for (const int signal : {SIGINT, SIGTERM}) {
        zentavo::test::TempDir out;
        // -v: "Loading ..." once the first file is identified.
        const zentavo::test::ProgramRun run =
            zentavo::test::runProgram({ZENTAVO_CONVERT, "-v", "-6", "-T", "--out",
                                       out.path().string(), first.string(), second.string()},
                                      nullptr, {"Loading", signal});
        EXPECT_EQ(run.exitStatus, 1) << strsignal(signal) << ": " << run.err;
        EXPECT_NE(run.err.find(first.string() + ": conversion cancelled\n"), std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("second.dng"), std::string::npos) << run.err;
        EXPECT_TRUE(fs::is_empty(out.path())) << strsignal(signal);
    }
}
