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
// on every side (mirrored at the image edges), so that one small buffer
// serves all workers. All workers walk the same tiles; each stage of a tile
// is split by rows, and a barrier separates the stages. Every stage reads
// only the outputs of earlier stages and writes only its own rows, so the
// result does not depend on the number of workers.

#include "bayer_cell.h"
#include "converter/common/progress.h"
#include "converter/common/thread_engine.h"
#include "demosaic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zentavo::converter {

namespace {

constexpr int kTile = 190;
constexpr int kMargin = 16;
constexpr int kTileStep = kTile - 2 * kMargin;
constexpr int kTilePixels = kTile * kTile;
constexpr int kPlanes = 35; // working planes of one float (or int) per tile pixel

// Offsets to the neighbours of a tile pixel: vertical, and along the two
// diagonals ("plus" runs up and to the right, "minus" down and to the right).
constexpr int v1 = kTile, v2 = 2 * kTile, v3 = 3 * kTile;
constexpr int p1 = -kTile + 1, p2 = -2 * kTile + 2, p3 = -3 * kTile + 3;
constexpr int m1 = kTile + 1, m2 = 2 * kTile + 2, m3 = 3 * kTile + 3;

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
    if (!(scaled > 0.0f))
        scaled = 0.0f;
    if (scaled > 65535.0f)
        scaled = 65535.0f;
    return static_cast<uint16_t>(scaled);
}

// The tile buffer, carved into planes.
struct Planes {
    float* cfa;   // the sensor value of each pixel, 0..1
    float* green; // interpolated green (the sensor value at green sites)
    float* delh;  // absolute gradients: horizontal, vertical, diagonals
    float* delv;
    float* delp;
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

Planes carve(float* buffer) {
    float* next = buffer;
    auto plane = [&next] {
        float* p = next;
        next += kTilePixels;
        return p;
    };
    Planes planes;
    for (float** p :
         {&planes.cfa,     &planes.green,    &planes.delh,   &planes.delv,       &planes.delp,
          &planes.delm,    &planes.wtv,      &planes.wth,    &planes.diagsqp,    &planes.diagsqm,
          &planes.vcd,     &planes.hcd,      &planes.vcdalt, &planes.hcdalt,     &planes.vcdsel,
          &planes.hcdsel,  &planes.cddiffsq, &planes.dgintv, &planes.dginth,     &planes.hvwt,
          &planes.hvwtsel, &planes.curvh,    &planes.curvv,  &planes.rbm,        &planes.rbp,
          &planes.pmwt,    &planes.pmwtsel,  &planes.rbint,  &planes.colourDiff, &planes.otherDiff})
        *p = plane();
    planes.nyquist = reinterpret_cast<int*>(plane());
    planes.nyquistVoted = reinterpret_cast<int*>(plane());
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
    float* buffer = nullptr;
    Planes planes{};
    int colourOf[2][2] = {}; // colour by row and column parity
    float clipPoint = 1.0f;
};
AmazeRun run;

// One tile as seen by one worker: geometry plus the stage of each row.
class AmazeTile {
  public:
    AmazeTile(int top, int left) : top_(top), left_(left), p_(run.planes) {
        const MosaicImage& image = *run.image;
        rows_ = std::min(top + kTile, image.height + kMargin) - top;
        cols_ = std::min(left + kTile, image.width + kMargin) - left;
    }

    int rows() const { return rows_; }
    int cols() const { return cols_; }

    void load(int rr) const {
        const MosaicImage& image = *run.image;
        const int row = reflect(top_ + rr, image.height);
        for (int cc = 0, i = rr * kTile; cc < cols_; ++cc, ++i) {
            const int col = reflect(left_ + cc, image.width);
            const int c = colour(rr, cc);
            const float value = image.image[static_cast<long>(row) * image.width + col][c];
            p_.cfa[i] = value / 65535.0f;
            p_.green[i] = p_.cfa[i];
            p_.nyquist[i] = 0;
            p_.curvh[i] = p_.curvv[i] = 0.0f;
        }
    }

    void gradients(int rr) const {
        const float* cfa = p_.cfa;
        for (int cc = 1, i = rr * kTile + 1; cc < cols_ - 1; ++cc, ++i) {
            p_.delh[i] = std::fabs(cfa[i + 1] - cfa[i - 1]);
            p_.delv[i] = std::fabs(cfa[i + v1] - cfa[i - v1]);
            p_.delp[i] = std::fabs(cfa[i + p1] - cfa[i - p1]);
            p_.delm[i] = std::fabs(cfa[i + m1] - cfa[i - m1]);
        }
    }

    void weights(int rr) const {
        const float* cfa = p_.cfa;
        float* wtv = p_.wtv;
        float* wth = p_.wth;
        // the sums of three gradients, taken from the mosaic so that they
        // need not wait for the neighbouring rows' gradients
        for (int i = rr * kTile + 2, end = rr * kTile + cols_ - 2; i < end; ++i) {
            wtv[i] = eps + std::fabs(cfa[i + v2] - cfa[i]) + std::fabs(cfa[i] - cfa[i - v2]) +
                     std::fabs(cfa[i + v1] - cfa[i - v1]);
            wth[i] = eps + std::fabs(cfa[i + 2] - cfa[i]) + std::fabs(cfa[i] - cfa[i - 2]) +
                     std::fabs(cfa[i + 1] - cfa[i - 1]);
        }
        const int first = isGreen(rr, 2) ? 2 : 3;
        for (int cc = first, i = rr * kTile + cc; cc < cols_ - 2; cc += 2, i += 2) {
            p_.diagsqp[i] = sqr(cfa[i] - cfa[i - p1]) + sqr(cfa[i] - cfa[i + p1]);
            p_.diagsqm[i] = sqr(cfa[i] - cfa[i - m1]) + sqr(cfa[i] - cfa[i + m1]);
        }
    }

    // Green (or, at green sites, red/blue) estimated in the four cardinal
    // directions, turned into colour differences.
    void colourDifferences(int rr) const {
        const float* __restrict cfa = p_.cfa;
        const float* __restrict wtv = p_.wtv;
        const float* __restrict wth = p_.wth;
        float* __restrict vcd = p_.vcd;
        float* __restrict hcd = p_.hcd;
        float* __restrict vcdalt = p_.vcdalt;
        float* __restrict hcdalt = p_.hcdalt;
        float* __restrict dgintv = p_.dgintv;
        float* __restrict dginth = p_.dginth;
        const float nearClip = 0.8f * run.clipPoint;
        // green sites estimate red or blue: their differences change sign
        const float signEven = isGreen(rr, 0) ? -1.0f : 1.0f;
        const float signOdd = -signEven;
        const int row = rr * kTile, end = cols_ - 4;
        for (int cc = 4; cc < end; ++cc) {
            const int i = row + cc;
            const float sign = (cc & 1) ? signOdd : signEven;
            const float cru = cfa[i - v1] * (wtv[i - v2] + wtv[i]) /
                              (wtv[i - v2] * (eps + cfa[i]) + wtv[i] * (eps + cfa[i - v2]));
            const float crd = cfa[i + v1] * (wtv[i + v2] + wtv[i]) /
                              (wtv[i + v2] * (eps + cfa[i]) + wtv[i] * (eps + cfa[i + v2]));
            const float crl = cfa[i - 1] * (wth[i - 2] + wth[i]) /
                              (wth[i - 2] * (eps + cfa[i]) + wth[i] * (eps + cfa[i - 2]));
            const float crr = cfa[i + 1] * (wth[i + 2] + wth[i]) /
                              (wth[i + 2] * (eps + cfa[i]) + wth[i] * (eps + cfa[i + 2]));

            const float guha = cfa[i - v1] + 0.5f * (cfa[i] - cfa[i - v2]);
            const float gdha = cfa[i + v1] + 0.5f * (cfa[i] - cfa[i + v2]);
            const float glha = cfa[i - 1] + 0.5f * (cfa[i] - cfa[i - 2]);
            const float grha = cfa[i + 1] + 0.5f * (cfa[i] - cfa[i + 2]);

            const float hwt = wth[i - 1] / (wth[i - 1] + wth[i + 1]);
            const float vwt = wtv[i - v1] / (wtv[i + v1] + wtv[i - v1]);
            const float gintvha = vwt * gdha + (1.0f - vwt) * guha;
            const float ginthha = hwt * grha + (1.0f - hwt) * glha;
            // ratios are meaningless near clipping: Hamilton-Adams only there
            const bool ratios =
                !((cfa[i] > nearClip) | (gintvha > nearClip) | (ginthha > nearClip));
            const float guarRatio = cfa[i] * cru;
            const float guar = ratios & (std::fabs(1.0f - cru) < arthresh) ? guarRatio : guha;
            const float gdarRatio = cfa[i] * crd;
            const float gdar = ratios & (std::fabs(1.0f - crd) < arthresh) ? gdarRatio : gdha;
            const float glarRatio = cfa[i] * crl;
            const float glar = ratios & (std::fabs(1.0f - crl) < arthresh) ? glarRatio : glha;
            const float grarRatio = cfa[i] * crr;
            const float grar = ratios & (std::fabs(1.0f - crr) < arthresh) ? grarRatio : grha;
            const float gintvar = vwt * gdar + (1.0f - vwt) * guar;
            const float ginthar = hwt * grar + (1.0f - hwt) * glar;

            vcdalt[i] = sign * (gintvha - cfa[i]);
            hcdalt[i] = sign * (ginthha - cfa[i]);
            vcd[i] = sign * (gintvar - cfa[i]);
            hcd[i] = sign * (ginthar - cfa[i]);
            dgintv[i] = minOf(sqr(guha - gdha), sqr(guar - gdar));
            dginth[i] = minOf(sqr(glha - grha), sqr(glar - grar));
        }
    }

    // Red+blue estimated along both diagonals at red and blue sites.
    void diagonalEstimates(int rr) const {
        const float* cfa = p_.cfa;
        const float* sp = p_.diagsqp;
        const float* sm = p_.diagsqm;
        for (int cc = firstNonGreen(rr, 8), i = rr * kTile + cc; cc < cols_ - 8; cc += 2, i += 2) {
            const float rbvarp =
                epssq + gausseven[0] * (sp[i - v1] + sp[i - 1] + sp[i + 1] + sp[i + v1]) +
                gausseven[1] * (sp[i - v2 - 1] + sp[i - v2 + 1] + sp[i - 2 - v1] + sp[i + 2 - v1] +
                                sp[i - 2 + v1] + sp[i + 2 + v1] + sp[i + v2 - 1] + sp[i + v2 + 1]);
            const float rbvarm =
                epssq + gausseven[0] * (sm[i - v1] + sm[i - 1] + sm[i + 1] + sm[i + v1]) +
                gausseven[1] * (sm[i - v2 - 1] + sm[i - v2 + 1] + sm[i - 2 - v1] + sm[i + 2 - v1] +
                                sm[i - 2 + v1] + sm[i + 2 + v1] + sm[i + v2 - 1] + sm[i + v2 + 1]);

            auto estimate = [&](int d) {
                const float ratio = 2.0f * cfa[i + d] / (eps + cfa[i] + cfa[i + 2 * d]);
                return std::fabs(1.0f - ratio) < arthresh
                           ? cfa[i] * ratio
                           : cfa[i + d] + 0.5f * (cfa[i] - cfa[i + 2 * d]);
            };
            const float rbse = estimate(m1), rbnw = estimate(-m1);
            const float rbne = estimate(p1), rbsw = estimate(-p1);
            const float wtse = eps + p_.delm[i] + p_.delm[i + m1] + p_.delm[i + m2];
            const float wtnw = eps + p_.delm[i] + p_.delm[i - m1] + p_.delm[i - m2];
            const float wtne = eps + p_.delp[i] + p_.delp[i + p1] + p_.delp[i + p2];
            const float wtsw = eps + p_.delp[i] + p_.delp[i - p1] + p_.delp[i - p2];

            float rbm = (wtse * rbnw + wtnw * rbse) / (wtse + wtnw);
            float rbp = (wtne * rbsw + wtsw * rbne) / (wtne + wtsw);
            rbp = boundBelow(rbp, cfa[i], cfa[i - p1], cfa[i + p1]);
            rbm = boundBelow(rbm, cfa[i], cfa[i - m1], cfa[i + m1]);
            if (rbp > run.clipPoint)
                rbp = ulim(rbp, cfa[i - p1], cfa[i + p1]);
            if (rbm > run.clipPoint)
                rbm = ulim(rbm, cfa[i - m1], cfa[i + m1]);
            p_.rbp[i] = rbp;
            p_.rbm[i] = rbm;
            p_.pmwt[i] = rbvarm / (rbvarp + rbvarm);
        }
    }

    // Picks per direction the smoother of the two colour-difference estimates
    // and keeps it within the neighbours in saturated regions.
    void selectDifferences(int rr) const {
        const float* __restrict cfa = p_.cfa;
        const float* __restrict hcd = p_.hcd;
        const float* __restrict vcd = p_.vcd;
        const float* __restrict hcdalt = p_.hcdalt;
        const float* __restrict vcdalt = p_.vcdalt;
        float* __restrict hcdsel = p_.hcdsel;
        float* __restrict vcdsel = p_.vcdsel;
        float* __restrict cddiffsq = p_.cddiffsq;
        auto variance3 = [](float a, float b, float c) {
            return 3.0f * (sqr(a) + sqr(b) + sqr(c)) - sqr(a + b + c);
        };
        // At green sites the difference is green minus the estimate; flip
        // it so that one bound serves both kinds of site.
        const float signEven = isGreen(rr, 0) ? -1.0f : 1.0f;
        const float signOdd = -signEven;
        const int row = rr * kTile, end = cols_ - 4;
        for (int cc = 4; cc < end; ++cc) {
            const int i = row + cc;
            const float hcdvar = variance3(hcd[i - 2], hcd[i], hcd[i + 2]);
            const float hcdaltvar = variance3(hcdalt[i - 2], hcdalt[i], hcdalt[i + 2]);
            const float vcdvar = variance3(vcd[i - v2], vcd[i], vcd[i + v2]);
            const float vcdaltvar = variance3(vcdalt[i - v2], vcdalt[i], vcdalt[i + v2]);
            const float h = hcdaltvar < hcdvar ? hcdalt[i] : hcd[i];
            const float v = vcdaltvar < vcdvar ? vcdalt[i] : vcd[i];

            const float sign = (cc & 1) ? signOdd : signEven;
            const float hb = sign * boundDifference(sign * h, cfa[i], cfa[i - 1], cfa[i + 1]);
            const float vb = sign * boundDifference(sign * v, cfa[i], cfa[i - v1], cfa[i + v1]);
            hcdsel[i] = hb;
            vcdsel[i] = vb;
            cddiffsq[i] = sqr(vb - hb);
        }
    }

    void diagonalBlend(int rr) const {
        const float* pmwt = p_.pmwt;
        for (int cc = firstNonGreen(rr, 10), i = rr * kTile + cc; cc < cols_ - 10;
             cc += 2, i += 2) {
            const float neighbours =
                0.25f * (pmwt[i - m1] + pmwt[i + p1] + pmwt[i - p1] + pmwt[i + m1]);
            const float w =
                std::fabs(0.5f - pmwt[i]) < std::fabs(0.5f - neighbours) ? neighbours : pmwt[i];
            p_.pmwtsel[i] = w;
            p_.rbint[i] = 0.5f * (p_.cfa[i] + p_.rbm[i] * (1.0f - w) + p_.rbp[i] * w);
        }
    }

    // Weight between the vertical and horizontal estimates, and the test for
    // Nyquist texture (colour differences varying faster than the gradients).
    void directionWeights(int rr) const {
        const float* vcd = p_.vcdsel;
        const float* hcd = p_.hcdsel;
        const float* dgintv = p_.dgintv;
        const float* dginth = p_.dginth;
        auto variance4 = [](float a, float b, float c, float d) {
            return 4.0f * (sqr(a) + sqr(b) + sqr(c) + sqr(d)) - sqr(a + b + c + d);
        };
        for (int cc = firstNonGreen(rr, 6), i = rr * kTile + cc; cc < cols_ - 6; cc += 2, i += 2) {
            const float hwt = p_.wth[i - 1] / (p_.wth[i - 1] + p_.wth[i + 1]);
            const float vwt = p_.wtv[i - v1] / (p_.wtv[i + v1] + p_.wtv[i - v1]);

            const float up = variance4(vcd[i], vcd[i - v1], vcd[i - v2], vcd[i - v3]);
            const float down = variance4(vcd[i], vcd[i + v1], vcd[i + v2], vcd[i + v3]);
            const float left = variance4(hcd[i], hcd[i - 1], hcd[i - 2], hcd[i - 3]);
            const float right = variance4(hcd[i], hcd[i + 1], hcd[i + 2], hcd[i + 3]);
            const float vcdvar = epssq + vwt * down + (1.0f - vwt) * up;
            const float hcdvar = epssq + hwt * right + (1.0f - hwt) * left;

            const float upd = dgintv[i] + dgintv[i - v1] + dgintv[i - v2];
            const float downd = dgintv[i] + dgintv[i + v1] + dgintv[i + v2];
            const float leftd = dginth[i] + dginth[i - 1] + dginth[i - 2];
            const float rightd = dginth[i] + dginth[i + 1] + dginth[i + 2];
            const float vcdvar1 = epssq + vwt * downd + (1.0f - vwt) * upd;
            const float hcdvar1 = epssq + hwt * rightd + (1.0f - hwt) * leftd;

            const float varwt = hcdvar / (vcdvar + hcdvar);
            const float diffwt = hcdvar1 / (vcdvar1 + hcdvar1);
            // Both agree on the direction: take the more decisive one.
            const bool agree = (0.5f - varwt) * (0.5f - diffwt) > 0.0f &&
                               std::fabs(0.5f - diffwt) < std::fabs(0.5f - varwt);
            p_.hvwt[i] = agree ? varwt : diffwt;

            p_.nyquist[i] = nyquistTest(i) > 0.0f ? 1 : 0;
        }
    }

    // Pixels surrounded by Nyquist pixels are Nyquist pixels, and vice versa.
    // Then the row's share of the Nyquist area statistics.
    void voteNyquist(int rr) const {
        const int* n = p_.nyquist;
        const bool inside = rr >= 8 && rr < rows_ - 8;
        for (int cc = 0, i = rr * kTile; cc < cols_; ++cc, ++i) {
            int voted = n[i];
            if (inside && cc >= 8 && cc < cols_ - 8 && !isGreen(rr, cc)) {
                const int area = n[i - v2] + n[i - m1] + n[i + p1] + n[i - 2] + n[i] + n[i + 2] +
                                 n[i - p1] + n[i + m1] + n[i + v2];
                if (area > 4)
                    voted = 1;
                else if (area < 4)
                    voted = 0;
            }
            p_.nyquistVoted[i] = voted;
        }
        if (rr >= 2 && rr < rows_ - 2)
            sumAreaAlongRow(rr);
    }

    // For every red/blue site, the sums over the Nyquist sites among it and
    // its three red/blue neighbours on either side in the row.
    void sumAreaAlongRow(int rr) const {
        const float* cfa = p_.cfa;
        float terms[5][kTile] = {};
        for (int cc = firstNonGreen(rr, 2), i = rr * kTile + cc; cc < cols_ - 2; cc += 2, i += 2) {
            if (!p_.nyquistVoted[i])
                continue;
            terms[0][cc] = cfa[i] - 0.5f * (cfa[i - 1] + cfa[i + 1]);
            terms[1][cc] = cfa[i] - 0.5f * (cfa[i - v1] + cfa[i + v1]);
            terms[2][cc] = 0.5f * (sqr(cfa[i] - cfa[i - 1]) + sqr(cfa[i] - cfa[i + 1]));
            terms[3][cc] = 0.5f * (sqr(cfa[i] - cfa[i - v1]) + sqr(cfa[i] - cfa[i + v1]));
            terms[4][cc] = 1.0f;
        }
        for (int cc = firstNonGreen(rr, 8), i = rr * kTile + cc; cc < cols_ - 8; cc += 2, i += 2)
            for (int k = 0; k < 5; ++k) {
                const float* t = terms[k] + cc;
                p_.areaSums[k][i] = t[-6] + t[-4] + t[-2] + t[0] + t[2] + t[4] + t[6];
            }
    }

    void interpolateGreen(int rr) const {
        float* green = p_.green;
        for (int cc = firstNonGreen(rr, 8), i = rr * kTile + cc; cc < cols_ - 8; cc += 2, i += 2) {
            // the diagonal neighbours may tell the direction more clearly
            const float own = directionWeight(rr, cc, i);
            const float neighbours =
                0.25f *
                (directionWeight(rr - 1, cc - 1, i - m1) + directionWeight(rr - 1, cc + 1, i + p1) +
                 directionWeight(rr + 1, cc - 1, i - p1) + directionWeight(rr + 1, cc + 1, i + m1));
            const float w = std::fabs(0.5f - own) < std::fabs(0.5f - neighbours) ? neighbours : own;
            p_.hvwtsel[i] = w;
            const float diff = p_.hcdsel[i] * (1.0f - w) + p_.vcdsel[i] * w;
            p_.colourDiff[i] = diff;
            green[i] = p_.cfa[i] + diff;
            if (p_.nyquistVoted[i]) {
                p_.curvh[i] = sqr(green[i] - 0.5f * (green[i - 1] + green[i + 1]));
                p_.curvv[i] = sqr(green[i] - 0.5f * (green[i - v1] + green[i + v1]));
            }
        }
    }

    // Nyquist regions: the directions weighted by the green curvature. Then,
    // where the diagonals discriminate better, green from the diagonal
    // red+blue estimate.
    void refineGreen(int rr) const {
        const float* cfa = p_.cfa;
        const bool inner = rr >= 12 && rr < rows_ - 12;
        for (int cc = firstNonGreen(rr, 8), i = rr * kTile + cc; cc < cols_ - 8; cc += 2, i += 2) {
            if (p_.nyquistVoted[i]) {
                const float gvarh = epssq + quincunx(p_.curvh, i);
                const float gvarv = epssq + quincunx(p_.curvv, i);
                const float diff = (p_.hcdsel[i] * gvarv + p_.vcdsel[i] * gvarh) / (gvarv + gvarh);
                p_.colourDiff[i] = diff;
                p_.green[i] = cfa[i] + diff;
            }
            if (!inner || cc < 12 || cc >= cols_ - 12)
                continue;
            const float w = p_.hvwtsel[i];
            if (std::fabs(0.5f - p_.pmwtsel[i]) < std::fabs(0.5f - w))
                continue;
            const float g = greenFromDiagonals(i, w);
            p_.green[i] = g;
            p_.colourDiff[i] = g - cfa[i];
        }
    }

    // The other colour's difference at red and blue sites, from the diagonal
    // neighbours (which carry that colour), each direction weighted by how
    // smooth the differences run along it.
    void otherColourDifferences(int rr) const {
        const float* d = p_.colourDiff;
        for (int cc = firstNonGreen(rr, 12), i = rr * kTile + cc; cc < cols_ - 12;
             cc += 2, i += 2) {
            float sum = 0, weights = 0;
            for (int dy : {-1, 1})
                for (int dx : {-1, 1}) {
                    const int near = dy * kTile + dx;
                    const float weight = 1.0f / (eps + std::fabs(d[i + near] - d[i - near]) +
                                                 std::fabs(d[i + near] - d[i + 3 * near]) +
                                                 std::fabs(d[i - near] - d[i + 3 * near]));
                    const float estimate = 1.325f * d[i + near] - 0.175f * d[i + 3 * near] -
                                           0.075f * d[i + dy * kTile + 3 * dx] -
                                           0.075f * d[i + 3 * dy * kTile + dx];
                    sum += weight * estimate;
                    weights += weight;
                }
            p_.otherDiff[i] = sum / weights;
        }
    }

    void writeOut(int rr) const {
        MosaicImage& image = *run.image;
        const int row = top_ + rr;
        uint16_t(*out)[4] = image.image + static_cast<long>(row) * image.width + left_;
        for (int cc = kMargin, i = rr * kTile + kMargin; cc < cols_ - kMargin; ++cc, ++i) {
            const int own = colour(rr, cc);
            if (own == 1) {
                const float g = p_.cfa[i];
                out[cc][0] = toSample(g - differenceAtGreen(rr, cc, i, 0));
                out[cc][2] = toSample(g - differenceAtGreen(rr, cc, i, 2));
            } else {
                out[cc][1] = toSample(p_.green[i]);
                out[cc][2 - own] = toSample(p_.green[i] - p_.otherDiff[i]);
            }
        }
    }

  private:
    int colour(int rr, int cc) const { return run.colourOf[(top_ + rr) & 1][(left_ + cc) & 1]; }
    bool isGreen(int rr, int cc) const { return colour(rr, cc) == 1; }
    int firstNonGreen(int rr, int from) const { return isGreen(rr, from) ? from + 1 : from; }

    // Green minus `target` (red or blue) at a neighbour of a green site.
    float differenceAt(int rr, int cc, int i, int target) const {
        return colour(rr, cc) == target ? p_.colourDiff[i] : p_.otherDiff[i];
    }

    float differenceAtGreen(int rr, int cc, int i, int target) const {
        const float* w = p_.hvwtsel;
        const float wu = w[i - v1], wd = w[i + v1];
        const float wl = 1.0f - w[i - 1], wr = 1.0f - w[i + 1];
        const float sum = wu * differenceAt(rr - 1, cc, i - v1, target) +
                          wd * differenceAt(rr + 1, cc, i + v1, target) +
                          wl * differenceAt(rr, cc - 1, i - 1, target) +
                          wr * differenceAt(rr, cc + 1, i + 1, target);
        return sum / (eps + wu + wd + wl + wr);
    }

    // A difference `diff` of an estimate from the pixel's value, kept from
    // overshooting in saturated regions: when the estimate falls far below
    // the value it is pulled into the range of the two neighbours.
    float boundDifference(float diff, float value, float before, float after) const {
        // written as selects so that the loops using it vectorise
        const float estimate = diff + value;
        const float limited = ulim(estimate, before, after) - value;
        const float w = 1.0f + 3.0f * diff / (eps + estimate + value);
        const float blended = w * diff + (1.0f - w) * limited;
        const float pulled = 3.0f * diff < -(estimate + value) ? limited : blended;
        const float bounded = diff < 0.0f ? pulled : diff;
        return estimate > run.clipPoint ? limited : bounded;
    }

    // An estimate below the pixel's value pulled towards the neighbours'
    // range, all the way when it is below half the value.
    static float boundBelow(float estimate, float value, float before, float after) {
        if (estimate >= value)
            return estimate;
        const float limited = ulim(estimate, before, after);
        if (2.0f * estimate < value)
            return limited;
        const float w = 2.0f * (value - estimate) / (eps + estimate + value);
        return w * estimate + (1.0f - w) * limited;
    }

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

    float nyquistTest(int i) const {
        const float* cd = p_.cddiffsq;
        const float differences =
            gaussodd[0] * cd[i] +
            gaussodd[1] * (cd[i - m1] + cd[i + p1] + cd[i - p1] + cd[i + m1]) +
            gaussodd[2] * (cd[i - v2] + cd[i - 2] + cd[i + 2] + cd[i + v2]) +
            gaussodd[3] * (cd[i - m2] + cd[i + p2] + cd[i - p2] + cd[i + m2]);
        auto g = [this](int j) { return sqr(p_.delh[j]) + sqr(p_.delv[j]); };
        const float gradients =
            gaussgrad[0] * g(i) + gaussgrad[1] * (g(i - v1) + g(i + 1) + g(i - 1) + g(i + v1)) +
            gaussgrad[2] * (g(i - m1) + g(i + p1) + g(i - p1) + g(i + m1)) +
            gaussgrad[3] * (g(i - v2) + g(i - 2) + g(i + 2) + g(i + v2)) +
            gaussgrad[4] * (g(i - v2 - 1) + g(i - v2 + 1) + g(i - v1 - 2) + g(i - v1 + 2) +
                            g(i + v1 - 2) + g(i + v1 + 2) + g(i + v2 - 1) + g(i + v2 + 1)) +
            gaussgrad[5] * (g(i - m2) + g(i + p2) + g(i - p2) + g(i + m2));
        return differences - nyqthresh * gradients;
    }

    static float quincunx(const float* plane, int i) {
        return gquinc[0] * plane[i] +
               gquinc[1] * (plane[i - m1] + plane[i + p1] + plane[i - p1] + plane[i + m1]) +
               gquinc[2] * (plane[i - v2] + plane[i - 2] + plane[i + 2] + plane[i + v2]) +
               gquinc[3] * (plane[i - m2] + plane[i + p2] + plane[i - p2] + plane[i + m2]);
    }

    float greenFromDiagonals(int i, float hvwt) const {
        const float* cfa = p_.cfa;
        const float* rbint = p_.rbint;
        auto estimate = [&](int d) {
            const float ratio = cfa[i + d] * 2.0f / (eps + rbint[i] + rbint[i + 2 * d]);
            return std::fabs(1.0f - ratio) < arthresh
                       ? rbint[i] * ratio
                       : cfa[i + d] + 0.5f * (rbint[i] - rbint[i + 2 * d]);
        };
        const float gu = estimate(-v1), gd = estimate(v1);
        const float gl = estimate(-1), gr = estimate(1);
        float gintv =
            (p_.wtv[i - v1] * gd + p_.wtv[i + v1] * gu) / (p_.wtv[i + v1] + p_.wtv[i - v1]);
        float ginth = (p_.wth[i - 1] * gr + p_.wth[i + 1] * gl) / (p_.wth[i - 1] + p_.wth[i + 1]);
        gintv = boundBelow(gintv, rbint[i], cfa[i - v1], cfa[i + v1]);
        ginth = boundBelow(ginth, rbint[i], cfa[i - 1], cfa[i + 1]);
        if (ginth > run.clipPoint)
            ginth = ulim(ginth, cfa[i - 1], cfa[i + 1]);
        if (gintv > run.clipPoint)
            gintv = ulim(gintv, cfa[i - v1], cfa[i + v1]);
        return ginth * (1.0f - hvwt) + gintv * hvwt;
    }

    int top_, left_;
    int rows_ = 0, cols_ = 0;
    const Planes& p_;
};

void showProgress(int top) {
    static constexpr int marks[3] = {62, 75, 88};
    const int height = run.image->height;
    while (progressDisplayed_amaze < 3 && top > height * (progressDisplayed_amaze + 1) / 4) {
        setProgressBar(marks[progressDisplayed_amaze], 1);
        ++progressDisplayed_amaze;
    }
}

void* amaze_interpolate_core(void* arg) {
    const int worker = *static_cast<int*>(arg);
    const int workers = mt.nThreads;
    const MosaicImage& image = *run.image;
    int phase = 0;
    for (int top = -kMargin; top < image.height; top += kTileStep)
        for (int left = -kMargin; left < image.width; left += kTileStep) {
            if (worker == 0)
                showProgress(top);
            const AmazeTile tile(top, left);
            const int rows = tile.rows();
            // Runs `stage` on this worker's rows of [first, last), then waits
            // for the other workers to finish theirs.
            auto stage = [&](int first, int last, auto&& work) {
                for (int rr = first + worker; rr < last; rr += workers)
                    work(rr);
                waitForSync(++phase);
            };
            stage(0, rows, [&](int rr) { tile.load(rr); });
            stage(1, rows - 1, [&](int rr) {
                tile.gradients(rr);
                if (rr >= 2 && rr < rows - 2)
                    tile.weights(rr);
            });
            stage(4, rows - 4, [&](int rr) {
                tile.colourDifferences(rr);
                if (rr >= 8 && rr < rows - 8)
                    tile.diagonalEstimates(rr);
            });
            stage(4, rows - 4, [&](int rr) {
                tile.selectDifferences(rr);
                if (rr >= 10 && rr < rows - 10)
                    tile.diagonalBlend(rr);
            });
            stage(6, rows - 6, [&](int rr) { tile.directionWeights(rr); });
            stage(0, rows, [&](int rr) { tile.voteNyquist(rr); });
            stage(8, rows - 8, [&](int rr) { tile.interpolateGreen(rr); });
            stage(8, rows - 8, [&](int rr) { tile.refineGreen(rr); });
            stage(12, rows - 12, [&](int rr) { tile.otherColourDifferences(rr); });
            stage(kMargin, rows - kMargin, [&](int rr) { tile.writeOut(rr); });
        }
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
    float* buffer = static_cast<float*>(std::calloc(kPlanes * kTilePixels, sizeof(float)));
    if (!buffer)
        return;
    run.image = &image;
    run.buffer = buffer;
    run.planes = carve(buffer);
    run.clipPoint = image.maximum / 65535.0f;
    mt.worker = amaze_interpolate_core;
    runThreads(1, true);
    std::free(buffer);
    run = AmazeRun{};
}

} // namespace zentavo::converter
