#include "bayer_cell.h"

namespace zentavo::converter {

bool readBayerCell(const MosaicImage& image, int colourOf[2][2]) {
    if (image.filters == 9 || image.filters == 0)
        return false;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            colourOf[row][col] = image.colorAt(row, col);
    auto redAndBlue = [](int a, int b) { return (a == 0 && b == 2) || (a == 2 && b == 0); };
    // A second green with a code of its own, such as 3, fails both diagonal tests.
    if (colourOf[0][0] == 1 && colourOf[1][1] == 1)
        return redAndBlue(colourOf[0][1], colourOf[1][0]);
    if (colourOf[0][1] == 1 && colourOf[1][0] == 1)
        return redAndBlue(colourOf[0][0], colourOf[1][1]);
    return false;
}

bool tilesIndependent(const MosaicImage& image) {
    int cell[2][2];
    if (!readBayerCell(image, cell))
        return false;
    for (int row = 2; row < 16; ++row)
        for (int col = 0; col < 2; ++col)
            if (image.colorAt(row, col) != cell[row & 1][col])
                return false;
    return true;
}

} // namespace zentavo::converter
