/*
 * Checks how option words become the converter's global settings, and which words stop a run with
 * a message. buildArgumentVector cuts an option string at its blanks and appends the raw path,
 * main_new parses such words, and zentavoConverter is the entry point that starts from the string
 * and the path. No real raw file is needed: the tests read the globals after a run that ended at a
 * missing or unreadable one. Since options, zentavo_outputPath and xmpFile outlive a call, the
 * order of calls decides what a test sees.
 */
#include "converter/pipeline/argument_vector.h"
#include "converter/pipeline/converter.h"
#include "converter/pipeline/converter_state.h"
#include "support/test_support.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zentavo::converter;

namespace {

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

// Stops at count instead of walking entries to the end, because the closing null pointer cannot be
// made into a std::string.
std::vector<std::string> tokens(const ArgumentVector& vector) {
    std::vector<std::string> out;
    for (int i = 0; i < vector.count; ++i)
        out.push_back(vector.entries[i]);
    return out;
}

// The settings and the output base are globals that an earlier test may have changed, so both are
// cleared before each test. SetUp does not run between the cases of a loop; such a test resets
// options itself.
class ConverterOptions : public ::testing::Test {
  protected:
    void SetUp() override {
        options = ProcessingOptions{};
        zentavo_outputPath[0] = '\0';
    }

    // Runs main_new over the words; returns the status and what it reported.
    int run(std::vector<std::string> words, std::string* messages = nullptr) {
        // main_new takes writable char pointers, so the words are copied into zero-terminated
        // buffers that live until it returns. The pointers are collected once storage is complete.
        std::vector<std::vector<char>> storage;
        for (const auto& word : words)
            storage.emplace_back(word.begin(), word.end()), storage.back().push_back('\0');
        std::vector<char*> argv;
        for (auto& word : storage)
            argv.push_back(word.data());
        argv.push_back(nullptr); // the spare slot
        ::testing::internal::CaptureStderr();
        const int status = main_new(int(words.size()), argv.data());
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (messages)
            *messages = err;
        return status;
    }
};

} // namespace

TEST(ArgumentVector, CutsAtBlanks) {
    struct Case {
        const char* options;
        std::vector<std::string> expected; // without the raw path
    } cases[] = {
        {"zentavo -4 -o 1 -6 -T ", {"zentavo", "-4", "-o", "1", "-6", "-T"}},
        {"zentavo -w -e", {"zentavo", "-w"}},    // the last token has no blank: dropped
        {"zentavo  -e ", {"zentavo", "", "-e"}}, // two blanks: an empty token
        {"", {}},
        {"no-blank-at-all", {}},
    };
    for (const Case& c : cases) {
        std::vector<char> text(c.options, c.options + std::strlen(c.options) + 1);
        const ArgumentVector vector = buildArgumentVector(text.data(), "/raw/IMG.CR2");
        std::vector<std::string> expected = c.expected;
        expected.push_back("/raw/IMG.CR2");
        EXPECT_EQ(tokens(vector), expected) << c.options;
        // For "zentavo -w -e" the count is 3 (program name, "-w", raw path) while entries holds 4,
        // the last being null.
        EXPECT_EQ(vector.entries.size(), size_t(vector.count) + 1) << "spare slot";
        EXPECT_EQ(vector.entries.back(), nullptr);
    }
}

// "-r" needs four numbers and "-g" two, so the short lists run out of words and are reported like
// a word that is no number. For a lone "-" the reported letter is the word's terminating zero,
// which is why that message is built with its length of 21: without it the string would end at the
// zero.
TEST_F(ConverterOptions, BadOptionsStopBeforeAnyFile) {
    struct Case {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"zentavo", "-x", "file"}, "Unknown option \"-x\".\n"},
        {{"zentavo", "-y", "file"}, "Unknown option \"-y\".\n"},
        {{"zentavo", "-!", "file"}, "Unknown option \"-!\".\n"},
        {{"zentavo", "-", "file"}, std::string("Unknown option \"-\0\".\n", 21)},
        {{"zentavo", "-q", "x", "file"}, "Non-numeric argument to \"-q\"\n"},
        {{"zentavo", "-b", "file"}, "Non-numeric argument to \"-b\"\n"},
        {{"zentavo", "-r", "1", "1", "1"}, "Non-numeric argument to \"-r\"\n"}, // one short
        {{"zentavo", "-g", "2.2"}, "Non-numeric argument to \"-g\"\n"},
        {{"zentavo", "-4"}, "No files to process.\n"},
        {{"zentavo"}, "No files to process.\n"},
        {{"zentavo", "-K"}, "No files to process.\n"},
    };
    for (const Case& c : cases) {
        std::string messages;
        EXPECT_EQ(run(c.words, &messages), 1) << c.words[1];
        EXPECT_EQ(messages, c.message) << c.words.size();
    }
}

// Some numbers are stored as reciprocals: "-g 2 0" gives gamm[0] = 1/2 = 0.5 and "-C 2 4" gives
// 0.5 and 0.25, while "-b 2" stays 2. "-A" also switches on use_auto_wb.
TEST_F(ConverterOptions, LettersSetTheirValues) {
    struct Case {
        std::vector<std::string> words;
        std::function<bool()> check;
    } cases[] = {
        {{"-4"},
         [] {
             return options.gamm[0] == 1 && options.gamm[1] == 1 && options.no_auto_bright == 1 &&
                    options.output_bps == 16;
         }},
        {{"-6"}, [] { return options.output_bps == 16 && options.gamm[0] == 0.45; }},
        {{"-T"}, [] { return options.output_tiff == 1; }},
        {{"-a"}, [] { return options.use_auto_wb == 1; }},
        {{"-w"}, [] { return options.use_camera_wb == 1; }},
        {{"-f"}, [] { return options.four_color_rgb == 1; }},
        {{"-o", "3"}, [] { return options.output_color == 3; }},
        {{"-o", "12"}, [] { return options.output_color == 1; }}, // "12" is the file
        {{"-h", "-W", "-m", "3", "-H", "2"},
         [] {
             return options.half_size && options.no_auto_bright && options.med_passes == 3 &&
                    options.highlight == 2;
         }},
        {{"-b", "2", "-n", "100"}, [] { return options.bright == 2 && options.threshold == 100; }},
        {{"-g", "2", "0"}, [] { return options.gamm[0] == 0.5 && options.gamm[1] == 0; }},
        {{"-r", "1", "2", "3", "4"}, [] { return options.user_mul[3] == 4; }},
        {{"-A", "1", "2", "3", "4"}, [] { return options.greybox[2] == 3 && options.use_auto_wb; }},
        {{"-C", "2", "4"}, [] { return options.aber[0] == 0.5 && options.aber[2] == 0.25; }},
        {{"-M"}, [] { return options.use_camera_matrix == 0; }},
        {{"+M"}, [] { return options.use_camera_matrix == 3; }},
        {{"-D"}, [] { return options.document_mode == 2; }},
        {{"-v", "-c", "-i", "-z", "-j", "-I", "-E", "-d", "-e"},
         [] { return options.verbose == 1; }},
        {{"-k", "5", "-S", "9", "-t", "90", "-q", "0", "-s", "1", "-K", "a", "-P", "b"},
         [] { return options.shot_select == 1; }},
    };
    for (const Case& c : cases) {
        options = ProcessingOptions{};
        std::vector<std::string> words{"zentavo"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        // A path that cannot be opened lets the words be parsed in full and then ends the run with
        // status 1, so the settings can be read without converting a picture.
        words.push_back("/nonexistent/zentavo-test/IMG_1.CR2");
        std::string messages;
        EXPECT_EQ(run(words, &messages), 1) << c.words[0];
        EXPECT_TRUE(c.check()) << c.words[0];
        EXPECT_EQ(messages.find("Unknown"), std::string::npos) << messages;
        EXPECT_EQ(messages.find("Non-numeric"), std::string::npos) << messages;
    }
}

TEST_F(ConverterOptions, TwoCharacterEntryAfterOIsTheFile) {
    std::string messages;
    EXPECT_EQ(run({"zentavo", "-o", "12"}, &messages), 1);
    // rfind from position 0 can match at the start only, which makes this a prefix test; the rest
    // is the system's wording.
    EXPECT_EQ(messages.rfind("12: ", 0), 0u) << messages; // the system error for "12"
}

// The second call must not inherit "-a", "-h", "-o 4" or the gamma of "-4" from the first, but
// output_tiff and the output base do carry over. Both calls return 0 because the new folder holds
// neither file.
TEST_F(ConverterOptions, EntryPointResetsAndCarriesOver) {
    zentavo::test::TempDir dir;
    char first[] = "zentavo -a -4 -h -o 4 -T ";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(zentavoConverter(first, (dir / "IMG_1.CR2").c_str(), "/out/", 1, 1, 1, 3), 0);
    char second[] = "zentavo -w -6 ";
    EXPECT_EQ(zentavoConverter(second, (dir / "IMG_2.CR2").c_str(), "", 0, 0, 0, 0), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(options.use_auto_wb, 0);
    EXPECT_EQ(options.half_size, 0);
    EXPECT_EQ(options.use_camera_wb, 1);
    EXPECT_EQ(options.output_color, 1);
    EXPECT_EQ(options.gamm[0], 0.45);
    EXPECT_EQ(options.no_auto_bright, 0);
    EXPECT_EQ(options.output_tiff, 1) << "kept from the first call";
    EXPECT_EQ(options.output_bps, 16);
    EXPECT_STREQ(zentavo_outputPath, "/out/IMG_1.CR2") << "an empty folder keeps the base";
    EXPECT_EQ(zentavo_BayerQuality, 0);
    EXPECT_EQ(zentavo_outputDNG, 0);
}

// With no token cut from the string, the raw path lands in the first entry, where the program name
// belongs, and no file is left. The entry point returns 0 for this, whereas main_new returns 1
// with the same message.
TEST_F(ConverterOptions, EmptyOptionStringHasNoFile) {
    char none[] = "";
    std::string messages;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(zentavoConverter(none, "/raw/IMG_1.CR2", "", 0, 0, 0, 1), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "No files to process.\n");
}

TEST_F(ConverterOptions, LastTokenWithoutBlankIsLost) {
    char text[] = "zentavo -w -4";
    ::testing::internal::CaptureStderr();
    zentavoConverter(text, "/nonexistent/IMG_1.CR2", "", 0, 0, 0, 1);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(options.use_camera_wb, 1);
    EXPECT_EQ(options.output_bps, 8);
}

// The last extension of the file's name is replaced by .xmp, so A.B.NEF gives A.B.xmp. A dot in a
// folder's name does not count, and a raw file that does not exist gets no path. No .xmp file is
// created here, so a filled xmpFile does not prove that a sidecar exists.
TEST_F(ConverterOptions, SidecarPath) {
    zentavo::test::TempDir dir;
    std::filesystem::create_directory(dir / "folder.with.dot");
    for (const char* name : {"IMG_1.CR2", "folder.with.dot/NODOT", "folder.with.dot/A.B.NEF"})
        writeText(dir / name, "not a raw file");
    struct Case {
        std::string raw;
        std::string expected;
    } cases[] = {
        {(dir / "IMG_1.CR2").string(), (dir / "IMG_1.xmp").string()},
        {(dir / "folder.with.dot/NODOT").string(), ""},
        {(dir / "folder.with.dot/A.B.NEF").string(), (dir / "folder.with.dot/A.B.xmp").string()},
        {(dir / "missing.CR2").string(), ""},
    };
    // Both cases without a path follow one that filled xmpFile, so a value kept from the previous
    // call would be noticed.
    for (const Case& c : cases) {
        char text[] = "zentavo -i ";
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        zentavoConverter(text, c.raw.c_str(), "", 0, 0, 0, 1);
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::string(xmpFile), c.expected) << c.raw;
    }
}
