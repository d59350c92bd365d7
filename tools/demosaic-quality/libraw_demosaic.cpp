/*
 * Runs one LibRaw demosaic stage on a mosaic without opening a raw file. Each call of runLibRaw
 * makes its own runner, whose run() fills in the image, geometry, filter pattern and colour fields
 * by hand before runStage() picks the stage. The stage works on a copy, which goes back to the
 * caller's pixels only when nothing was thrown, so a false result leaves the mosaic as it was.
 */
#include "libraw_demosaic.h"

#include <cstdlib>
#include <cstring>
#include <libraw/libraw.h>
#include <memory>

namespace zentavo::quality {

namespace {

// The stages are protected members; a subclass may call them once the
// image and its geometry are in place.
class StageRunner : public LibRaw {
  public:
    bool run(LibRawMethod method, converter::MosaicImage& mosaic) {
        const size_t pixels = static_cast<size_t>(mosaic.width) * mosaic.height;
        auto* buffer = static_cast<uint16_t(*)[4]>(std::calloc(pixels, sizeof(uint16_t[4])));
        if (!buffer)
            return false;
        std::memcpy(buffer, mosaic.image, pixels * sizeof(uint16_t[4]));
        imgdata.image = buffer;
        imgdata.sizes.width = imgdata.sizes.iwidth = static_cast<ushort>(mosaic.width);
        imgdata.sizes.height = imgdata.sizes.iheight = static_cast<ushort>(mosaic.height);
        imgdata.sizes.raw_width = imgdata.sizes.width;
        imgdata.sizes.raw_height = imgdata.sizes.height;
        imgdata.idata.filters = mosaic.filters;
        imgdata.idata.colors = 3;
        std::memcpy(imgdata.idata.xtrans, mosaic.xtrans, sizeof mosaic.xtrans);
        // Five bytes take in the closing zero; colour index 3 is the second green.
        std::memcpy(imgdata.idata.cdesc, "RGBG", 5);
        imgdata.color.maximum = mosaic.maximum;
        // Three rows by four columns: row 1 becomes 0, 1, 0, 0, so each output colour is its
        // camera colour and the fourth adds nothing.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                imgdata.color.rgb_cam[i][j] = i == j ? 1.0f : 0.0f;
        bool done = true;
        try {
            runStage(method);
        } catch (...) {
            done = false;
        }
        if (done)
            std::memcpy(mosaic.image, imgdata.image, pixels * sizeof(uint16_t[4]));
        // Freed here because it came from calloc here, and then cleared so that LibRaw's own
        // cleanup does not free it a second time.
        std::free(imgdata.image);
        imgdata.image = nullptr;
        return done;
    }

  private:
    void runStage(LibRawMethod method) {
        switch (method) {
        case LibRawMethod::Linear:
            lin_interpolate();
            break;
        case LibRawMethod::Vng:
            vng_interpolate();
            break;
        case LibRawMethod::Ppg:
            ppg_interpolate();
            break;
        case LibRawMethod::Ahd:
            ahd_interpolate();
            break;
        case LibRawMethod::Dcb:
            // Both values are LibRaw's defaults, since run() leaves params alone.
            dcb(imgdata.params.dcb_iterations, imgdata.params.dcb_enhance_fl);
            break;
        case LibRawMethod::Dht:
            dht_interpolate();
            break;
        case LibRawMethod::Aahd:
            aahd_interpolate();
            break;
        case LibRawMethod::XTrans1:
            xtrans_interpolate(1);
            break;
        case LibRawMethod::XTrans3:
            xtrans_interpolate(3);
            break;
        }
    }
};

} // namespace

bool runLibRaw(LibRawMethod method, converter::MosaicImage& image) {
    // about a megabyte of state: not for the stack
    auto runner = std::make_unique<StageRunner>();
    return runner->run(method, image);
}

} // namespace zentavo::quality
