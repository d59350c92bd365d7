// zentavo-convert as people and scripts run it.
#include "mkraw/mkraw.h"
#include "support/test_support.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <pty.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Starts the built zentavo-convert as a separate process and judges it by its exit status, its
// messages and the files it leaves. Many tests use run(), which goes through a shell and gathers
// both output streams. The kill test needs the process id during the conversion, so it pairs
// start() with awaitTemporaryFile(), and the signal test uses runProgram(). Inputs and outputs are
// kept in separate folders, so a listing of the output folder shows exactly what the converter
// left. A status of -1 means that the program could not be started or did not exit normally.
struct ToolRun {
    int status = -1;
    std::string output; // standard output and error
};

// `arguments` is shell text: paths need quoted(), and a redirection such as "< file" works.
ToolRun run(const std::string& arguments) {
    ToolRun result;
    const std::string command = std::string(ZENTAVO_CONVERT) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer;
    size_t count;
    // Reads to the end before pclose(), as the converter could otherwise block on a full pipe or
    // fail when writing to a closed one.
    while ((count = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), count);
    const int status = pclose(pipe);
    // Exit statuses run from 0 to 255, so -1 cannot be mistaken for one, least of all for the 1
    // that many tests expect.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Single quotes keep blanks and dollar signs from the shell. The path must not contain a single
// quote itself.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// A set, because directory_iterator gives no particular order, and so that a whole folder can be
// compared at once.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// "<digits>.tmp": the counter and the ending of a temporary name.
bool isCounterAndEnding(const std::string& text) {
    // Looks for the first dot: "12.tmp" passes, ".tmp" has no digits, and "1.x.tmp" fails because
    // its rest is ".x.tmp".
    const std::size_t dot = text.find('.');
    return dot != std::string::npos && dot > 0 && text.substr(dot) == ".tmp" &&
           std::all_of(text.begin(), text.begin() + long(dot), ::isdigit);
}

// Starts zentavo-convert with `arguments` (no shell), its output discarded.
pid_t start(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{ZENTAVO_CONVERT};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers lead into `words`, which is complete by now. Adding a word later could move the
    // strings and leave the pointers dangling.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams go to /dev/null, since nobody would read a pipe and a full one would stall the
    // child.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    // posix_spawn() does not search PATH, so the first word has to be a path to the program. A
    // started child belongs to the caller, who has to wait for it.
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// The name of the first file in `folder` ending in ".tmp", polling until
// `child` has ended; empty when none appeared.
std::string awaitTemporaryFile(const fs::path& folder, pid_t child) {
    for (;;) {
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".tmp")
                return entry.path().filename().string();
        // WNOHANG returns 0 while the child runs. Once it has ended, this call also reaps it:
        // after an empty result the caller must not wait or kill, after a name it still has to.
        if (waitpid(child, nullptr, WNOHANG) == child)
            return {};
        // Short enough to see the file while the converter is still writing it.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

zentavo::test::ProgramRun runWords(std::vector<std::string> words) {
    words.insert(words.begin(), ZENTAVO_CONVERT);
    return zentavo::test::runProgram(words);
}

// Runs zentavo-convert with its standard error on a terminal (a
// pseudo-terminal whose other end this process reads); standard output goes
// there too. Returns what the terminal received.
std::string runOnTerminal(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{ZENTAVO_CONVERT};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = zentavo::test::pointersTo(words);
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string received;
    if (child < 0)
        return received;
    char buffer[4096];
    for (ssize_t count; (count = read(terminal, buffer, sizeof buffer)) > 0;)
        received.append(buffer, size_t(count));
    close(terminal);
    waitpid(child, nullptr, 0);
    return received;
}

} // namespace

TEST(ZentavoConvert, HelpListsTheOptions) {
    for (const char* asked : {"--help", "-h"}) {
        SCOPED_TRACE(asked);
        const zentavo::test::ProgramRun help = runWords({asked, "-w", "a.CR2"});
        EXPECT_EQ(help.exitStatus, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind("Usage: zentavo-convert", 0), 0u) << help.out;
        for (const char* option :
             {"--dng", "--neutral", "--xtrans-high", "--bayer-quality", "--out", "-j N",
              "--half-size", "--no-fuji-rotate", "-4", "-6", "-T", "-e", "-w", "-a", "-f", "-o"})
            EXPECT_NE(help.out.find(option), std::string::npos) << option;
        // Where the tone curve parts from dcraw's.
        EXPECT_NE(help.out.find("brightest 0.01 % of the pixels clip\n(dcraw: 1 %)"),
                  std::string::npos)
            << help.out;
    }
}

// Every command line that cannot be used is named on one line in the tool's
// style, followed by the pointer to --help, with status 2, before any file is
// opened; a file that fails gives status 1 with its own message.
TEST(ZentavoConvert, BadCommandLinesFail) {
    zentavo::test::TempDir work;
    const std::string folder = work.path().string();
    const std::string plainFile = (work / "plain.txt").string();
    std::ofstream(plainFile) << "not a folder";
    // Opening a named pipe would wait for a writer.
    const std::string pipe = (work / "pipe.CR2").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"-x", "/nonexistent/a.CR2"}, 2, "unknown option -x"},
        {{"-wT", "/nonexistent/a.CR2"}, 2, "unknown option -wT"},
        {{"--colour", "a.CR2"}, 2, "unknown option --colour"},
        {{"-q", "x", "/nonexistent/a.CR2"}, 2, "-q needs a number, not \"x\""},
        {{"-q"}, 2, "-q needs a number"},
        {{"-C", "1", "/nonexistent/a.CR2"}, 2, "-C needs 2 numbers, not \"/nonexistent/a.CR2\""},
        {{"-K"}, 2, "-K needs a file"},
        {{"--bayer-quality", "7", "a.CR2"}, 2, "--bayer-quality needs a number from 0 to 3"},
        {{"--bayer-quality"}, 2, "--bayer-quality needs a number from 0 to 3"},
        {{"--out"}, 2, "--out needs a folder"},
        {{"-o", "6", "/nonexistent/a.CR2"}, 2, "-o needs an output space from 0 to 5, not \"6\""},
        {{"-o", "x", "/nonexistent/a.CR2"}, 2, "-o needs an output space from 0 to 5, not \"x\""},
        {{"-o", "12", "/nonexistent/a.CR2"}, 2, "-o needs an output space from 0 to 5"},
        {{"-o"}, 2, "-o needs an output space from 0 to 5"},
        {{"-j", "0", "/nonexistent/a.CR2"},
         2,
         "-j needs a positive whole number of workers, not \"0\""},
        {{"-j", "x", "/nonexistent/a.CR2"},
         2,
         "-j needs a positive whole number of workers, not \"x\""},
        {{"-j", "-2", "/nonexistent/a.CR2"}, 2, "-j needs a positive whole number of workers"},
        {{"-j", "99999999999", "/nonexistent/a.CR2"}, 2, "-j needs a positive whole number"},
        {{"-j"}, 2, "-j needs a number of workers"},
        {{"-w"}, 2, "no raw file given"},
        {{"-w -T", "/nonexistent/a.CR2"}, 2, "options cannot contain blanks: -w -T"},
        {{"-c", "--dng", "/nonexistent/a.CR2"}, 2, "-c cannot be used with --dng"},
        // Two outputs of one name: the second would replace the first.
        {{"--out", folder, "/nonexistent/one/IMG_1.CR2", "/nonexistent/two/IMG_1.CR2"},
         2,
         "/nonexistent/one/IMG_1.CR2 and /nonexistent/two/IMG_1.CR2 would both be written to " +
             folder + "/IMG_1.ppm"},
        {{"-T", "/nonexistent/IMG_1.CR2", "/nonexistent/IMG_1.NEF"},
         2,
         "would both be written to /nonexistent/IMG_1.tiff"},
        {{"-e", "/nonexistent/a.CR2", "/nonexistent/./a.CR2"},
         2,
         "would both be written to /nonexistent/a.thumb.jpg"},
        {{"-w", "/nonexistent/a.CR2"}, 1, "/nonexistent/a.CR2: No such file or directory"},
        {{"-w", folder}, 1, folder + ": is a folder, not a raw file"},
        {{"-w", pipe}, 1, pipe + ": is not a regular file"},
        {{"--out", plainFile, "/nonexistent/a.CR2"},
         1,
         "zentavo-convert: " + plainFile + " is not a folder"},
    };
    for (const Case& c : cases) {
        const zentavo::test::ProgramRun result = runWords(c.arguments);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(result.exitStatus, c.status) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
        if (c.status == 2) {
            EXPECT_EQ(result.err,
                      "zentavo-convert: " + result.err.substr(17, result.err.find('\n') - 17) +
                          "\nTry 'zentavo-convert --help'\n");
        }
    }
}

// A folder for --out that is not there yet is made (with its parents) before
// the first file is decoded; -v says where each output went.
TEST(ZentavoConvert, MakesTheOutputFolderAndSaysWhereEachOutputWent) {
    ZENTAVO_TESTDATA_FILE(sample, "raw/synthetic_oiio_valid_32x32.dng");
    zentavo::test::TempDir raw, work;
    const fs::path copy = zentavo::test::copyInto(sample, raw.path());
    const fs::path out = work / "new" / "deeper";
    const zentavo::test::ProgramRun run =
        runWords({"-v", "-w", "-6", "-T", "--out", out.string(), copy.string()});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const fs::path written = out / "synthetic_oiio_valid_32x32.tiff";
    EXPECT_TRUE(fs::exists(written));
    EXPECT_NE(run.err.find(copy.string() + ": written to " + written.string() + "\n"),
              std::string::npos)
        << run.err;

    const zentavo::test::ProgramRun piped = runWords({"-v", "-c", "-w", copy.string()});
    EXPECT_EQ(piped.exitStatus, 0) << piped.err;
    EXPECT_EQ(piped.out.substr(0, 2), "P6");
    EXPECT_NE(piped.err.find(copy.string() + ": written to standard output\n"), std::string::npos)
        << piped.err;
}

// On a terminal each file shows its place in the batch, its name and how far
// it has come, in steps finer than the plug-in's bar, rising to the end; the
// line is cleared when the file is done. Without a terminal nothing of it.
TEST(ZentavoConvert, TerminalProgressNamesTheFileAndItsPlace) {
    zentavo::test::TempDir raw, out;
    zentavo::mkraw::DngOptions dng;
    dng.previewSize = 0;
    const fs::path first = raw / "first.dng", second = raw / "second.dng";
    zentavo::mkraw::writeDng(first, zentavo::mkraw::makeChart(400, 300), dng);
    fs::copy_file(first, second);
    const std::vector<std::string> arguments{
        "--bayer-quality", "0", "-w", "-6", "-T", "--out", out.path().string(), first.string(),
        second.string()};
    const std::string shown = runOnTerminal(arguments);
    for (const char* file : {"1/2 first.dng", "2/2 second.dng"}) {
        SCOPED_TRACE(file);
        const std::string lead = std::string("\x1b[K") + file + "  ";
        std::vector<int> percents;
        for (size_t at = shown.find(lead); at != std::string::npos; at = shown.find(lead, at + 1)) {
            const size_t number = at + lead.size(), end = shown.find("%\r", number);
            ASSERT_NE(end, std::string::npos) << shown;
            percents.push_back(std::stoi(shown.substr(number, end - number)));
        }
        ASSERT_FALSE(percents.empty()) << shown;
        EXPECT_EQ(percents.front(), 0);
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        // 25, 50, 62, 75, 88 and 100 on the bar; more steps here.
        EXPECT_GE(percents.size(), 9u) << shown;
        EXPECT_GE(percents.back(), 90);
    }
    EXPECT_EQ(shown.substr(shown.size() - 3), "\x1b[K");
    EXPECT_TRUE(fs::exists(out / "second.tiff"));

    const zentavo::test::ProgramRun piped = runWords(arguments);
    EXPECT_EQ(piped.exitStatus, 0);
    EXPECT_EQ(piped.err, "");
}

// The number of workers changes the speed, never the result: every Bayer
// demosaic and the X-Trans one give the same bytes with one worker, with a
// few and with the default.
TEST(ZentavoConvert, WorkerCountKeepsTheBytes) {
    zentavo::test::TempDir raw, out;
    const fs::path bayer = raw / "bayer.dng", xtrans = raw / "xtrans.dng";
    zentavo::mkraw::DngOptions dng;
    dng.previewSize = 0;
    zentavo::mkraw::writeDng(bayer, zentavo::mkraw::makeChart(700, 500), dng);
    dng.pattern = zentavo::mkraw::Pattern::XTrans;
    zentavo::mkraw::writeDng(xtrans, zentavo::mkraw::makeChart(700, 500), dng);
    struct Case {
        std::vector<std::string> options;
        const fs::path& rawFile;
    } cases[] = {
        {{"--bayer-quality", "0"}, bayer}, {{"--bayer-quality", "1"}, bayer},
        {{"--bayer-quality", "2"}, bayer}, {{"--bayer-quality", "3"}, bayer},
        {{"--xtrans-high"}, xtrans},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.rawFile.filename().string());
        std::string reference;
        for (const std::vector<std::string>& workers :
             std::vector<std::vector<std::string>>{{}, {"-j", "1"}, {"-j", "3"}, {"-j", "64"}}) {
            std::vector<std::string> words = c.options;
            words.insert(words.end(), workers.begin(), workers.end());
            for (const std::string& word :
                 {std::string("-w"), std::string("-6"), std::string("-T"), std::string("--out"),
                  out.path().string(), c.rawFile.string()})
                words.push_back(word);
            const zentavo::test::ProgramRun run = runWords(words);
            ASSERT_EQ(run.exitStatus, 0) << run.err;
            const std::string bytes =
                zentavo::test::readWholeFile(out / (c.rawFile.stem().string() + ".tiff"));
            if (reference.empty())
                reference = bytes;
            else
                EXPECT_TRUE(bytes == reference)
                    << (workers.empty() ? "" : workers[1]) << " workers";
        }
        EXPECT_GT(reference.size(), 700u * 500 * 6);
    }
}

TEST(ZentavoConvert, ConvertsToTiffDngAndThumbnail) {
    ZENTAVO_TESTDATA_FILE(sample, "raw/canon_eos_d30.crw");
    zentavo::test::TempDir raw, out;
    const fs::path copy = zentavo::test::copyInto(sample, raw.path());
    // Has a blank at both ends, so that it fits between the options and the file.
    const std::string into = " --out " + quoted(out.path()) + " ";

    // The output takes the input's base name and the ending that suits the options: .tiff here,
    // .dng with --dng and .thumb.jpg for the thumbnail.
    EXPECT_EQ(run("-w -o 1 -6 -T" + into + quoted(copy)).status, 0);
    EXPECT_TRUE(fs::exists(out / "canon_eos_d30.tiff"));
    EXPECT_EQ(run("--dng --bayer-quality 3 -w -o 2 -6 -T" + into + quoted(copy)).status, 0);
    EXPECT_TRUE(fs::exists(out / "canon_eos_d30.dng"));
    EXPECT_EQ(run("-e" + into + quoted(copy)).status, 0);
    // FF D8 is the marker that every JPEG file begins with.
    EXPECT_EQ(zentavo::test::readWholeFile(out / "canon_eos_d30.thumb.jpg").substr(0, 2),
              "\xff\xd8");
}

TEST(ZentavoConvert, StatusIsOneWhenAnyFileFails) {
    ZENTAVO_TESTDATA_FILE(good, "raw/synthetic_oiio_valid_32x32.dng");
    ZENTAVO_TESTDATA_FILE(bad, "raw/bad/stripped_nikon_d70.nef");
    zentavo::test::TempDir raw, out;
    // The bad file comes first on purpose: the good one's output then shows that a failure does
    // not stop the files after it.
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
    // With -I the data comes from the redirection. No piped.dng exists, its name just decides that
    // the output is piped.tiff.
    const ToolRun result = run("-I -w -6 -T " + quoted(out / "piped.dng") + " < " + quoted(sample));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(fs::exists(out / "piped.tiff"));
}

// Each kind of output into a file system that has run out of space: exit
// status 1 with the system's reason, nothing new left behind, and an earlier
// output at the name kept byte for byte until a conversion with room
// replaces it.
TEST(ZentavoConvert, AFullDiskLeavesNoOutputAndKeepsTheEarlierOne) {
    ZENTAVO_TESTDATA_FILE(photo, "raw/canon_eos_d30.crw");
    ZENTAVO_TESTDATA_FILE(pixelThumbnail, "raw/bad/truncated_nikon_d1.nef");
    // 32 << 20 is 33,554,432 bytes, or 32 MiB.
    ZENTAVO_SMALL_FILE_SYSTEM(disk, 32 << 20);
    zentavo::test::TempDir raw;
    const fs::path photoCopy = zentavo::test::copyInto(photo, raw.path());
    const fs::path thumbnailCopy = zentavo::test::copyInto(pixelThumbnail, raw.path());
    const fs::path out = disk / "out";
    fs::create_directory(out);
    const std::string earlier = "an earlier conversion";
    struct Case {
        const char* options;
        // Refers to the local copies declared above, which outlive the table.
        const fs::path& rawFile;
        const char* output;
    } cases[] = {
        {"-w -6 -T", photoCopy, "canon_eos_d30.tiff"},
        {"--dng -w -6 -T", photoCopy, "canon_eos_d30.dng"},
        {"-w -6", photoCopy, "canon_eos_d30.ppm"},
        {"-e", photoCopy, "canon_eos_d30.thumb.jpg"},
        {"-e", thumbnailCopy, "truncated_nikon_d1.thumb.ppm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const fs::path output = out / c.output;
        // The slash stands outside the quotes. The shell joins both into one argument, which names
        // the folder with a slash at its end.
        const std::string command =
            std::string(c.options) + " --out " + quoted(out) + "/ " + quoted(c.rawFile);
        for (const bool earlierOutput : {false, true}) {
            // Starts each round with an empty folder, so that the listings below can be compared
            // exactly.
            fs::remove_all(out);
            fs::create_directory(out);
            // Has to come before the disk is filled. The unnamed stream is closed with this
            // statement, so the bytes are on the disk by then.
            if (earlierOutput)
                std::ofstream(output, std::ios::binary) << earlier;
            disk.fill(4096);
            const ToolRun full = run(command);
            // Released straight after the run, so that the next round and the final conversion
            // have room again.
            disk.release();
            EXPECT_EQ(full.status, 1) << full.output;
            // The message has to name the output the user asked for, not the temporary file.
            EXPECT_NE(full.output.find(output.string() + ": "), std::string::npos) << full.output;
            EXPECT_NE(full.output.find("No space left on device"), std::string::npos)
                << full.output;
            if (earlierOutput) {
                // Comparing the whole listing also catches a temporary file left beside the
                // earlier output.
                EXPECT_EQ(namesIn(out), std::set<std::string>{c.output});
                EXPECT_EQ(zentavo::test::readWholeFile(output), earlier);
            } else {
                EXPECT_TRUE(namesIn(out).empty());
            }
        }
        // The last round left the earlier output in place, so this run also shows that it is
        // replaced.
        const ToolRun roomy = run(command);
        EXPECT_EQ(roomy.status, 0) << roomy.output;
        EXPECT_EQ(namesIn(out), std::set<std::string>{c.output});
        // The earlier text is 21 bytes long, so this size can just come from a real conversion.
        EXPECT_GT(fs::file_size(output), 10000u);
    }
}

// A converter killed while it writes leaves nothing at the output name, only
// its temporary file "<output>.<pid>-<n>.tmp" (for the plug-in's sweep); the
// next conversion is not disturbed by it.
TEST(ZentavoConvert, AKilledConversionLeavesNothingAtTheOutputName) {
    zentavo::test::TempDir raw, out;
    // 3000 x 2000 pixels with three channels of two bytes make 36,000,000 bytes of output, which
    // leaves time to catch the converter at work.
    const fs::path large = raw / "large.dng";
    // Large enough that writing its output takes a while (36 MB of TIFF).
    ASSERT_EQ(
        std::system((std::string(MKRAW_COMMAND) + " --chart --size 3000x2000 --preview none " +
                     quoted(large) + " > /dev/null")
                        .c_str()),
        0);
    struct Case {
        std::vector<std::string> options;
        const char* output;
    } cases[] = {
        {{"--bayer-quality", "3", "-w", "-6", "-T"}, "large.tiff"},
        {{"--dng", "--bayer-quality", "3", "-w", "-6", "-T"}, "large.dng"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // start() uses no shell, so the paths go in without quotes.
        std::vector<std::string> arguments = c.options;
        for (const std::string& word :
             {std::string("--out"), out.path().string() + "/", large.string()})
            arguments.push_back(word);
        const pid_t child = start(arguments);
        ASSERT_GT(child, 0);
        const std::string temporary = awaitTemporaryFile(out.path(), child);
        // When no file appeared, awaitTemporaryFile() has already reaped the child. Its id may
        // then belong to another process and must not be signalled.
        if (!temporary.empty()) {
            kill(child, SIGKILL);
            // Waiting makes sure that the converter is gone before the folder is listed.
            waitpid(child, nullptr, 0);
        }
        ASSERT_FALSE(temporary.empty()) << "the converter ended before writing";
        // For process 4711 the name is something like "large.tiff.4711-0.tmp": this lead is
        // "large.tiff.4711-", and "0.tmp" is left for the counter check.
        const std::string lead = std::string(c.output) + "." + std::to_string(child) + "-";
        EXPECT_EQ(temporary.substr(0, lead.size()), lead);
        EXPECT_TRUE(isCounterAndEnding(temporary.substr(lead.size()))) << temporary;
        EXPECT_EQ(namesIn(out.path()), std::set<std::string>{temporary});

        std::vector<std::string> again = arguments;
        // runProgram() takes the program as its first word, whereas start() puts it there itself.
        again.insert(again.begin(), ZENTAVO_CONVERT);
        const zentavo::test::ProgramRun finished = zentavo::test::runProgram(again);
        EXPECT_EQ(finished.exitStatus, 0) << finished.err;
        // The second run writes its own output and leaves the killed run's file alone.
        EXPECT_EQ(namesIn(out.path()), (std::set<std::string>{temporary, c.output}));
        // Without this the next case would find the old temporary file at once and kill its
        // converter too early.
        fs::remove(out / temporary);
        fs::remove(out / c.output);
    }
}

// The mutants that found a hang and an overflow: one is refused at once, the
// other converts.
TEST(ZentavoConvert, MutantFiles) {
    ZENTAVO_TESTDATA_FILE(hang, "raw/bad/mutant_canon_eos_6d_opcode_count_hang.dng");
    ZENTAVO_TESTDATA_FILE(overflow, "raw/bad/mutant_emubayer_pattern_ahd_overflow.dng");
    zentavo::test::TempDir raw, out;
    const std::string into = " --out " + quoted(out.path()) + " ";

    // The reason is checked as well as the status, since any other failure would also give 1.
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

// A stop LibRaw cannot take up (here: reading standard input that never
// ends) ends the program after a grace time, with a message and status 1.
TEST(ZentavoConvert, ASignalEndsWhatCannotBeCancelled) {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    // ThreadSanitizer holds a signal back until the thread leaves read(),
    // which here it never does.
    GTEST_SKIP() << "signals wait for the end of a blocking read under ThreadSanitizer";
#endif
#endif
    zentavo::test::TempDir work;
    const std::string pipe = (work / "input").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opened for reading and writing, the pipe neither blocks the open nor
    // ever ends.
    const zentavo::test::ProgramRun run = zentavo::test::runProgram(
        {"/bin/sh", "-c", "exec \"$0\" -v -I -T \"$1/x.dng\" 0<>\"$2\"", ZENTAVO_CONVERT,
         work.path().string(), pipe},
        nullptr, {"from standard input", SIGTERM});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_NE(run.err.find("zentavo-convert: stopped before the conversion could end\n"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(work / "x.tiff"));
}

// Ctrl-C or SIGTERM in the middle of a conversion: nothing is written, the
// files after it are not started, and the program says why and ends with 1.
TEST(ZentavoConvert, SignalsCancelTheConversion) {
    zentavo::test::TempDir raw;
    zentavo::mkraw::DngOptions dng;
    // No preview, which the test does not need.
    dng.previewSize = 0;
    const fs::path first = raw / "first.dng", second = raw / "second.dng";
    zentavo::mkraw::writeDng(first, zentavo::mkraw::makeChart(3000, 2000), dng);
    // The contents are the same, so just the name tells in the messages whether the second file
    // was begun.
    fs::copy_file(first, second);
    for (const int signal : {SIGINT, SIGTERM}) {
        // A folder for each signal, so that the check for emptiness does not depend on the round
        // before.
        zentavo::test::TempDir out;
        // -v: "Loading ..." once the first file is identified.
        const zentavo::test::ProgramRun run =
            zentavo::test::runProgram({ZENTAVO_CONVERT, "-v", "-6", "-T", "--out",
                                       out.path().string(), first.string(), second.string()},
                                      nullptr, {"Loading", signal});
        // A normal exit with 1 shows that the program handled the signal. Its default action would
        // have ended the process without an exit status.
        EXPECT_EQ(run.exitStatus, 1) << strsignal(signal) << ": " << run.err;
        EXPECT_NE(run.err.find(first.string() + ": conversion cancelled\n"), std::string::npos)
            << run.err;
        // With -v a started file is announced, so the missing name shows that the second one was
        // not begun.
        EXPECT_EQ(run.err.find("second.dng"), std::string::npos) << run.err;
        EXPECT_TRUE(fs::is_empty(out.path())) << strsignal(signal);
    }
}
