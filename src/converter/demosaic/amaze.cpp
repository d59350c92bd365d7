// AMaZE (aliasing minimisation and zipper elimination) for Bayer sensors.
//
// Green is interpolated first at red and blue sites from colour differences
// taken vertically and horizontally (adaptive colour ratios where they are
// reliable, Hamilton-Adams otherwise), blended by how much each direction's
// differences vary. Regions with Nyquist-frequency texture get their blend
// from an area statistic instead, and where the diagonal directions
// discriminate better than the cardinal ones, green is re-interpolated from a
// diagonal estimate of red plus blue. Red and blue then follow from smoothed
// colour differences, diagonally at red and blue sites and cardinally at
// green sites.
//
// The image is processed in tiles of 190 x 190 pixels with a 16-pixel margin
// on every side (mirrored at the image edges). Each worker takes the next
// tile, runs all stages of it in its own buffer and writes the tile's inner
// 158 x 158 pixels. A tile reads only the sensor values of the image, which
// nothing overwrites, and every stage reads only what earlier stages of the
// same tile wrote, so the result does not depend on the number of workers.
//
// The row loops are written for the compiler's vectoriser: each works on
// separate planes passed as restrict pointers and chooses by selects instead
// of branches. Loops for both kinds of site run over every pixel of their
// range; loops for red and blue sites only step over the green ones. Where
// the two kinds of site need different arithmetic, both are computed and
// the stores pick, so that no loop branches on the colour.

#include "bayer_cell.h"
#include "converter/common/thread_engine.h"
#include "demosaic.h"
#include "tile_queue.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <new>

namespace zentavo::converter {

namespace {

constexpr int kTile = 190;
constexpr int kMargin = 16;
constexpr int kTileStep = kTile - 2 * kMargin;

// The planes' rows are padded to whole cache lines, so that every row starts
// aligned for the vector loops.
constexpr int kCacheLine = 64;
constexpr int kStride = 192; // floats from one row of a plane to the next
constexpr int kPlaneFloats = kTile * kStride;
constexpr int kPlaneCount = 25;
constexpr size_t kBufferBytes = kPlaneCount * kPlaneFloats * sizeof(float) + kCacheLine;
static_assert(kStride >= kTile && kStride * sizeof(float) % kCacheLine == 0);

// Offsets to the neighbours of a tile pixel: vertical, and along the two
// diagonals ("plus" runs up and to the right, "minus" down and to the right).
constexpr int v1 = kStride, v2 = 2 * kStride, v3 = 3 * kStride;
constexpr int p1 = -kStride + 1, p2 = -2 * kStride + 2;
constexpr int m1 = kStride + 1, m2 = 2 * kStride + 2;

constexpr float eps = 1e-5f;
constexpr float epssq = 1e-10f;
constexpr float arthresh = 0.75f; // colour ratios further from 1 are not trusted
constexpr float nyqthresh = 0.5f;

// Gaussian weights of the Nyquist test and the refinements.
constexpr float gaussodd[4] = {0.14659727707323927f, 0.103592713382435f, 0.0732036125103057f,
                               0.0365543548389495f};
constexpr float gaussgrad[6] = {0.07384411893421103f, 0.06207511968171489f, 0.0521818194747806f,
                                0.03687419286733595f, 0.03099732204057846f, 0.018413194161458882f};
constexpr float gausseven[2] = {0.13719494435797422f, 0.05640252782101291f};
constexpr float gquinc[4] = {0.169917f, 0.108947f, 0.069855f, 0.0287182f};

inline float sqr(float x) {
    return x * x;
}
inline float minOf(float a, float b) {
    return a < b ? a : b;
}
inline float maxOf(float a, float b) {
    return a > b ? a : b;
}

// x limited to the range spanned by a and b.
inline float ulim(float x, float a, float b) {
    return a < b ? maxOf(a, minOf(x, b)) : maxOf(b, minOf(x, a));
}

// Reflects an index into 0..n-1 about the edges; keeps its parity, so the
// mirrored pixel has the same colour.
int reflect(int i, int n) {
    while (i < 0 || i >= n)
        i = i < 0 ? -i : 2 * (n - 1) - i;
    return i;
}

inline uint16_t toSample(float value) {
    float scaled = value * 65535.0f + 0.5f;
    scaled = scaled > 0.0f ? scaled : 0.0f;
    scaled = scaled > 65535.0f ? 65535.0f : scaled;
    return static_cast<uint16_t>(scaled);
}

// 1 at the red and blue sites of a row, 0 at its green sites: the row's
// pattern starts at redBlue[0] or redBlue[1].
struct RedBlueMask {
    int at[kTile + 1];
    constexpr RedBlueMask() : at() {
        for (int i = 0; i <= kTile; ++i)
            at[i] = (i + 1) & 1;
    }
};
constexpr RedBlueMask kRedBlue;

// `condition ? a : b` by bit masks. A plain select whose operand is needed
// only when it is chosen lets the compiler move that operand's loads behind
// a branch, and a loop with a branch does not vectorise.
inline float pick(bool condition, float a, float b) {
    const uint32_t mask = 0u - static_cast<uint32_t>(condition);
    return std::bit_cast<float>((std::bit_cast<uint32_t>(a) & mask) |
                                (std::bit_cast<uint32_t>(b) & ~mask));
}

// A difference `diff` of an estimate from the pixel's value, kept from
// overshooting in saturated regions: when the estimate falls far below the
// value it is pulled into the range of the two neighbours.
inline float boundDifference(float diff, float value, float before, float after, float clip) {
    const float estimate = diff + value;
    const float limited = ulim(estimate, before, after) - value;
    const float w = 1.0f + 3.0f * diff / (eps + estimate + value);
    const float blended = w * diff + (1.0f - w) * limited;
    const float pulled = 3.0f * diff < -(estimate + value) ? limited : blended;
    const float bounded = diff < 0.0f ? pulled : diff;
    return estimate > clip ? limited : bounded;
}

// An estimate below the pixel's value pulled towards the neighbours' range,
// all the way when it is below half the value.
inline float boundBelow(float estimate, float value, float before, float after) {
    const float limited = ulim(estimate, before, after);
    const float w = 2.0f * (value - estimate) / (eps + estimate + value);
    const float blended = w * estimate + (1.0f - w) * limited;
    const float below = 2.0f * estimate < value ? limited : blended;
    return estimate >= value ? estimate : below;
}

// An estimate above the clip point is kept within its two neighbours.
inline float boundClipped(float estimate, float before, float after, float clip) {
    return estimate > clip ? ulim(estimate, before, after) : estimate;
}

// Colour ratio estimate of `centre` from the neighbour at `near` and the
// same-colour pixel at `far` beyond it, or Hamilton-Adams where the ratio is
// not to be trusted.
inline float ratioEstimate(float centre, float near, float far) {
    const float ratio = 2.0f * near / (eps + centre + far);
    return std::fabs(1.0f - ratio) < arthresh ? centre * ratio : near + 0.5f * (centre - far);
}

// Each row kernel below gets its planes already offset to the row's start,
// so that cc indexes the row and the neighbour offsets reach the others.
// The kernels stay separate functions (their restrict parameters keep the
// planes apart for the vectoriser). On x86-64 each is built for the baseline,
// AVX2 and AVX-512, and the loader picks the one the processor runs; the file
// is built without fused multiply-add, so all give the same bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ZENTAVO_AMAZE_KERNEL [[gnu::noinline, gnu::target_clones("avx512f", "avx2", "default")]]
#else
#define ZENTAVO_AMAZE_KERNEL [[gnu::noinline]]
#endif

// Brings a row of sensor values to 0..1 and clears the planes that later
// stages fill only in part.
ZENTAVO_AMAZE_KERNEL void scaleRow(int cols, float* __restrict cfa, float* __restrict curvh,
                                   float* __restrict curvv, int* __restrict nyquist) {
    for (int cc = 0; cc < cols; ++cc) {
        cfa[cc] = cfa[cc] / 65535.0f;
        curvh[cc] = curvv[cc] = 0.0f;
        nyquist[cc] = 0;
    }
}

ZENTAVO_AMAZE_KERNEL void gradientsRow(int begin, int end, const float* __restrict cfa,
                                       float* __restrict gradsq) {
    for (int cc = begin; cc < end; ++cc)
        gradsq[cc] =
            sqr(std::fabs(cfa[cc + 1] - cfa[cc - 1])) + sqr(std::fabs(cfa[cc + v1] - cfa[cc - v1]));
}

// The diagonal gradients matter at red and blue sites only.
ZENTAVO_AMAZE_KERNEL void diagonalGradientsRow(int begin, int end, const float* __restrict cfa,
                                               float* __restrict delp, float* __restrict delm) {
    for (int cc = begin; cc < end; cc += 2) {
        delp[cc] = std::fabs(cfa[cc + p1] - cfa[cc - p1]);
        delm[cc] = std::fabs(cfa[cc + m1] - cfa[cc - m1]);
    }
}

// The sums of three gradients are taken from the mosaic, so that they need
// not wait for the neighbouring rows' gradients.
ZENTAVO_AMAZE_KERNEL void weightsRow(int begin, int end, const float* __restrict cfa,
                                     float* __restrict wtv, float* __restrict wth) {
    for (int cc = begin; cc < end; ++cc) {
        wtv[cc] = eps + std::fabs(cfa[cc + v2] - cfa[cc]) + std::fabs(cfa[cc] - cfa[cc - v2]) +
                  std::fabs(cfa[cc + v1] - cfa[cc - v1]);
        wth[cc] = eps + std::fabs(cfa[cc + 2] - cfa[cc]) + std::fabs(cfa[cc] - cfa[cc - 2]) +
                  std::fabs(cfa[cc + 1] - cfa[cc - 1]);
    }
}

// The squared diagonal differences matter at green sites only.
ZENTAVO_AMAZE_KERNEL void diagonalSquaresRow(int begin, int end, const float* __restrict cfa,
                                             float* __restrict diagsqp, float* __restrict diagsqm) {
    for (int cc = begin; cc < end; cc += 2) {
        diagsqp[cc] = sqr(cfa[cc] - cfa[cc - p1]) + sqr(cfa[cc] - cfa[cc + p1]);
        diagsqm[cc] = sqr(cfa[cc] - cfa[cc - m1]) + sqr(cfa[cc] - cfa[cc + m1]);
    }
}

struct DifferencePlanes {
    float* vcd;
    float* hcd;
    float* vcdalt;
    float* hcdalt;
    float* dgintv;
    float* dginth;
};

// Green (or, at green sites, red/blue) estimated in the four cardinal
// directions, turned into colour differences. Green sites estimate red or
// blue, so their differences change sign.
ZENTAVO_AMAZE_KERNEL void colourDifferencesRow(int begin, int end, const int* redBlue, float clip,
                                               const float* __restrict cfa,
                                               const float* __restrict wtv,
                                               const float* __restrict wth, float* __restrict vcd,
                                               float* __restrict hcd, float* __restrict vcdalt,
                                               float* __restrict hcdalt, float* __restrict dgintv,
                                               float* __restrict dginth) {
    const float nearClip = 0.8f * clip;
    for (int cc = begin; cc < end; ++cc) {
        const float sign = redBlue[cc] ? 1.0f : -1.0f;
        const float c = cfa[cc];
        const float cru = cfa[cc - v1] * (wtv[cc - v2] + wtv[cc]) /
                          (wtv[cc - v2] * (eps + c) + wtv[cc] * (eps + cfa[cc - v2]));
        const float crd = cfa[cc + v1] * (wtv[cc + v2] + wtv[cc]) /
                          (wtv[cc + v2] * (eps + c) + wtv[cc] * (eps + cfa[cc + v2]));
        const float crl = cfa[cc - 1] * (wth[cc - 2] + wth[cc]) /
                          (wth[cc - 2] * (eps + c) + wth[cc] * (eps + cfa[cc - 2]));
        const float crr = cfa[cc + 1] * (wth[cc + 2] + wth[cc]) /
                          (wth[cc + 2] * (eps + c) + wth[cc] * (eps + cfa[cc + 2]));

        const float guha = cfa[cc - v1] + 0.5f * (c - cfa[cc - v2]);
        const float gdha = cfa[cc + v1] + 0.5f * (c - cfa[cc + v2]);
        const float glha = cfa[cc - 1] + 0.5f * (c - cfa[cc - 2]);
        const float grha = cfa[cc + 1] + 0.5f * (c - cfa[cc + 2]);

        const float hwt = wth[cc - 1] / (wth[cc - 1] + wth[cc + 1]);
        const float vwt = wtv[cc - v1] / (wtv[cc + v1] + wtv[cc - v1]);
        const float gintvha = vwt * gdha + (1.0f - vwt) * guha;
        const float ginthha = hwt * grha + (1.0f - hwt) * glha;
        // ratios are meaningless near clipping: Hamilton-Adams only there
        const bool ratios = !((c > nearClip) | (gintvha > nearClip) | (ginthha > nearClip));
        const float guar = ratios & (std::fabs(1.0f - cru) < arthresh) ? c * cru : guha;
        const float gdar = ratios & (std::fabs(1.0f - crd) < arthresh) ? c * crd : gdha;
        const float glar = ratios & (std::fabs(1.0f - crl) < arthresh) ? c * crl : glha;
        const float grar = ratios & (std::fabs(1.0f - crr) < arthresh) ? c * crr : grha;
        const float gintvar = vwt * gdar + (1.0f - vwt) * guar;
        const float ginthar = hwt * grar + (1.0f - hwt) * glar;

        vcdalt[cc] = sign * (gintvha - c);
        hcdalt[cc] = sign * (ginthha - c);
        vcd[cc] = sign * (gintvar - c);
        hcd[cc] = sign * (ginthar - c);
        dgintv[cc] = minOf(sqr(guha - gdha), sqr(guar - gdar));
        dginth[cc] = minOf(sqr(glha - grha), sqr(glar - grar));
    }
}

// Red+blue estimated along both diagonals at red and blue sites, and the
// weight of the plus diagonal from the smoothness of the green sites around.
ZENTAVO_AMAZE_KERNEL void
diagonalEstimatesRow(int begin, int end, float clip, const float* __restrict cfa,
                     const float* __restrict sp, const float* __restrict sm,
                     const float* __restrict delp, const float* __restrict delm,
                     float* __restrict rbpOut, float* __restrict rbmOut, float* __restrict pmwt) {
    for (int cc = begin; cc < end; cc += 2) {
        const float rbvarp =
            epssq + gausseven[0] * (sp[cc - v1] + sp[cc - 1] + sp[cc + 1] + sp[cc + v1]) +
            gausseven[1] * (sp[cc - v2 - 1] + sp[cc - v2 + 1] + sp[cc - 2 - v1] + sp[cc + 2 - v1] +
                            sp[cc - 2 + v1] + sp[cc + 2 + v1] + sp[cc + v2 - 1] + sp[cc + v2 + 1]);
        const float rbvarm =
            epssq + gausseven[0] * (sm[cc - v1] + sm[cc - 1] + sm[cc + 1] + sm[cc + v1]) +
            gausseven[1] * (sm[cc - v2 - 1] + sm[cc - v2 + 1] + sm[cc - 2 - v1] + sm[cc + 2 - v1] +
                            sm[cc - 2 + v1] + sm[cc + 2 + v1] + sm[cc + v2 - 1] + sm[cc + v2 + 1]);

        const float c = cfa[cc];
        const float rbse = ratioEstimate(c, cfa[cc + m1], cfa[cc + m2]);
        const float rbnw = ratioEstimate(c, cfa[cc - m1], cfa[cc - m2]);
        const float rbne = ratioEstimate(c, cfa[cc + p1], cfa[cc + p2]);
        const float rbsw = ratioEstimate(c, cfa[cc - p1], cfa[cc - p2]);
        const float wtse = eps + delm[cc] + delm[cc + m1] + delm[cc + m2];
        const float wtnw = eps + delm[cc] + delm[cc - m1] + delm[cc - m2];
        const float wtne = eps + delp[cc] + delp[cc + p1] + delp[cc + p2];
        const float wtsw = eps + delp[cc] + delp[cc - p1] + delp[cc - p2];

        float rbm = (wtse * rbnw + wtnw * rbse) / (wtse + wtnw);
        float rbp = (wtne * rbsw + wtsw * rbne) / (wtne + wtsw);
        rbp = boundBelow(rbp, c, cfa[cc - p1], cfa[cc + p1]);
        rbm = boundBelow(rbm, c, cfa[cc - m1], cfa[cc + m1]);
        rbpOut[cc] = boundClipped(rbp, cfa[cc - p1], cfa[cc + p1], clip);
        rbmOut[cc] = boundClipped(rbm, cfa[cc - m1], cfa[cc + m1], clip);
        pmwt[cc] = rbvarm / (rbvarp + rbvarm);
    }
}

inline float variance3(float a, float b, float c) {
    return 3.0f * (sqr(a) + sqr(b) + sqr(c)) - sqr(a + b + c);
}

// Picks per direction the smoother of the two colour-difference estimates
// and keeps it within the neighbours in saturated regions. At green sites
// the difference is green minus the estimate; it is flipped so that one
// bound serves both kinds of site.
ZENTAVO_AMAZE_KERNEL void
selectDifferencesRow(int begin, int end, const int* redBlue, float clip,
                     const float* __restrict cfa, const float* __restrict hcd,
                     const float* __restrict vcd, const float* __restrict hcdalt,
                     const float* __restrict vcdalt, float* __restrict hcdsel,
                     float* __restrict vcdsel, float* __restrict cddiffsq) {
    for (int cc = begin; cc < end; ++cc) {
        const float hcdvar = variance3(hcd[cc - 2], hcd[cc], hcd[cc + 2]);
        const float hcdaltvar = variance3(hcdalt[cc - 2], hcdalt[cc], hcdalt[cc + 2]);
        const float vcdvar = variance3(vcd[cc - v2], vcd[cc], vcd[cc + v2]);
        const float vcdaltvar = variance3(vcdalt[cc - v2], vcdalt[cc], vcdalt[cc + v2]);
        const float h = hcdaltvar < hcdvar ? hcdalt[cc] : hcd[cc];
        const float v = vcdaltvar < vcdvar ? vcdalt[cc] : vcd[cc];

        const float sign = redBlue[cc] ? 1.0f : -1.0f;
        const float hb = sign * boundDifference(sign * h, cfa[cc], cfa[cc - 1], cfa[cc + 1], clip);
        const float vb =
            sign * boundDifference(sign * v, cfa[cc], cfa[cc - v1], cfa[cc + v1], clip);
        hcdsel[cc] = hb;
        vcdsel[cc] = vb;
        cddiffsq[cc] = sqr(vb - hb);
    }
}

// Of a weight and its diagonal neighbours' mean, the one further from 1/2.
inline float moreDecisive(float own, float neighbours) {
    return std::fabs(0.5f - own) < std::fabs(0.5f - neighbours) ? neighbours : own;
}

ZENTAVO_AMAZE_KERNEL void diagonalBlendRow(int begin, int end, const float* __restrict cfa,
                                           const float* __restrict pmwt,
                                           const float* __restrict rbm, const float* __restrict rbp,
                                           float* __restrict pmwtsel, float* __restrict rbint) {
    for (int cc = begin; cc < end; cc += 2) {
        const float neighbours =
            0.25f * (pmwt[cc - m1] + pmwt[cc + p1] + pmwt[cc - p1] + pmwt[cc + m1]);
        const float w = moreDecisive(pmwt[cc], neighbours);
        pmwtsel[cc] = w;
        rbint[cc] = 0.5f * (cfa[cc] + rbm[cc] * (1.0f - w) + rbp[cc] * w);
    }
}

inline float variance4(float a, float b, float c, float d) {
    return 4.0f * (sqr(a) + sqr(b) + sqr(c) + sqr(d)) - sqr(a + b + c + d);
}

// Nyquist texture: colour differences varying faster than the gradients.
[[gnu::always_inline]] inline float nyquistTest(const float* __restrict cd,
                                                const float* __restrict g, int i) {
    const float differences = gaussodd[0] * cd[i] +
                              gaussodd[1] * (cd[i - m1] + cd[i + p1] + cd[i - p1] + cd[i + m1]) +
                              gaussodd[2] * (cd[i - v2] + cd[i - 2] + cd[i + 2] + cd[i + v2]) +
                              gaussodd[3] * (cd[i - m2] + cd[i + p2] + cd[i - p2] + cd[i + m2]);
    const float gradients =
        gaussgrad[0] * g[i] + gaussgrad[1] * (g[i - v1] + g[i + 1] + g[i - 1] + g[i + v1]) +
        gaussgrad[2] * (g[i - m1] + g[i + p1] + g[i - p1] + g[i + m1]) +
        gaussgrad[3] * (g[i - v2] + g[i - 2] + g[i + 2] + g[i + v2]) +
        gaussgrad[4] * (g[i - v2 - 1] + g[i - v2 + 1] + g[i - v1 - 2] + g[i - v1 + 2] +
                        g[i + v1 - 2] + g[i + v1 + 2] + g[i + v2 - 1] + g[i + v2 + 1]) +
        gaussgrad[5] * (g[i - m2] + g[i + p2] + g[i - p2] + g[i + m2]);
    return differences - nyqthresh * gradients;
}

// Weight between the vertical and horizontal estimates at red and blue
// sites, and the Nyquist test.
ZENTAVO_AMAZE_KERNEL void
directionWeightsRow(int begin, int end, const float* __restrict wth, const float* __restrict wtv,
                    const float* __restrict vcd, const float* __restrict hcd,
                    const float* __restrict dgintv, const float* __restrict dginth,
                    const float* __restrict cddiffsq, const float* __restrict gradsq,
                    float* __restrict hvwt, int* __restrict nyquist) {
    for (int cc = begin; cc < end; cc += 2) {
        const float hwt = wth[cc - 1] / (wth[cc - 1] + wth[cc + 1]);
        const float vwt = wtv[cc - v1] / (wtv[cc + v1] + wtv[cc - v1]);

        const float up = variance4(vcd[cc], vcd[cc - v1], vcd[cc - v2], vcd[cc - v3]);
        const float down = variance4(vcd[cc], vcd[cc + v1], vcd[cc + v2], vcd[cc + v3]);
        const float left = variance4(hcd[cc], hcd[cc - 1], hcd[cc - 2], hcd[cc - 3]);
        const float right = variance4(hcd[cc], hcd[cc + 1], hcd[cc + 2], hcd[cc + 3]);
        const float vcdvar = epssq + vwt * down + (1.0f - vwt) * up;
        const float hcdvar = epssq + hwt * right + (1.0f - hwt) * left;

        const float upd = dgintv[cc] + dgintv[cc - v1] + dgintv[cc - v2];
        const float downd = dgintv[cc] + dgintv[cc + v1] + dgintv[cc + v2];
        const float leftd = dginth[cc] + dginth[cc - 1] + dginth[cc - 2];
        const float rightd = dginth[cc] + dginth[cc + 1] + dginth[cc + 2];
        const float vcdvar1 = epssq + vwt * downd + (1.0f - vwt) * upd;
        const float hcdvar1 = epssq + hwt * rightd + (1.0f - hwt) * leftd;

        const float varwt = hcdvar / (vcdvar + hcdvar);
        const float diffwt = hcdvar1 / (vcdvar1 + hcdvar1);
        // Both agree on the direction: take the more decisive one.
        const bool agree = ((0.5f - varwt) * (0.5f - diffwt) > 0.0f) &
                           (std::fabs(0.5f - diffwt) < std::fabs(0.5f - varwt));
        hvwt[cc] = agree ? varwt : diffwt;
        nyquist[cc] = nyquistTest(cddiffsq, gradsq, cc) > 0.0f ? 1 : 0;
    }
}

// Red/blue sites surrounded by Nyquist sites are Nyquist sites, and vice
// versa.
ZENTAVO_AMAZE_KERNEL void voteNyquistRow(int begin, int end, const int* __restrict n,
                                         int* __restrict voted) {
    for (int cc = begin; cc < end; cc += 2) {
        const int area = n[cc - v2] + n[cc - m1] + n[cc + p1] + n[cc - 2] + n[cc] + n[cc + 2] +
                         n[cc - p1] + n[cc + m1] + n[cc + v2];
        voted[cc] = area > 4 ? 1 : (area < 4 ? 0 : n[cc]);
    }
}

// For every red/blue site, the sums over the Nyquist sites among it and its
// three red/blue neighbours on either side in the row: of the horizontal and
// vertical curvature, of their squares and of their count.
ZENTAVO_AMAZE_KERNEL void sumAreaRow(int cols, int firstSum, const int* redBlue,
                                     const float* __restrict cfa, const int* __restrict voted,
                                     float* const areaSums[5]) {
    // The sums read columns 2 to cols - 3 only, all written below.
    float terms[5][kTile];
    for (int cc = 2; cc < cols - 2; ++cc) {
        // a factor of 0 or 1 rather than a select, which the compiler would
        // turn into a branch around the loads
        const float on = static_cast<float>(redBlue[cc] & voted[cc]);
        const float c = cfa[cc];
        terms[0][cc] = on * (c - 0.5f * (cfa[cc - 1] + cfa[cc + 1]));
        terms[1][cc] = on * (c - 0.5f * (cfa[cc - v1] + cfa[cc + v1]));
        terms[2][cc] = on * (0.5f * (sqr(c - cfa[cc - 1]) + sqr(c - cfa[cc + 1])));
        terms[3][cc] = on * (0.5f * (sqr(c - cfa[cc - v1]) + sqr(c - cfa[cc + v1])));
        terms[4][cc] = on;
    }
    for (int k = 0; k < 5; ++k) {
        const float* t = terms[k];
        float* __restrict sums = areaSums[k];
        for (int cc = firstSum; cc < cols - 8; cc += 2)
            sums[cc] =
                t[cc - 6] + t[cc - 4] + t[cc - 2] + t[cc] + t[cc + 2] + t[cc + 4] + t[cc + 6];
    }
}

// Green at a red/blue site from its direction weight and its diagonal
// neighbours' ones; `i` indexes the row kernels' planes.
struct GreenPlanes {
    const float* cfa;
    const float* hcdsel;
    const float* vcdsel;
    const int* voted;
    float* hvwtsel;
    float* colourDiff;
    float* green;
    float* curvh;
    float* curvv;
};

inline void greenAt(const GreenPlanes& p, int i, float own, float neighbours) {
    const float w = moreDecisive(own, neighbours);
    const float diff = p.hcdsel[i] * (1.0f - w) + p.vcdsel[i] * w;
    const float green = p.cfa[i] + diff;
    p.hvwtsel[i] = w;
    p.colourDiff[i] = diff;
    p.green[i] = green;
    // the cardinal neighbours are green sites, which hold their sensor value
    const bool nyquist = p.voted[i];
    p.curvh[i] = nyquist ? sqr(green - 0.5f * (p.cfa[i - 1] + p.cfa[i + 1])) : 0.0f;
    p.curvv[i] = nyquist ? sqr(green - 0.5f * (p.cfa[i - v1] + p.cfa[i + v1])) : 0.0f;
}

// All red/blue sites of a row with the direction weights of the previous
// stage; green sites keep their value. Returns whether a site of the row or
// a diagonal neighbour lies in a Nyquist region and so needs the area
// weight instead.
ZENTAVO_AMAZE_KERNEL bool greenRow(int begin, int end, const float* __restrict cfa,
                                   const float* __restrict hcdsel, const float* __restrict vcdsel,
                                   const float* __restrict hvwt, const int* __restrict voted,
                                   float* __restrict hvwtsel, float* __restrict colourDiff,
                                   float* __restrict green, float* __restrict curvh,
                                   float* __restrict curvv) {
    int nyquistNear = 0;
    for (int cc = begin; cc < end; cc += 2) {
        const float neighbours =
            0.25f * (hvwt[cc - m1] + hvwt[cc + p1] + hvwt[cc - p1] + hvwt[cc + m1]);
        const float w = moreDecisive(hvwt[cc], neighbours);
        const float diff = hcdsel[cc] * (1.0f - w) + vcdsel[cc] * w;
        const float c = cfa[cc];
        const float g = c + diff;
        // a factor rather than a select, which would become a branch
        const float nyquist = static_cast<float>(voted[cc]);
        hvwtsel[cc] = w;
        colourDiff[cc] = diff;
        green[cc] = g;
        curvh[cc] = nyquist * sqr(g - 0.5f * (cfa[cc - 1] + cfa[cc + 1]));
        curvv[cc] = nyquist * sqr(g - 0.5f * (cfa[cc - v1] + cfa[cc + v1]));
        nyquistNear |=
            voted[cc] | voted[cc - m1] | voted[cc + p1] | voted[cc - p1] | voted[cc + m1];
    }
    return nyquistNear != 0;
}

[[gnu::always_inline]] inline float quincunx(const float* __restrict plane, int i) {
    return gquinc[0] * plane[i] +
           gquinc[1] * (plane[i - m1] + plane[i + p1] + plane[i - p1] + plane[i + m1]) +
           gquinc[2] * (plane[i - v2] + plane[i - 2] + plane[i + 2] + plane[i + v2]) +
           gquinc[3] * (plane[i - m2] + plane[i + p2] + plane[i - p2] + plane[i + m2]);
}

// Nyquist regions: the directions weighted by the green curvature.
ZENTAVO_AMAZE_KERNEL void
nyquistGreenRow(int begin, int end, const float* __restrict cfa, const float* __restrict hcdsel,
                const float* __restrict vcdsel, const float* __restrict curvh,
                const float* __restrict curvv, const int* __restrict voted,
                float* __restrict colourDiff, float* __restrict green) {
    for (int cc = begin; cc < end; cc += 2) {
        const float gvarh = epssq + quincunx(curvh, cc);
        const float gvarv = epssq + quincunx(curvv, cc);
        const float diff = (hcdsel[cc] * gvarv + vcdsel[cc] * gvarh) / (gvarv + gvarh);
        const float g = cfa[cc] + diff;
        const float oldDiff = colourDiff[cc], oldGreen = green[cc];
        const bool nyquist = voted[cc];
        colourDiff[cc] = nyquist ? diff : oldDiff;
        green[cc] = nyquist ? g : oldGreen;
    }
}

// Where the diagonals discriminate better than the cardinal directions,
// green from the diagonal red+blue estimate.
ZENTAVO_AMAZE_KERNEL void diagonalGreenRow(
    int begin, int end, float clip, const float* __restrict cfa, const float* __restrict rbint,
    const float* __restrict wtv, const float* __restrict wth, const float* __restrict hvwtsel,
    const float* __restrict pmwtsel, float* __restrict colourDiff, float* __restrict green) {
    for (int cc = begin; cc < end; cc += 2) {
        const float hvwt = hvwtsel[cc];
        const float r = rbint[cc];
        const float gu = ratioEstimate(r, cfa[cc - v1], rbint[cc - v2]);
        const float gd = ratioEstimate(r, cfa[cc + v1], rbint[cc + v2]);
        const float gl = ratioEstimate(r, cfa[cc - 1], rbint[cc - 2]);
        const float gr = ratioEstimate(r, cfa[cc + 1], rbint[cc + 2]);
        float gintv = (wtv[cc - v1] * gd + wtv[cc + v1] * gu) / (wtv[cc + v1] + wtv[cc - v1]);
        float ginth = (wth[cc - 1] * gr + wth[cc + 1] * gl) / (wth[cc - 1] + wth[cc + 1]);
        gintv = boundBelow(gintv, r, cfa[cc - v1], cfa[cc + v1]);
        ginth = boundBelow(ginth, r, cfa[cc - 1], cfa[cc + 1]);
        ginth = boundClipped(ginth, cfa[cc - 1], cfa[cc + 1], clip);
        gintv = boundClipped(gintv, cfa[cc - v1], cfa[cc + v1], clip);
        const float g = ginth * (1.0f - hvwt) + gintv * hvwt;

        const bool diagonal = !(std::fabs(0.5f - pmwtsel[cc]) < std::fabs(0.5f - hvwt));
        green[cc] = pick(diagonal, g, green[cc]);
        colourDiff[cc] = pick(diagonal, g - cfa[cc], colourDiff[cc]);
    }
}

// The other colour's difference at red and blue sites, from the diagonal
// neighbours (which carry that colour), each direction weighted by how
// smooth the differences run along it.
ZENTAVO_AMAZE_KERNEL void otherColourDifferencesRow(int begin, int end, const float* __restrict d,
                                                    float* __restrict otherDiff) {
    auto weight = [d](int cc, int near) {
        return 1.0f / (eps + std::fabs(d[cc + near] - d[cc - near]) +
                       std::fabs(d[cc + near] - d[cc + 3 * near]) +
                       std::fabs(d[cc - near] - d[cc + 3 * near]));
    };
    auto estimate = [d](int cc, int dy, int dx) {
        const int near = dy * kStride + dx;
        return 1.325f * d[cc + near] - 0.175f * d[cc + 3 * near] -
               0.075f * d[cc + dy * kStride + 3 * dx] - 0.075f * d[cc + 3 * dy * kStride + dx];
    };
    for (int cc = begin; cc < end; cc += 2) {
        const float wnw = weight(cc, -kStride - 1), wne = weight(cc, -kStride + 1);
        const float wsw = weight(cc, kStride - 1), wse = weight(cc, kStride + 1);
        float sum = 0.0f;
        sum += wnw * estimate(cc, -1, -1);
        sum += wne * estimate(cc, -1, 1);
        sum += wsw * estimate(cc, 1, -1);
        sum += wse * estimate(cc, 1, 1);
        float weights = 0.0f;
        weights += wnw;
        weights += wne;
        weights += wsw;
        weights += wse;
        otherDiff[cc] = sum / weights;
    }
}

// The finished colours of a row, as samples: red, green, blue. At red and
// blue sites the own colour's entry is left unused.
struct OutputRow {
    uint16_t channel[3][kTile];
};

// At green sites red and blue come from their sensor value in `cfa` and
// the colour differences of the four cardinal neighbours, weighted by their
// direction weights. The vertical neighbours carry one colour, the
// horizontal ones the other: `verticalRed` says which, and so which neighbours' difference plane holds green minus
// red and which green minus blue.
ZENTAVO_AMAZE_KERNEL void finishRow(int begin, int end, const int* redBlue, bool verticalRed,
                                    const float* __restrict cfa, const float* __restrict green,
                                    const float* __restrict colourDiff,
                                    const float* __restrict otherDiff,
                                    const float* __restrict hvwtsel, OutputRow& out) {
    const float* redV = verticalRed ? colourDiff : otherDiff;
    const float* redH = verticalRed ? otherDiff : colourDiff;
    const float* blueV = redH;
    const float* blueH = redV;
    for (int cc = begin; cc < end; ++cc) {
        const float wu = hvwtsel[cc - v1], wd = hvwtsel[cc + v1];
        const float wl = 1.0f - hvwtsel[cc - 1], wr = 1.0f - hvwtsel[cc + 1];
        const float norm = eps + wu + wd + wl + wr;
        const float red =
            (wu * redV[cc - v1] + wd * redV[cc + v1] + wl * redH[cc - 1] + wr * redH[cc + 1]) /
            norm;
        const float blue =
            (wu * blueV[cc - v1] + wd * blueV[cc + v1] + wl * blueH[cc - 1] + wr * blueH[cc + 1]) /
            norm;
        const bool rb = redBlue[cc];
        const float g = green[cc];
        const float other = g - otherDiff[cc];
        const float redAtGreen = cfa[cc] - red, blueAtGreen = cfa[cc] - blue;
        out.channel[0][cc] = toSample(rb ? other : redAtGreen);
        out.channel[1][cc] = toSample(g);
        out.channel[2][cc] = toSample(rb ? other : blueAtGreen);
    }
}

// The tile buffer, carved into planes.
struct Planes {
    float* cfa;    // the sensor value of each pixel, 0..1
    float* green;  // interpolated green (red/blue sites)
    float* gradsq; // squared horizontal plus squared vertical gradient
    float* delp;   // absolute gradients along the diagonals
    float* delm;
    float* wtv; // directional weights from the gradients
    float* wth;
    float* diagsqp; // squared diagonal differences at green sites
    float* diagsqm;
    float* vcd; // colour differences interpolated vertically/horizontally
    float* hcd;
    float* vcdalt; // the same by Hamilton-Adams
    float* hcdalt;
    float* vcdsel; // the chosen and bounded colour differences
    float* hcdsel;
    float* cddiffsq; // (vcdsel - hcdsel)^2
    float* dgintv;   // disagreement of up/down and left/right estimates
    float* dginth;
    float* hvwt;    // weight of the vertical estimate
    float* hvwtsel; // ... after comparing with the diagonal neighbours
    float* curvh;   // green curvature in Nyquist regions
    float* curvv;
    float* rbm; // red+blue estimates along the diagonals
    float* rbp;
    float* pmwt; // weight of the plus diagonal
    float* pmwtsel;
    float* rbint;      // diagonal estimate of the other colour, averaged
    float* colourDiff; // green minus the pixel's own colour (red/blue sites)
    float* otherDiff;  // green minus the other colour (red/blue sites)
    int* nyquist;      // Nyquist texture test
    int* nyquistVoted; // ... after the neighbourhood vote

    // Row sums over seven red/blue sites of the Nyquist pixels' horizontal
    // and vertical curvature, its square and their count. They reuse planes
    // whose values are no longer needed when the sums are made.
    float* areaSums[5];
};

// The planes start at the buffer's first cache line.
Planes carve(void* buffer) {
    void* aligned = buffer;
    size_t space = kBufferBytes;
    std::align(kCacheLine, kPlaneCount * kPlaneFloats * sizeof(float), aligned, space);
    float* next = static_cast<float*>(aligned);
    auto plane = [&next] {
        float* p = next;
        next += kPlaneFloats;
        return p;
    };
    Planes planes;
    for (float** p : {&planes.cfa, &planes.gradsq, &planes.delp, &planes.delm, &planes.wtv,
                      &planes.wth, &planes.diagsqp, &planes.diagsqm, &planes.vcd, &planes.hcd,
                      &planes.vcdalt, &planes.hcdalt, &planes.vcdsel, &planes.hcdsel,
                      &planes.cddiffsq, &planes.dgintv, &planes.dginth, &planes.curvh,
                      &planes.curvv, &planes.rbm, &planes.rbp, &planes.pmwt, &planes.pmwtsel,
                      &planes.rbint})
        *p = plane();
    planes.nyquist = reinterpret_cast<int*>(plane());
    // The planes of the later stages take the places of those whose last
    // reader has run: the diagonal squares and estimates are done with after
    // the diagonal blend, the gradients after the direction weights. No
    // stage gets one plane under two names.
    planes.hvwt = planes.diagsqp;
    planes.nyquistVoted = reinterpret_cast<int*>(planes.diagsqm);
    planes.hvwtsel = planes.rbp;
    planes.colourDiff = planes.rbm;
    planes.green = planes.pmwt;
    planes.otherDiff = planes.gradsq;
    planes.areaSums[0] = planes.vcd;
    planes.areaSums[1] = planes.hcd;
    planes.areaSums[2] = planes.vcdalt;
    planes.areaSums[3] = planes.hcdalt;
    planes.areaSums[4] = planes.delp;
    return planes;
}

// State of the current run, shared by all workers.
struct AmazeRun {
    MosaicImage* image = nullptr;
    TileQueue* tiles = nullptr;
    int colourOf[2][2] = {}; // colour by row and column parity
    float clipPoint = 1.0f;
};
AmazeRun run;

// One tile in one worker's planes: its geometry and its stages by row.
class AmazeTile {
  public:
    AmazeTile(int top, int left, const Planes& planes) : top_(top), left_(left), p_(planes) {
        const MosaicImage& image = *run.image;
        rows_ = std::min(top + kTile, image.height + kMargin) - top;
        cols_ = std::min(left + kTile, image.width + kMargin) - left;
        for (int cc = 0; cc < cols_; ++cc) {
            const int col = reflect(left_ + cc, image.width);
            for (int parity = 0; parity < 2; ++parity)
                sampleOffset_[parity][cc] = 4 * col + run.colourOf[parity][(left_ + cc) & 1];
        }
    }

    int rows() const { return rows_; }

    void load(int rr) const {
        const MosaicImage& image = *run.image;
        const int row = reflect(top_ + rr, image.height);
        const uint16_t* __restrict samples = image.image[static_cast<long>(row) * image.width];
        const int* offsets = sampleOffset_[(top_ + rr) & 1];
        const int i = rr * kStride;
        float* cfa = p_.cfa + i;
        for (int cc = 0; cc < cols_; ++cc)
            cfa[cc] = samples[offsets[cc]];
        scaleRow(cols_, cfa, p_.curvh + i, p_.curvv + i, p_.nyquist + i);
    }

    void gradients(int rr) const {
        const int i = rr * kStride;
        gradientsRow(1, cols_ - 1, p_.cfa + i, p_.gradsq + i);
        diagonalGradientsRow(firstNonGreen(rr, 1), cols_ - 1, p_.cfa + i, p_.delp + i, p_.delm + i);
    }

    void weights(int rr) const {
        const int i = rr * kStride;
        weightsRow(2, cols_ - 2, p_.cfa + i, p_.wtv + i, p_.wth + i);
        diagonalSquaresRow(firstGreen(rr, 2), cols_ - 2, p_.cfa + i, p_.diagsqp + i,
                           p_.diagsqm + i);
    }

    void colourDifferences(int rr) const {
        const int i = rr * kStride;
        colourDifferencesRow(4, cols_ - 4, redBlue(rr), run.clipPoint, p_.cfa + i, p_.wtv + i,
                             p_.wth + i, p_.vcd + i, p_.hcd + i, p_.vcdalt + i, p_.hcdalt + i,
                             p_.dgintv + i, p_.dginth + i);
    }

    void diagonalEstimates(int rr) const {
        const int i = rr * kStride;
        diagonalEstimatesRow(firstNonGreen(rr, 8), cols_ - 8, run.clipPoint, p_.cfa + i,
                             p_.diagsqp + i, p_.diagsqm + i, p_.delp + i, p_.delm + i, p_.rbp + i,
                             p_.rbm + i, p_.pmwt + i);
    }

    void selectDifferences(int rr) const {
        const int i = rr * kStride;
        selectDifferencesRow(4, cols_ - 4, redBlue(rr), run.clipPoint, p_.cfa + i, p_.hcd + i,
                             p_.vcd + i, p_.hcdalt + i, p_.vcdalt + i, p_.hcdsel + i, p_.vcdsel + i,
                             p_.cddiffsq + i);
    }

    void diagonalBlend(int rr) const {
        const int i = rr * kStride;
        diagonalBlendRow(firstNonGreen(rr, 10), cols_ - 10, p_.cfa + i, p_.pmwt + i, p_.rbm + i,
                         p_.rbp + i, p_.pmwtsel + i, p_.rbint + i);
    }

    void directionWeights(int rr) const {
        const int i = rr * kStride;
        directionWeightsRow(firstNonGreen(rr, 6), cols_ - 6, p_.wth + i, p_.wtv + i, p_.vcdsel + i,
                            p_.hcdsel + i, p_.dgintv + i, p_.dginth + i, p_.cddiffsq + i,
                            p_.gradsq + i, p_.hvwt + i, p_.nyquist + i);
    }

    // Then the row's share of the Nyquist area statistics.
    void voteNyquist(int rr) const {
        const int i = rr * kStride;
        const int* n = p_.nyquist + i;
        int* voted = p_.nyquistVoted + i;
        std::copy(n, n + cols_, voted);
        if (rr >= 8 && rr < rows_ - 8)
            voteNyquistRow(firstNonGreen(rr, 8), cols_ - 8, n, voted);
        if (rr >= 2 && rr < rows_ - 2) {
            float* sums[5];
            for (int k = 0; k < 5; ++k)
                sums[k] = p_.areaSums[k] + i;
            sumAreaRow(cols_, firstNonGreen(rr, 8), redBlue(rr), p_.cfa + i, voted, sums);
        }
    }

    void interpolateGreen(int rr) const {
        const int i = rr * kStride;
        const bool nyquistNear =
            greenRow(firstNonGreen(rr, 8), cols_ - 8, p_.cfa + i, p_.hcdsel + i, p_.vcdsel + i,
                     p_.hvwt + i, p_.nyquistVoted + i, p_.hvwtsel + i, p_.colourDiff + i,
                     p_.green + i, p_.curvh + i, p_.curvv + i);
        if (!nyquistNear)
            return;
        // redo the sites whose weights come from the Nyquist area statistic
        const GreenPlanes planes{p_.cfa,        p_.hcdsel, p_.vcdsel, p_.nyquistVoted, p_.hvwtsel,
                                 p_.colourDiff, p_.green,  p_.curvh,  p_.curvv};
        const int* voted = p_.nyquistVoted;
        for (int cc = firstNonGreen(rr, 8), j = i + cc; cc < cols_ - 8; cc += 2, j += 2) {
            if (!(voted[j] | voted[j - m1] | voted[j + p1] | voted[j - p1] | voted[j + m1]))
                continue;
            const float neighbours =
                0.25f *
                (directionWeight(rr - 1, cc - 1, j - m1) + directionWeight(rr - 1, cc + 1, j + p1) +
                 directionWeight(rr + 1, cc - 1, j - p1) + directionWeight(rr + 1, cc + 1, j + m1));
            greenAt(planes, j, directionWeight(rr, cc, j), neighbours);
        }
    }

    void refineGreen(int rr) const {
        const int i = rr * kStride;
        nyquistGreenRow(firstNonGreen(rr, 8), cols_ - 8, p_.cfa + i, p_.hcdsel + i, p_.vcdsel + i,
                        p_.curvh + i, p_.curvv + i, p_.nyquistVoted + i, p_.colourDiff + i,
                        p_.green + i);
        if (rr < 12 || rr >= rows_ - 12)
            return;
        diagonalGreenRow(firstNonGreen(rr, 12), cols_ - 12, run.clipPoint, p_.cfa + i, p_.rbint + i,
                         p_.wtv + i, p_.wth + i, p_.hvwtsel + i, p_.pmwtsel + i, p_.colourDiff + i,
                         p_.green + i);
    }

    void otherColourDifferences(int rr) const {
        const int i = rr * kStride;
        otherColourDifferencesRow(firstNonGreen(rr, 12), cols_ - 12, p_.colourDiff + i,
                                  p_.otherDiff + i);
    }

    // Writes only the colours the sensor did not record.
    void writeOut(int rr) const {
        MosaicImage& image = *run.image;
        uint16_t(*out)[4] = image.image + static_cast<long>(top_ + rr) * image.width + left_;
        const int i = rr * kStride;
        const int greenCol = firstGreen(rr, kMargin);
        const bool verticalRed = colour(rr - 1, greenCol) == 0;
        OutputRow values;
        finishRow(kMargin, cols_ - kMargin, redBlue(rr), verticalRed, p_.cfa + i, p_.green + i,
                  p_.colourDiff + i, p_.otherDiff + i, p_.hvwtsel + i, values);

        const int redBlueCol = firstNonGreen(rr, kMargin);
        const int other = 2 - colour(rr, redBlueCol);
        for (int cc = redBlueCol; cc < cols_ - kMargin; cc += 2) {
            out[cc][1] = values.channel[1][cc];
            out[cc][other] = values.channel[other][cc];
        }
        for (int cc = greenCol; cc < cols_ - kMargin; cc += 2) {
            out[cc][0] = values.channel[0][cc];
            out[cc][2] = values.channel[2][cc];
        }
    }

  private:
    int colour(int rr, int cc) const { return run.colourOf[(top_ + rr) & 1][(left_ + cc) & 1]; }
    bool isGreen(int rr, int cc) const { return colour(rr, cc) == 1; }
    int firstNonGreen(int rr, int from) const { return isGreen(rr, from) ? from + 1 : from; }
    int firstGreen(int rr, int from) const { return isGreen(rr, from) ? from : from + 1; }

    // The red/blue mask of a row, indexed by the tile column.
    const int* redBlue(int rr) const { return kRedBlue.at + (isGreen(rr, 0) ? 1 : 0); }

    // The weight of the vertical estimate at a red/blue site. Inside the
    // tile's Nyquist regions it comes from the variance of the curvature over
    // the Nyquist sites of a 13 x 13 area, which the row sums make cheap.
    float directionWeight(int rr, int cc, int i) const {
        const bool area = rr >= 8 && rr < rows_ - 8 && cc >= 8 && cc < cols_ - 8;
        if (!area || !p_.nyquistVoted[i])
            return p_.hvwt[i];
        float sums[5];
        for (int k = 0; k < 5; ++k) {
            const float* s = p_.areaSums[k] + i;
            sums[k] = s[-3 * v2] + s[-2 * v2] + s[-v2] + s[0] + s[v2] + s[2 * v2] + s[3 * v2];
        }
        const auto [sumh, sumv, sumsqh, sumsqv, count] = sums;
        const float hcdvar = epssq + maxOf(0.0f, count * sumsqh - sumh * sumh);
        const float vcdvar = epssq + maxOf(0.0f, count * sumsqv - sumv * sumv);
        return hcdvar / (vcdvar + hcdvar);
    }

    int top_, left_;
    int rows_ = 0, cols_ = 0;
    int sampleOffset_[2][kTile]; // by row parity: the sensor sample of each tile column
    const Planes p_;
};

// All stages of one tile, each over the rows it needs.
void interpolateTile(const AmazeTile& tile) {
    const int rows = tile.rows();
    for (int rr = 0; rr < rows; ++rr)
        tile.load(rr);
    for (int rr = 1; rr < rows - 1; ++rr) {
        tile.gradients(rr);
        if (rr >= 2 && rr < rows - 2)
            tile.weights(rr);
    }
    for (int rr = 4; rr < rows - 4; ++rr) {
        tile.colourDifferences(rr);
        if (rr >= 8 && rr < rows - 8)
            tile.diagonalEstimates(rr);
    }
    for (int rr = 4; rr < rows - 4; ++rr) {
        tile.selectDifferences(rr);
        if (rr >= 10 && rr < rows - 10)
            tile.diagonalBlend(rr);
    }
    for (int rr = 6; rr < rows - 6; ++rr)
        tile.directionWeights(rr);
    for (int rr = 0; rr < rows; ++rr)
        tile.voteNyquist(rr);
    for (int rr = 8; rr < rows - 8; ++rr)
        tile.interpolateGreen(rr);
    for (int rr = 8; rr < rows - 8; ++rr)
        tile.refineGreen(rr);
    for (int rr = 12; rr < rows - 12; ++rr)
        tile.otherColourDifferences(rr);
    for (int rr = kMargin; rr < rows - kMargin; ++rr)
        tile.writeOut(rr);
}

void* amaze_interpolate_core(void*) {
    // A worker without a buffer leaves its share to the others.
    std::unique_ptr<float[]> buffer(new (std::nothrow) float[kBufferBytes / sizeof(float)]());
    if (!buffer)
        return nullptr;
    const Planes planes = carve(buffer.get());
    int top = 0, left = 0;
    while (run.tiles->next(top, left))
        interpolateTile(AmazeTile(top, left, planes));
    return nullptr;
}

} // namespace

void amaze_interpolate_mt(MosaicImage& image) {
    progressDisplayed_amaze = 0;
    if (!image.image || !readBayerCell(image, run.colourOf))
        return;
    if (image.width < 4 || image.height < 4) {
        border_interpolate(image, std::max(image.width, image.height));
        return;
    }
    // the marks at a quarter, half and three quarters of the height
    const int height = image.height;
    const TileMark marks[] = {{height / 4, 62}, {height * 2 / 4, 75}, {height * 3 / 4, 88}};
    TileQueue tiles({-kMargin, -kMargin, kTileStep, height, image.width}, marks,
                    progressDisplayed_amaze);
    run.image = &image;
    run.tiles = &tiles;
    run.clipPoint = image.maximum / 65535.0f;
    mt.worker = amaze_interpolate_core;
    runThreads(tilesIndependent(image) ? 1 : 0);
    run = AmazeRun{};
}

} // namespace zentavo::converter
