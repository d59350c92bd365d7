// CIELab conversion of camera colours for the homogeneity tests of the AHD
// and X-Trans interpolations: a cube-root table and the camera-to-XYZ matrix.
#pragma once

#include <cstdint>
#include <vector>

namespace zentavo::converter {

class CielabConverter {
  public:
    // `rgbCam` is the camera-to-sRGB matrix; an all-zero one (no colour data
    // known) is taken as the identity, as LibRaw does.
    explicit CielabConverter(const float rgbCam[3][4]);

    // L, a and b scaled by 64, as 16-bit integers.
    void toLab(const uint16_t rgb[3], int16_t lab[3]) const {
        float xyz[3];
        for (int i = 0; i < 3; ++i) {
            const float value =
                0.5f + xyzCam_[i][0] * rgb[0] + xyzCam_[i][1] * rgb[1] + xyzCam_[i][2] * rgb[2];
            xyz[i] = arCbrt_[clampToTable(value)];
        }
        lab[0] = static_cast<int16_t>(64 * (116 * xyz[1] - 16));
        lab[1] = static_cast<int16_t>(64 * 500 * (xyz[0] - xyz[1]));
        lab[2] = static_cast<int16_t>(64 * 200 * (xyz[1] - xyz[2]));
    }

    // The same for `count` pixels in a row, into separate L, a and b rows.
    // Works in blocks whose arithmetic vectorises; only the table lookups
    // go one by one.
    void rowToLab(const uint16_t (*rgb)[3], int count, int16_t* lightness, int16_t* a,
                  int16_t* b) const {
        rowToLab(rgb, count, [&](int i, int16_t l, int16_t aValue, int16_t bValue) {
            lightness[i] = l;
            a[i] = aValue;
            b[i] = bValue;
        });
    }
    // ... or into L, a, b triples.
    void rowToLab(const uint16_t (*rgb)[3], int count, int16_t (*lab)[3]) const {
        rowToLab(rgb, count, [&](int i, int16_t l, int16_t a, int16_t b) {
            lab[i][0] = l;
            lab[i][1] = a;
            lab[i][2] = b;
        });
    }

  private:
    template <class Store> void rowToLab(const uint16_t (*rgb)[3], int count, Store store) const {
        constexpr int kBlock = 64;
        for (int start = 0; start < count; start += kBlock) {
            const int n = count - start < kBlock ? count - start : kBlock;
            int channel[3][kBlock];
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < 3; ++k)
                    channel[k][i] = rgb[start + i][k];
            int index[3][kBlock];
            for (int i = 0; i < n; ++i) {
                const float red = channel[0][i], green = channel[1][i], blue = channel[2][i];
                for (int k = 0; k < 3; ++k)
                    index[k][i] = clampToTable(0.5f + xyzCam_[k][0] * red + xyzCam_[k][1] * green +
                                               xyzCam_[k][2] * blue);
            }
            float xyz[3][kBlock];
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < n; ++i)
                    xyz[k][i] = arCbrt_[index[k][i]];
            for (int i = 0; i < n; ++i)
                store(start + i, static_cast<int16_t>(64 * (116 * xyz[1][i] - 16)),
                      static_cast<int16_t>(64 * 500 * (xyz[0][i] - xyz[1][i])),
                      static_cast<int16_t>(64 * 200 * (xyz[1][i] - xyz[2][i])));
        }
    }

    static int clampToTable(float value) {
        const int index = static_cast<int>(value);
        return index < 0 ? 0 : (index > 65535 ? 65535 : index);
    }

    std::vector<float> arCbrt_;
    float xyzCam_[3][3];
};

} // namespace zentavo::converter
