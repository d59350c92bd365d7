// The converter's demosaic algorithms. Each fills in the two (X-Trans: two)
// missing colours of every pixel of a mosaic image in place, on all
// processors. The pattern code is the one after LibRaw's pre-interpolation:
// with three colours the greens sit in channel 1.
#pragma once

#include "converter/common/mosaic_image.h"

namespace zentavo::converter {

// AMaZE (aliasing minimisation and zipper elimination), Bayer only.
void amaze_interpolate_mt(MosaicImage& image);

// Adaptive filtered demosaicing with `passes` refinement passes, Bayer only.
void afd_interpolate(MosaicImage& image, int passes);

// Directional linear minimum mean-square-error estimation, Bayer only;
// optional gamma table and median refinement.
void lmmse_interpolate_mt(MosaicImage& image, int gammaOption, int medianOption);

// Modified adaptive homogeneity-directed interpolation, Bayer only.
void ahd_mod_interpolate_mt(MosaicImage& image);

// X-Trans interpolation with one or three passes.
void xtrans_interpolate_mt(MosaicImage& image, int passes);

// Fills the missing colours of the pixels within `border` of the image's
// edge with the mean of the same-colour pixels of their 3x3 neighbourhood.
void border_interpolate(MosaicImage& image, int border);

// The same for the rows firstRow, firstRow + rowStep, ... only, so that
// workers can share the fill. It reads only sensor values, which nothing
// overwrites.
void borderInterpolateRows(MosaicImage& image, int border, int firstRow, int rowStep);

// Whether an algorithm has shown its progress marks in the current run
// (AMaZE counts its three marks, the others 0 or 1). Each entry clears its
// own flag before the workers start; afterwards only the worker showing a
// mark touches it (X-Trans: worker 0; the Bayer algorithms: whichever worker
// takes the tile that passes the mark, under its tile queue's lock).
inline int progressDisplayed_amaze = 0;
inline int progressDisplayed_ahd = 0;
inline int progressDisplayed_lmmse = 0;
inline int progressDisplayed_afd = 0;
inline int progressDisplayed_xtrans = 0;

} // namespace zentavo::converter
