/*
 * Fills missing colours along the image edge: borderInterpolateRows picks the pixels and
 * fillFromNeighbours averages each colour over their 3x3 windows.
 */
#include "demosaic.h"

#include <algorithm>

namespace zentavo::converter {

namespace {

void fillFromNeighbours(MosaicImage& image, int row, int col) {
    unsigned sum[4] = {};
    unsigned count[4] = {};
    for (int y = std::max(row - 1, 0); y <= std::min(row + 1, image.height - 1); ++y)
        for (int x = std::max(col - 1, 0); x <= std::min(col + 1, image.width - 1); ++x) {
            const int colour = image.colorAt(y, x);
            sum[colour] += image.image[static_cast<long>(y) * image.width + x][colour];
            ++count[colour];
        }
    uint16_t* pixel = image.image[static_cast<long>(row) * image.width + col];
    const int own = image.colorAt(row, col);
    // Skipping the pixel's own colour keeps its sensor value intact for neighbours that read it
    // later; a colour absent from the window stays unchanged.
    for (int colour = 0; colour < image.colors; ++colour)
        if (colour != own && count[colour] > 0)
            pixel[colour] = static_cast<uint16_t>(sum[colour] / count[colour]);
}

} // namespace

void border_interpolate(MosaicImage& image, int border) {
    borderInterpolateRows(image, border, 0, 1);
}

void borderInterpolateRows(MosaicImage& image, int border, int firstRow, int rowStep) {
    for (int row = firstRow; row < image.height; row += rowStep) {
        const bool wholeRow = row < border || row >= image.height - border;
        for (int col = 0; col < image.width; ++col) {
            // With width 100 and border 3, col jumps from 3 to 97; std::max prevents stepping back
            // when the side bands overlap.
            if (!wholeRow && col == border)
                col = std::max(border, image.width - border); // skip the interior
            // With border 0 the jump lands on image.width, outside the row.
            if (col < image.width)
                fillFromNeighbours(image, row, col);
        }
    }
}

} // namespace zentavo::converter
