/*
 * Checks the text format of the settings file by comparing whole files byte for byte and by
 * reading hand-made content into the globals zentavoActive, param and setting. The header on the
 * first line decides whether the second line is a raw switch byte; after that come the options and
 * then the settings, one number each. All tests share these globals, so the fixture resets them
 * around each test, and several tests first fill them with a marker to tell stored values from
 * untouched ones.
 */
#include "format/ini_file.h"
#include "format/settings.h"
#include "support/test_support.h"

#include <array>
#include <fstream>

using namespace zentavo;
using zentavo::test::readWholeFile;
using zentavo::test::TempDir;

namespace {

// The switch is the byte 0x01 itself, not the digit 1. Eight options and 23 settings follow, so
// the 1 in the last row is setting 18, counted from 0.
const std::string kDefaultFile = std::string("Zentavo3.0\n\x01\n") +
                                 "0\n1\n0\n1\n0\n0\n0\n0\n" // options
                                 "0\n0\n0\n0\n1\n1\n0\n0\n0\n0\n0\n0\n"
                                 "0\n0\n0\n0\n0\n0\n1\n0\n0\n0\n0\n";

void writeText(const std::filesystem::path& path, const std::string& text) {
    // Binary mode keeps \r and control bytes as given, and the temporary stream closes at the end
    // of the statement, so the content is written out before a read opens the file.
    std::ofstream(path, std::ios::binary) << text;
}

// Marks every value so that a test sees which ones a read left alone.
void fillWith(int32_t marker) {
    zentavoActive = 0x55;
    std::fill(std::begin(param), std::end(param), marker);
    std::fill(std::begin(setting), std::end(setting), marker);
}

class IniFileTest : public ::testing::Test {
  protected:
    void SetUp() override { resetSettings(); }
    void TearDown() override { resetSettings(); }

    std::string path() const { return (dir / "Zentavo.ini").string(); }
    bool read(const std::string& content) {
        writeText(path(), content);
        return readIniFileAt(path().c_str());
    }

    TempDir dir;
};

} // namespace

TEST(IniFileName, NamesOneFilePerHostAndVersion) {
    char name[kIniPathSize];
    iniFileName(name, sizeof name, "Elements", 11);
    EXPECT_STREQ(name, "ZentavoElements11.ini");
    iniFileName(name, sizeof name, "Photoshop", 13);
    EXPECT_STREQ(name, "ZentavoPhotoshop13.ini");
    // Ten bytes hold nine characters and the closing NUL: seven for Zentavo, two for Ph.
    iniFileName(name, 10, "Photoshop", 13);
    EXPECT_STREQ(name, "ZentavoPh") << "cut to the buffer";
}

TEST_F(IniFileTest, DefaultsAreWrittenByteForByte) {
    ASSERT_TRUE(writeIniFileAt(path().c_str()));
    EXPECT_EQ(readWholeFile(path()), kDefaultFile);
}

TEST_F(IniFileTest, ChangedValuesAreWrittenByteForByteAndReadBack) {
    zentavoActive = 0;
    param[kParamConverter] = 2;
    param[kParamHideMainDialog] = 1;
    setting[kSettingDngPreview] = 2;
    setting[kSettingColourSpace] = 3;
    setting[kSettingReserved17] = -12;
    setting[kSettingOutputFormat] = 1;
    ASSERT_TRUE(writeIniFileAt(path().c_str()));
    // The NUL is added as a char of its own because a string literal converted to std::string
    // would end at it. Counted from 0, the -12 is setting 12 + 5 = 17.
    const std::string expected = std::string("Zentavo3.0\n") + '\0' + "\n" +
                                 "2\n1\n0\n1\n0\n0\n0\n1\n"
                                 "0\n0\n0\n0\n2\n1\n0\n0\n0\n0\n0\n0\n"
                                 "0\n3\n0\n0\n0\n-12\n1\n0\n0\n0\n1\n";
    EXPECT_EQ(readWholeFile(path()), expected);

    // Copies are needed because fillWith overwrites both arrays. No saved value is 9, so an entry
    // the read skipped would show up.
    const auto savedParam = std::to_array(param);
    const auto savedSetting = std::to_array(setting);
    fillWith(9);
    ASSERT_TRUE(readIniFileAt(path().c_str()));
    EXPECT_EQ(zentavoActive, 0) << "a NUL byte on line 2 switches off";
    EXPECT_EQ(std::to_array(param), savedParam);
    EXPECT_EQ(std::to_array(setting), savedSetting);
}

TEST_F(IniFileTest, OnlyKnownHeadersCarryTheSwitch) {
    struct Case {
        const char* header;
        bool switchRead;
    } cases[] = {
        {"Zentavo3.0\n", true},      {"Zentavo2.1\n", true},
        {"MyZentavo3 copy\n", true}, {"Zentavo1.03\n", true},
        {"Zentavo1.03 \n", false},   {"Zentavo1.0\n", false},
        {"Other 3.0\n", false},      {"\n", false},
    };
    // Zentavo3 is found inside a longer line, while a single space after Zentavo1.03 is enough to
    // lose the match. The read still returns true for an unknown header.
    for (const Case& c : cases) {
        fillWith(9);
        ASSERT_TRUE(read(std::string(c.header) + "\x01\n" + "7\n3\n"));
        if (c.switchRead) {
            EXPECT_EQ(zentavoActive, 1) << c.header;
            EXPECT_EQ(param[0], 7) << c.header;
            EXPECT_EQ(param[1], 3) << c.header;
        } else {
            // The second line is taken as the first option; the byte 0x01 is
            // no number, so nothing is read at all.
            EXPECT_EQ(zentavoActive, 0x55) << c.header;
            EXPECT_EQ(param[0], 9) << c.header;
        }
    }
}

TEST_F(IniFileTest, WithoutAHeaderTheSecondLineIsTheFirstOption) {
    fillWith(9);
    ASSERT_TRUE(read("\n2\n0\n1\n"));
    EXPECT_EQ(zentavoActive, 0x55);
    EXPECT_EQ(param[0], 2);
    EXPECT_EQ(param[1], 0);
    EXPECT_EQ(param[2], 1);
    EXPECT_EQ(param[3], 9);
}

TEST_F(IniFileTest, TheDigitZeroOnTheSwitchLineCountsAsOn) {
    ASSERT_TRUE(read("Zentavo3.0\n0\n3\n"));
    EXPECT_EQ(zentavoActive, '0');
    EXPECT_NE(zentavoActive, 0);
    EXPECT_EQ(param[0], 3);
}

TEST_F(IniFileTest, ShortAndDamagedFilesKeepTheEntriesTheyDoNotGive) {
    struct Case {
        std::string content;
        int paramsRead; // param[0..paramsRead) become 0, 1, 2, ...
    } cases[] = {
        {"", 0},
        {"Zentavo3.0\n", 0},
        {"Zentavo3.0\n\x01", 0},
        {"Zentavo3.0\n\x01\n0\n1\n2", 3},
        {"Zentavo3.0\n\x01\n0\n1\nx\n3\n", 2},        // an unreadable line ends the reading
        {"Zentavo3.0\n\x01\n0\n99999999999\n2\n", 1}, // so does a number that does not fit
        {"Zentavo3.0\n\x01\n  0\r\n\n1 \t2\n", 3},    // white space is skipped
    };
    for (const Case& c : cases) {
        fillWith(9);
        // Even an empty file reads as true, so the result does not tell how many entries were
        // stored. The 3 after the x is dropped, and 99999999999 is above 2147483647, so param[1]
        // keeps 9 instead of a clamped value.
        ASSERT_TRUE(read(c.content));
        for (int i = 0; i < N_param; ++i)
            EXPECT_EQ(param[i], i < c.paramsRead ? i : 9) << "param " << i << " of " << c.content;
        for (int i = 0; i < N_setting; ++i)
            EXPECT_EQ(setting[i], 9) << "setting " << i << " of " << c.content;
    }
}

TEST_F(IniFileTest, SettingsFollowTheOptions) {
    std::string content = "Zentavo3.0\n\x01\n";
    // The numbers run on across both arrays: with eight options, param[7] gets 107, setting[0] 108
    // and setting[4] 112, where the file ends.
    for (int i = 0; i < N_param + 5; ++i)
        content += std::to_string(100 + i) + "\n";
    fillWith(9);
    ASSERT_TRUE(read(content));
    EXPECT_EQ(param[N_param - 1], 100 + N_param - 1);
    EXPECT_EQ(setting[0], 100 + N_param);
    EXPECT_EQ(setting[4], 100 + N_param + 4);
    EXPECT_EQ(setting[5], 9);
}

TEST_F(IniFileTest, ExtremeValuesAreKeptAsRead) {
    std::string content = "Zentavo3.0\n\x01\n-2147483648\n2147483647\n";
    ASSERT_TRUE(read(content));
    EXPECT_EQ(param[0], INT32_MIN);
    EXPECT_EQ(param[1], INT32_MAX);
    // The read does no range check; paramChoice turns the INT32_MIN in the converter option into 0
    // when the value is used.
    EXPECT_EQ(paramChoice(kParamConverter, 4), 0);
}

TEST_F(IniFileTest, AFullDiskKeepsTheEarlierFile) {
    ZENTAVO_SMALL_FILE_SYSTEM(disk, 64 << 10);
    const std::string file = (disk / "ZentavoPhotoshop13.ini").string();
    ASSERT_TRUE(writeIniFileAt(file.c_str()));
    disk.fill(1024);
    param[kParamConverter] = 2;
    EXPECT_FALSE(writeIniFileAt(file.c_str()));
    EXPECT_EQ(readWholeFile(file), kDefaultFile);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path()), {}), 2)
        << "the settings file and the filler only";

    disk.release();
    ASSERT_TRUE(writeIniFileAt(file.c_str()));
    // Clearing the option in memory means the 2 can only come from the file written after the
    // space was freed, as the earlier file holds 0.
    param[kParamConverter] = 0;
    ASSERT_TRUE(readIniFileAt(file.c_str()));
    EXPECT_EQ(param[kParamConverter], 2);
}

TEST_F(IniFileTest, AMissingFileOrFolderChangesNothing) {
    param[0] = 3;
    EXPECT_FALSE(readIniFileAt((dir / "absent.ini").c_str()));
    EXPECT_EQ(param[0], 3);
    EXPECT_FALSE(writeIniFileAt((dir / "no/such/folder/Zentavo.ini").c_str()));
}
