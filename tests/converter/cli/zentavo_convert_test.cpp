// zentavo-convert as people and scripts run it.
#include "support/test_support.h"

#include <array>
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
        {"'-w /nonexistent/b.CR2' /nonexistent/a.CR2", "options cannot contain blanks: -w"},
        // Not a value of -o: a file, as the converter takes it.
        {"-o x /nonexistent/a.CR2", "x: No such file or directory"},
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
