/*
 * Checks the Nikon lens table itself: that known rows are present, that keys ascend, and that
 * names write apertures in the form the name parser looks for. Rows may share a key, and a lookup
 * by key takes the first of them, so their order is part of what is tested. A row is therefore
 * identified by key and name together.
 */
#include "metadata/nikon_lens_table.h"

#include <cctype>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace zentavo {
namespace {

// Index of the first row with `key` and `name`, or -1.
long rowOf(uint64_t key, const char* name) {
    for (std::size_t row = 0; row < NikonLensCount; ++row)
        if (NikonLens[row].key == key && std::strcmp(NikonLens[row].name, name) == 0)
            return static_cast<long>(row);
    return -1;
}

TEST(NikonLensTable, HoldsTheKnownRows) {
    const struct {
        uint64_t key;
        const char* name;
    } known[] = {
        {0x0000000000000001, "Manual Lens No CPU"},
        {0x000000000000E112, "TC-17E II"},
        {0x000000000000F10C, "TC-14E [II] or Sigma APO Tele Converter 1.4x EX DG or Kenko "
                             "Teleplus PRO 300 DG 1.4x"},
        {0x000000000000F218, "TC-20E [II] or Sigma APO Tele Converter 2x EX DG or Kenko "
                             "Teleplus PRO 300 DG 2.0x"},
        {0x00402D2D2C2C0000, "Carl Zeiss Distagon T* 3.5/18 ZF.2"},
        {0x26402D502C3C1C06, "Sigma 18-50mm f/3.5-5.6 DC"},
        {0x7A3C1F3730307E06, "AF-S DX Zoom-Nikkor 12-24mm f/4G IF-ED"},
        {0x7A3C1F3730307E06, "Tokina AT-X 124 AF PRO DX II (AF 12-24mm f/4)"},
        {0x7F402D5C2C348406, "AF-S DX Zoom-Nikkor 18-70mm f/3.5-4.5G IF-ED"},
        {0xA2485C802424A40E, "AF-S Nikkor 70-200mm f/2.8G ED VR II"},
        {0xFF402D802C404B06, "Sigma 18-200mm f/3.5-6.3 DC"},
    };
    for (const auto& row : known)
        EXPECT_GE(rowOf(row.key, row.name), 0) << std::hex << row.key << " " << row.name;

    // Stops the test if the table is too short, before the last row is indexed below; with a count
    // of 0 that index would wrap round.
    ASSERT_GT(NikonLensCount, 600u);
    EXPECT_EQ(rowOf(0x0000000000000001, "Manual Lens No CPU"), 0);
    EXPECT_EQ(NikonLens[NikonLensCount - 1].key, 0xFF402D802C404B06u);
}

TEST(NikonLensTable, SortedByKeyWithSharedKeysInListOrder) {
    // Equal neighbours are allowed because lenses can share a key; only a falling key is an error.
    for (std::size_t row = 1; row < NikonLensCount; ++row)
        EXPECT_LE(NikonLens[row - 1].key, NikonLens[row].key) << "row " << row;
    const long nikkor = rowOf(0x7A3C1F3730307E06, "AF-S DX Zoom-Nikkor 12-24mm f/4G IF-ED");
    const long tokina = rowOf(0x7A3C1F3730307E06, "Tokina AT-X 124 AF PRO DX II (AF 12-24mm f/4)");
    EXPECT_EQ(tokina, nikkor + 1);
    // The list itself has these two the other way round; their suffixes decide.
    const long first = rowOf(0x2F4030442C342902, "Tokina AF 235 II (AF 20-35mm f/3.5-4.5)");
    const long second = rowOf(0x2F4030442C342902, "Tokina AF 193 (AF 19-35mm f/3.5-4.5)");
    // A missing row gives -1, and -1 + 1 would match a second row at index 0, so the first must be
    // known to exist.
    ASSERT_GE(first, 0);
    EXPECT_EQ(second, first + 1);
}

TEST(NikonLensTable, AperturesAreWrittenWithSlash) {
    for (std::size_t row = 0; row < NikonLensCount; ++row) {
        const std::string name = NikonLens[row].name;
        for (std::size_t at = name.find('F'); at != std::string::npos;
             at = name.find('F', at + 1)) {
            // Only an "F" that starts a word and has a digit after it is rejected, such as "F2.8".
            // The "F" of "AF" follows a letter, and that of "Fisheye" has no digit after it.
            const bool wordStart =
                at == 0 || !std::isalnum(static_cast<unsigned char>(name[at - 1]));
            // The cast is needed because isdigit is undefined for negative char values, which
            // non-ASCII bytes can have.
            const bool digitAfter =
                at + 1 < name.size() && std::isdigit(static_cast<unsigned char>(name[at + 1]));
            EXPECT_FALSE(wordStart && digitAfter) << name;
        }
    }
    EXPECT_GE(rowOf(0x0000484853530001, "Loreo 40mm f/11-22 3D Lens in a Cap 9005"), 0);
}

} // namespace
} // namespace zentavo
