// The raw-correction list file: reading by its line and number rules,
// damaged files, writing, and the lookup.
#include "metadata/raw_correction.h"
#include "support/test_support.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace zentavo {
namespace {

// Runs the list functions on a file in a temporary folder. They share the global rawCorrection,
// which is emptied on both sides of a test so that sizes and indices start from zero.
class RawCorrectionList : public testing::Test {
  protected:
    RawCorrectionList() { rawCorrection.clear(); }
    ~RawCorrectionList() override { rawCorrection.clear(); }

    bool load(const std::string& text) {
        // Binary mode keeps CR/LF and missing line ends exactly as the test spells them.
        std::ofstream(file, std::ios::binary) << text;
        // Entries are added to whatever the list already holds; a test that loads twice has to
        // allow for that.
        return readCorrectionFile(file.c_str());
    }

    test::TempDir folder;
    // Built from folder, so it must stay declared after it.
    std::string file = (folder / "ZentavoCorrection.ini").string();
};

// Holds what a lookup wrote. The 99s are values the lookup does not produce here, which separates
// "left alone" (99) from "cleared" (-1 or 0).
struct Lookup {
    bool found;
    int badColorFix = 99;
    int margins[4] = {99, 99, 99, 99};
    int fourColor = 99;
};

Lookup lookUp(const char* make, const char* model) {
    Lookup result{false};
    result.found =
        getRawCorrection(make, model, &result.badColorFix, result.margins, &result.fourColor);
    return result;
}

TEST_F(RawCorrectionList, ReadsEntriesInFileOrder) {
    // An entry takes eight lines: make, model, colour fix, four margins and the four-colour flag.
    // In the second one 13 is the fix, 0 50 30 0 are the margins and 1 is the flag.
    ASSERT_TRUE(load("Zentavo2.0\n2\nCanon\nCanon EOS D30\n3\n1\n2\n3\n4\n0\n"
                     "Nikon\nD70\n13\n0\n50\n30\n0\n1\n"));
    ASSERT_EQ(rawCorrection.size(), 2u);
    EXPECT_EQ(rawCorrection[0].make, "Canon");
    EXPECT_EQ(rawCorrection[0].model, "Canon EOS D30");
    EXPECT_EQ(rawCorrection[0].badColorFix, 3);
    EXPECT_EQ(rawCorrection[0].cropMargins[0], 1);
    EXPECT_EQ(rawCorrection[0].cropMargins[3], 4);
    EXPECT_EQ(rawCorrection[1].model, "D70");
    EXPECT_EQ(rawCorrection[1].badColorFix, 13);
    EXPECT_EQ(rawCorrection[1].cropMargins[1], 50);
    EXPECT_EQ(rawCorrection[1].cropMargins[2], 30);
    EXPECT_EQ(rawCorrection[1].fourColorSensor, 1);
}

TEST_F(RawCorrectionList, AppendsToTheListInMemory) {
    // Stands for an entry loaded earlier; it must keep index 0 while the file's entry lands at
    // index 1.
    rawCorrection.push_back({"Old", "Entry"});
    ASSERT_TRUE(load("any header\n1\nA\nB\n0\n0\n0\n0\n0\n0\n"));
    ASSERT_EQ(rawCorrection.size(), 2u);
    EXPECT_EQ(rawCorrection[1].make, "A");
}

TEST_F(RawCorrectionList, MissingFileIsNotAnEntry) {
    // A file that cannot be opened is the case that returns false; damaged content still returns
    // true.
    EXPECT_FALSE(readCorrectionFile((folder / "none.ini").c_str()));
    EXPECT_TRUE(rawCorrection.empty());
}

// Numbers skip the white space before the next line, blank lines and
// leading blanks included; make and model lose one line end only.
TEST_F(RawCorrectionList, LineAndNumberRules) {
    ASSERT_TRUE(load("Zentavo2.0\n  1\n\n\nCanon\r\nEOS 5D\r\n  6\n\n 0\n0\n0\n0\n1\n"));
    ASSERT_EQ(rawCorrection.size(), 1u);
    EXPECT_EQ(rawCorrection[0].make, "Canon\r");
    EXPECT_EQ(rawCorrection[0].model, "EOS 5D\r");
    EXPECT_EQ(rawCorrection[0].badColorFix, 6);
    EXPECT_EQ(rawCorrection[0].fourColorSensor, 1);
    // An entry written with CR/LF line ends matches no camera.
    EXPECT_FALSE(lookUp("Canon", "EOS 5D").found);
}

TEST_F(RawCorrectionList, LinesAreCutAt254Characters) {
    const std::string longModel(300, 'M');
    // Of the 300 letters 254 become the model and the other 46 stand where the colour fix is
    // expected, so the entry is incomplete and dropped, yet the load itself succeeds.
    ASSERT_TRUE(load("Zentavo2.0\n1\nMake\n" + longModel + "\n0\n0\n0\n0\n0\n0\n"));
    // The rest of the long line is read as the next line, which is no number.
    EXPECT_TRUE(rawCorrection.empty());
    // Exactly 254 characters still fit, and the line end after them is consumed with the model, so
    // the numbers that follow stay in step. The list was still empty, hence one entry.
    ASSERT_TRUE(load("Zentavo2.0\n1\nMake\n" + std::string(254, 'M') + "\n0\n0\n0\n0\n0\n0\n"));
    ASSERT_EQ(rawCorrection.size(), 1u);
    EXPECT_EQ(rawCorrection[0].model.size(), 254u);
}

// One damaged text and the number of entries that must survive it; name becomes part of the test's
// name.
struct DamagedFile {
    const char* name;
    const char* text;
    size_t entries;
};

// The count is only an upper limit: with 2147483647 announced and one entry present, one is
// loaded. Reading ends at the first incomplete entry and does not pick up again, so the "x" in the
// first entry also loses the complete C/D entry behind it. A last number ended by the end of the
// file is still a number. Where a row expects an entry, the first must be A/B, because the test
// checks those names.
const DamagedFile kDamagedFiles[] = {
    {"count zero", "Zentavo2.0\n0\nA\nB\n0\n0\n0\n0\n0\n0\n", 0},
    {"negative count", "Zentavo2.0\n-5\nA\nB\n0\n0\n0\n0\n0\n0\n", 0},
    {"huge count", "Zentavo2.0\n2147483647\nA\nB\n0\n0\n0\n0\n0\n0\n", 1},
    {"count beyond int", "Zentavo2.0\n99999999999999999999\nA\nB\n0\n0\n0\n0\n0\n0\n", 1},
    {"no count", "Zentavo2.0\n", 0},
    {"empty file", "", 0},
    {"count not a number", "Zentavo2.0\nmany\nA\nB\n0\n0\n0\n0\n0\n0\n", 0},
    {"second entry cut in its numbers", "Zentavo2.0\n2\nA\nB\n1\n2\n3\n4\n5\n0\nC\nD\n1\n2\n", 1},
    {"second entry without model", "Zentavo2.0\n2\nA\nB\n1\n2\n3\n4\n5\n0\nC", 1},
    {"letters among the numbers", "Zentavo2.0\n2\nA\nB\n1\nx\n3\n4\n5\n0\nC\nD\n0\n0\n0\n0\n0\n0\n",
     0},
    {"no line end at the end", "Zentavo2.0\n1\nA\nB\n1\n2\n3\n4\n5\n1", 1},
};

// Adds the table row as a parameter while keeping load and the clearing of the list from the base
// fixture.
class DamagedCorrectionFile : public RawCorrectionList,
                              public testing::WithParamInterface<DamagedFile> {};

TEST_P(DamagedCorrectionFile, LoadsTheCompleteEntriesBeforeTheDamage) {
    // Damage is not reported through the return value, not even for an empty file; only the number
    // of entries shows it.
    EXPECT_TRUE(load(GetParam().text));
    EXPECT_EQ(rawCorrection.size(), GetParam().entries);
    if (!rawCorrection.empty()) {
        EXPECT_EQ(rawCorrection[0].make, "A");
        EXPECT_EQ(rawCorrection[0].model, "B");
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedCorrectionFile, testing::ValuesIn(kDamagedFiles),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "count zero" becomes count_zero. Two rows must not end up
                             // with the same name after the replacement.
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!isalnum((unsigned char)c))
                                     c = '_';
                             return name;
                         });

// Values the converter could not use load as "no correction" for that value.
TEST_F(RawCorrectionList, OutOfRangeValuesMeanNoCorrection) {
    // The colour fix 14 loads as 0, while 13 is kept in the tests above. Negative margins such as
    // -20 become 0, and any non-zero four-colour flag, here 2, becomes 1.
    ASSERT_TRUE(load("Zentavo2.0\n3\n"
                     "A\nB\n14\n-20\n5\n-2147483648\n7\n2\n"
                     "A\nC\n-1\n0\n0\n0\n0\n0\n"
                     "A\nD\n99999999999\n99999999999\n0\n0\n0\n0\n"));
    ASSERT_EQ(rawCorrection.size(), 3u);
    const RAWCORRECT& first = rawCorrection[0];
    EXPECT_EQ(first.badColorFix, 0);
    EXPECT_EQ(first.cropMargins[0], 0);
    EXPECT_EQ(first.cropMargins[1], 5);
    EXPECT_EQ(first.cropMargins[2], 0);
    EXPECT_EQ(first.cropMargins[3], 7);
    EXPECT_EQ(first.fourColorSensor, 1);
    EXPECT_EQ(rawCorrection[1].badColorFix, 0);
    EXPECT_EQ(rawCorrection[2].badColorFix, 0);
    // A number too large for int is held at 2147483647. That is accepted as a margin, but as a
    // colour fix the same text is out of range and gives 0.
    EXPECT_EQ(rawCorrection[2].cropMargins[0], 2147483647);
}

TEST_F(RawCorrectionList, WriteAndReadBack) {
    rawCorrection = {{"Canon", "EOS D30", 5, {1, 2, 3, 4}, 1},
                     {"Nikon", "D70", 0, {0, 0, 0, 0}, 0}};
    ASSERT_TRUE(writeCorrectionFile(file.c_str()));
    // The whole text is compared because the reader goes by line order alone: a line too many or
    // too few would move the fields after it.
    EXPECT_EQ(test::readWholeFile(file), "Zentavo2.0\n2\nCanon\nEOS D30\n5\n1\n2\n3\n4\n1\n"
                                         "Nikon\nD70\n0\n0\n0\n0\n0\n0\n");
    // A copy is needed since reading fills the same global; clearing it first keeps the old
    // entries from being counted twice.
    const auto written = rawCorrection;
    rawCorrection.clear();
    ASSERT_TRUE(readCorrectionFile(file.c_str()));
    ASSERT_EQ(rawCorrection.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(rawCorrection[i].model, written[i].model);
        EXPECT_EQ(rawCorrection[i].badColorFix, written[i].badColorFix);
        EXPECT_EQ(rawCorrection[i].cropMargins[3], written[i].cropMargins[3]);
        EXPECT_EQ(rawCorrection[i].fourColorSensor, written[i].fourColorSensor);
    }
}

TEST_F(RawCorrectionList, UnwritableFileKeepsTheList) {
    rawCorrection = {{"Canon", "EOS D30"}};
    // The parent folder does not exist, so the file cannot be created; the entries in memory must
    // survive for another attempt.
    EXPECT_FALSE(writeCorrectionFile((folder / "missing" / "ZentavoCorrection.ini").c_str()));
    EXPECT_EQ(rawCorrection.size(), 1u);
}

TEST_F(RawCorrectionList, AFullDiskKeepsTheEarlierFile) {
    ZENTAVO_SMALL_FILE_SYSTEM(disk, 64 << 10);
    const std::string onDisk = (disk / "ZentavoCorrection.ini").string();
    rawCorrection = {{"Canon", "EOS D30", 5, {1, 2, 3, 4}, 1}};
    // Written while there is still room, to give the failing write below something it could
    // destroy.
    ASSERT_TRUE(writeCorrectionFile(onDisk.c_str()));
    const std::string earlier = test::readWholeFile(onDisk);
    disk.fill(1024);
    // The second entry makes the new text differ from the old, so a partly replaced file would
    // show in the comparison.
    rawCorrection.push_back({"Nikon", "D70", 0, {0, 0, 0, 0}, 0});
    EXPECT_FALSE(writeCorrectionFile(onDisk.c_str()));
    EXPECT_EQ(test::readWholeFile(onDisk), earlier);
    // Two directory entries mean that the failed write left no partial file of its own behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path()), {}), 2)
        << "the list and the filler only";
}

TEST_F(RawCorrectionList, LastMatchingEntryWins) {
    // The first and third entries name the same camera with different values, and another camera
    // stands between them.
    rawCorrection = {{"Canon", "EOS D30", 2, {1, 1, 1, 1}, 0},
                     {"Nikon", "D70", 3, {0, 0, 0, 0}, 0},
                     {"Canon", "EOS D30", 4, {0, 8, 0, 0}, 1}};
    const Lookup hit = lookUp("Canon", "EOS D30");
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(hit.badColorFix, 4);
    // 0 comes from the third entry and not 1 from the first: the last match supplies the values as
    // a whole, they are not merged.
    EXPECT_EQ(hit.margins[0], 0);
    EXPECT_EQ(hit.margins[1], 8);
    EXPECT_EQ(hit.fourColor, 1);
}

TEST_F(RawCorrectionList, MatchesWholeTextsByCase) {
    rawCorrection = {{"Canon", "EOS D30", 2, {1, 1, 1, 1}, 1}};
    // The misses differ in case, by a shorter model, by a longer model and by an empty make.
    for (const auto& [make, model] : {std::pair{"canon", "EOS D30"}, std::pair{"Canon", "EOS D3"},
                                      std::pair{"Canon", "EOS D300"}, std::pair{"", "EOS D30"}}) {
        const Lookup miss = lookUp(make, model);
        EXPECT_FALSE(miss.found) << make << " " << model;
        // A miss overwrites the caller's values with "no correction", so a previous camera's
        // values cannot linger. One empty name, as in the last pair, still counts as a lookup.
        EXPECT_EQ(miss.badColorFix, -1);
        EXPECT_EQ(miss.margins[2], -1);
        EXPECT_EQ(miss.fourColor, 0);
    }
}

TEST_F(RawCorrectionList, NoNamesLeaveTheValuesAlone) {
    // The entry's empty names would equal the ones asked for, so the miss below shows that two
    // empty names are turned away before any comparison.
    rawCorrection = {{"", "", 2, {1, 1, 1, 1}, 1}};
    const Lookup none = lookUp("", "");
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.badColorFix, 99);
    EXPECT_EQ(none.fourColor, 99);
}

TEST_F(RawCorrectionList, EmptyListClearsTheValues) {
    // With nothing to search, the values are still cleared to -1, unlike the lookup without names,
    // which keeps the 99s.
    const Lookup none = lookUp("Canon", "EOS D30");
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.badColorFix, -1);
    EXPECT_EQ(none.margins[0], -1);
}

} // namespace
} // namespace zentavo
