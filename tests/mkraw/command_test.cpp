// The mkraw command, and outside raw readers accepting what it writes.
#include "mkraw/mkraw.h"
#include "raw_reader.h"
#include "support/test_support.h"
#include "support/tiff_image.h"

#include <cstdlib>
#include <sys/wait.h>

namespace zentavo::mkraw {
namespace {

using test::RawReader;
using test::TempDir;

// What one finished command left behind. The status stays -1 unless the process exited by itself,
// so a death by signal can't be taken for success.
struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Wraps a text in single quotes so that the shell passes it on as one unchanged argument. A single
// quote inside closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Runs a program through the shell and waits for it. Both output streams go to fixed file names in
// the directory, so a second run there overwrites them; the result keeps its own copies of the
// text.
CommandResult run(const TempDir& dir, const std::string& program,
                  const std::vector<std::string>& args) {
    std::string command = quoted(program);
    for (const auto& arg : args)
        command += " " + quoted(arg);
    command += " >" + quoted((dir / "stdout").string()) + " 2>" + quoted((dir / "stderr").string());
    CommandResult result;
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code, so the code has to be extracted before
    // it can be compared.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = test::readWholeFile(dir / "stdout");
    result.err = test::readWholeFile(dir / "stderr");
    return result;
}

// MKRAW_COMMAND has to be defined by the build as a string naming the program to test.
CommandResult mkraw(const TempDir& dir, const std::vector<std::string>& args) {
    return run(dir, MKRAW_COMMAND, args);
}

// Asks the shell whether it can find the command, with all output discarded. The name goes in
// unquoted, so pass a plain command name.
bool haveTool(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(Command, HelpListsTheOptions) {
    TempDir dir;
    const CommandResult result = mkraw(dir, {"--help"});
    EXPECT_EQ(result.status, 0);
    for (const char* option : {"--from", "--chart", "--size", "--pattern", "--make", "--model",
                               "--direct", "--channel-black", "--gps", "--lens-spec"})
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
}

TEST(Command, BadArgumentsFailWithAReason) {
    // The expected text is only a fragment of the error message, so its wording can change around
    // that fragment.
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    };
    TempDir dir;
    // All cases share this output path, so a file left behind by one case would also fail the ones
    // after it.
    const std::string out = (dir / "out.dng").string();
    for (const Case& c : {
             // The output name may stand before or after the options. The cases cover unknown
             // options, malformed values, missing values and combinations that contradict each
             // other, such as a black level of 5000 above a white level of 4095.
             Case{{out, "--bogus"}, "unknown option --bogus"},
             Case{{"--pattern", "rgbg", out}, "--pattern"},
             Case{{"--size", "0x10", out}, "--size"},
             Case{{"--size", "640", out}, "WIDTHxHEIGHT"},
             Case{{"--iso", "fast", out}, "not a valid number"},
             Case{{"--neutral", "1,1", out}, "3 comma-separated"},
             Case{{"--direct", "--white", "4095", out}, "--white"},
             Case{{"--black", "5000", "--white", "4095", out}, "black"},
             Case{{"--from", (dir / "absent.png").string(), out}, "absent.png"},
             Case{{"--chart"}, "no output file"},
             Case{{"--make"}, "needs a value"},
             Case{{"--format", "nef", out}, "--format takes dng or tiff-raw"},
         }) {
        // A run killed by a signal has status -1 and passes the first check too; the message on
        // standard error is what shows a reasoned refusal.
        const CommandResult result = mkraw(dir, c.args);
        EXPECT_NE(result.status, 0) << c.args.front();
        EXPECT_NE(result.err.find(c.expected), std::string::npos)
            << c.args.front() << ": " << result.err;
        // A refused command must leave nothing at the output path, not even an empty file.
        EXPECT_FALSE(std::filesystem::exists(out)) << c.args.front();
    }
}

TEST(Command, WritesWhatItWasAskedFor) {
    TempDir dir;
    const std::string out = (dir / "sample.dng").string();
    // clang-format off
    const std::vector<std::string> args = {
        "--chart", "--size", "96x72", "--pattern", "gbrg", "--make", "Lumetra", "--model", "LX-1",
        "--channel-black", "256,260,264", "--white", "4095", "--neutral", "0.6,1,0.8",
        "--orientation", "8", "--preview", "48", "--iso", "800", "--exposure-time", "1/60",
        "--f-number", "4", "--focal-length", "50", "--focal-length-35mm", "75",
        "--lens-model", "Lumetra 50mm", "--lens-spec", "50,50,1.8,1.8", "--gps", "-12.5,130.25,20",
        "--matrix", "0.7,-0.1,-0.05,-0.4,1.3,0.1,-0.08,0.2,0.6", "--date", "2023:11:02 08:15:00",
        out};
    // clang-format on
    const CommandResult result = mkraw(dir, args);
    // The checks below read the file back, so they have no meaning if the command failed.
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(out), std::string::npos);
    EXPECT_NE(result.out.find("96x72 pixels, pattern gbrg"), std::string::npos) << result.out;

    RawReader raw(out);
    ASSERT_TRUE(raw.opened());
    const auto& d = raw.data();
    EXPECT_EQ(d.sizes.raw_width, 96);
    EXPECT_EQ(d.sizes.raw_height, 72);
    // The pattern gbrg has the rows G B and R G, so the top left pixel is green and its right
    // neighbour is blue. colorAt takes the column first.
    EXPECT_EQ(raw.colorAt(0, 0), kGreen);
    EXPECT_EQ(raw.colorAt(1, 0), kBlue);
    EXPECT_STREQ(d.idata.make, "Lumetra");
    EXPECT_STREQ(d.idata.model, "LX-1");
    // The three values of --channel-black are for red, green and blue, in that order.
    EXPECT_EQ(raw.blackAt(1, 0), 264u); // blue
    EXPECT_EQ(raw.blackAt(0, 0), 260u); // green on the blue row: G2 defaults to G
    EXPECT_EQ(d.color.maximum, 4095u);
    // The multipliers are the reciprocals of the neutral: red gets 1 / 0.6, about 1.667 times the
    // green one.
    EXPECT_NEAR(d.color.cam_mul[0] / d.color.cam_mul[1], 1 / 0.6, 1e-4);
    // LibRaw has its own orientation codes; TIFF orientation 8 is its flip 5.
    EXPECT_EQ(d.sizes.flip, 5);
    EXPECT_FLOAT_EQ(d.other.iso_speed, 800);
    EXPECT_NEAR(d.other.shutter, 1 / 60.0, 1e-6);
    EXPECT_STREQ(d.lens.Lens, "Lumetra 50mm");
    // The nine matrix values go row by row, so the fourth is row 1, column 0 and the ninth is row
    // 2, column 2.
    EXPECT_NEAR(d.color.dng_color[0].colormatrix[1][0], -0.4, 1e-6);
    EXPECT_NEAR(d.color.dng_color[0].colormatrix[2][2], 0.6, 1e-6);
    // The exact number depends on the local time zone, so this only asks that the date was
    // understood.
    EXPECT_NE(d.other.timestamp, 0);
    // The sign of -12.5 is carried by the reference letter, not by the stored degrees.
    EXPECT_EQ(d.other.parsed_gps.latref, 'S');
    // The preview limit applies to the longer side, which takes 96x72 down to 48x36. A width of 48
    // also shows that the preview isn't turned by the orientation, as it would then be 36 wide.
    ASSERT_EQ(raw.libraw().unpack_thumb(), LIBRAW_SUCCESS);
    EXPECT_EQ(d.thumbnail.twidth, 48);
}

TEST(Command, PictureIsTiledUpToTheSize) {
    TempDir dir;
    // A 16-bit PPM of 3x2 pixels, tiled to 30x24.
    std::string ppm = "P6\n3 2\n65535\n";
    // 3x2 pixels of three channels make 18 samples, each with its high byte first as PPM requires.
    // The largest bytes are 221 and 119, so nothing wraps and all samples differ.
    for (int i = 0; i < 18; ++i)
        ppm += std::string{char(i * 13), char(i * 7)};
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the command reads it.
    std::ofstream(dir / "tile.ppm", std::ios::binary) << ppm;
    const std::string out = (dir / "tiled.dng").string();
    const CommandResult result = mkraw(dir, {"--from", (dir / "tile.ppm").string(), "--size",
                                             "30x24", "--fit", "tile", "--direct", out});
    ASSERT_EQ(result.status, 0) << result.err;
    RawReader raw(out);
    ASSERT_TRUE(raw.opened());
    // With --direct the samples are the picture's own values, so they can be compared without a
    // tolerance. Tiling repeats the picture every 3 columns and 2 rows: sensor pixel 4,3 comes
    // from picture pixel 1,1.
    const RgbImage picture = readPicture(dir / "tile.ppm");
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(raw.sample(x, y), picture.at(x % 3, y % 2, raw.colorAt(x, y)))
                << x << "," << y;
}

TEST(OutsideReaders, RawIdentifyAcceptsABayerFile) {
    if (!haveTool("raw-identify"))
        GTEST_SKIP() << "raw-identify (package libraw-bin) is not installed";
    TempDir dir;
    DngOptions options;
    options.make = "Lumetra";
    options.model = "LX-1";
    writeDng(dir / "bayer.dng", makeChart(64, 48), options);
    const CommandResult result = run(dir, "raw-identify", {"-v", (dir / "bayer.dng").string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Camera: Lumetra LX-1"), std::string::npos) << result.out;
    // The options don't set a pattern, so this also fixes RGGB as the default.
    EXPECT_NE(result.out.find("Filter pattern: RGGB"), std::string::npos) << result.out;
}

TEST(OutsideReaders, TheTiffRawFileIsACameraRawFileToLibRawsTools) {
    if (!haveTool("raw-identify") || !haveTool("dcraw_emu"))
        GTEST_SKIP() << "raw-identify and dcraw_emu (package libraw-bin) are not installed";
    TempDir dir;
    const std::string out = (dir / "sample.lmr").string();
    const CommandResult made = mkraw(dir, {"--format", "tiff-raw", "--chart", "--size", "64x48",
                                           "--make", "Lumetra", "--model", "LX-1", out});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find("TIFF-based camera raw"), std::string::npos) << made.out;
    const CommandResult identified = run(dir, "raw-identify", {"-v", out});
    EXPECT_EQ(identified.status, 0) << identified.err;
    EXPECT_NE(identified.out.find("Camera: Lumetra LX-1"), std::string::npos) << identified.out;
    // The file must be recognised by its camera tags alone; a DNG version would mean it was read
    // as a DNG.
    EXPECT_EQ(identified.out.find("DNG Version"), std::string::npos) << identified.out;
    // -w applies the white balance stored in the file and -T asks for TIFF output. The tool adds
    // .tiff to the full input name, so sample.lmr becomes sample.lmr.tiff beside it.
    const CommandResult converted = run(dir, "dcraw_emu", {"-w", "-T", out});
    ASSERT_EQ(converted.status, 0) << converted.err;
    const auto image = zentavo::test::readTiffImage((out + ".tiff"));
    ASSERT_TRUE(image.opened);
    EXPECT_EQ(image.width, 64u);
    EXPECT_EQ(image.height, 48u);
}

TEST(OutsideReaders, DcrawEmuConvertsAnXTransFile) {
    if (!haveTool("dcraw_emu"))
        GTEST_SKIP() << "dcraw_emu (package libraw-bin) is not installed";
    TempDir dir;
    DngOptions options;
    // The X-Trans pattern repeats every 6 pixels, and 516 is 86 whole repeats.
    options.pattern = Pattern::XTrans;
    // LibRaw's X-Trans demosaic wants at least 512x512 visible pixels.
    writeDng(dir / "xtrans.dng", makeChart(516, 516), options);
    const CommandResult result = run(dir, "dcraw_emu", {"-T", (dir / "xtrans.dng").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto image = zentavo::test::readTiffImage((dir / "xtrans.dng.tiff"));
    ASSERT_TRUE(image.opened);
    EXPECT_EQ(image.width, 516u);
    EXPECT_EQ(image.height, 516u);
}

} // namespace
} // namespace zentavo::mkraw
