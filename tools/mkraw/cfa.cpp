/*
 * Describes the colour filter patterns and reduces an RGB picture to one sample per pixel. A
 * single table of row strings feeds the name lookups and cfaLayout, which turns the letters into a
 * tile of colour indices. The mosaic and LibRaw's filter code are then derived from that tile, so
 * a pattern is defined in one place.
 */
#include "mkraw/mkraw.h"

#include <string>

namespace zentavo::mkraw {

namespace {

struct NamedPattern {
    Pattern pattern;
    std::string_view name;
    std::string_view rows[6]; // R, G, B per position
};

// The X-Trans tile: every row and column holds red and blue, and every 3x3
// block has five greens.
constexpr NamedPattern kPatterns[] = {
    {Pattern::Rggb, "rggb", {"RG", "GB"}},
    {Pattern::Bggr, "bggr", {"BG", "GR"}},
    {Pattern::Grbg, "grbg", {"GR", "BG"}},
    {Pattern::Gbrg, "gbrg", {"GB", "RG"}},
    {Pattern::XTrans, "xtrans", {"GGRGGB", "GGBGGR", "BRGRBG", "GGBGGR", "GGRGGB", "RBGBRG"}},
};

// The reference points into the static table, so it stays valid. A value with no table entry
// throws.
const NamedPattern& named(Pattern pattern) {
    for (const auto& entry : kPatterns)
        if (entry.pattern == pattern)
            return entry;
    throw Error("unknown pattern");
}

// Any letter other than R and G counts as blue, so the table's strings must hold just R, G and B.
uint8_t colorIndex(char letter) {
    return letter == 'R' ? kRed : letter == 'G' ? kGreen : kBlue;
}

} // namespace

std::optional<Pattern> patternFromName(std::string_view name) {
    for (const auto& entry : kPatterns)
        if (entry.name == name)
            return entry.pattern;
    return std::nullopt;
}

std::string_view patternName(Pattern pattern) {
    return named(pattern).name;
}

CfaLayout cfaLayout(Pattern pattern) {
    const NamedPattern& entry = named(pattern);
    CfaLayout layout;
    layout.pattern = pattern;
    // The length of the first row gives the tile's side, 2 or 6; the tile is square, so as many
    // rows must be filled in.
    layout.size = static_cast<int>(entry.rows[0].size());
    for (int row = 0; row < layout.size; ++row)
        for (int col = 0; col < layout.size; ++col)
            layout.tile[row][col] = colorIndex(entry.rows[row][col]);
    return layout;
}

// The second green is the one with blue to its right. In rggb that is (1, 0), while the green at
// (0, 1) has red beside it.
bool CfaLayout::isSecondGreen(int row, int col) const {
    if (size != 2 || colorAt(row, col) != kGreen)
        return false;
    return colorAt(row, col + 1) == kBlue;
}

// Packs 8 rows by 2 columns at two bits each, filling 32 bits. For rggb, with red 0, green 1 and
// blue 2, two rows give 0x94 and the whole is 0x94949494. LibRaw uses 9 to mark X-Trans.
uint32_t libRawFilters(const CfaLayout& layout) {
    if (layout.size != 2)
        return 9;
    uint32_t filters = 0;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 2; ++col)
            filters |= uint32_t(layout.colorAt(row, col)) << (((row << 1 & 14) | (col & 1)) << 1);
    return filters;
}

Mosaic mosaic(const RgbImage& picture, Pattern pattern) {
    Mosaic result;
    result.width = picture.width;
    result.height = picture.height;
    result.layout = cfaLayout(pattern);
    result.samples.resize(static_cast<size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            result.samples[static_cast<size_t>(y) * picture.width + x] =
                picture.at(x, y, result.layout.colorAt(y, x));
    return result;
}

} // namespace zentavo::mkraw
