// Timings of the converter's stages on a synthetic 6-megapixel mosaic:
// decoding to the converted image with each demosaic choice, the colour
// passes on their own, and whole conversions to TIFF and DNG.
#include "converter/colour/hs_adjust.h"
#include "converter/colour/rgb_conversion.h"
#include "converter/common/thread_engine.h"
#include "converter/pipeline/converter.h"
#include "converter/pipeline/converter_state.h"
#include "converter/pipeline/file_pipeline.h"
#include "mkraw/mkraw.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zentavo::converter;
namespace fs = std::filesystem;

namespace {

// Decoding, the colour passes and whole conversions share this size, so their reported item rates
// are all pixels per second and can be compared: 3000 by 2000 is 6,000,000 items for each
// iteration.
constexpr int kWidth = 3000;
constexpr int kHeight = 2000;

// One synthetic raw file for the whole run, removed at exit.
struct BenchFile {
    fs::path folder;
    fs::path raw;
    BenchFile() {
        // The process id keeps two runs started at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("zentavo-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        raw = folder / "bench.dng";
        zentavo::mkraw::DngOptions options;
        options.previewSize = 0;
        zentavo::mkraw::writeDng(raw, zentavo::mkraw::makeChart(kWidth, kHeight), options);
    }
    ~BenchFile() {
        // With an error code remove_all reports a failure instead of throwing, and an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

// The file is written on the first call. Callers fetch it before their timing loop, so writing it
// is not measured.
const BenchFile& benchFile() {
    static BenchFile file;
    return file;
}

void decode(benchmark::State& state, int quality, int bayerQuality) {
    const fs::path& raw = benchFile().raw;
    for (auto _ : state) {
        // These settings live outside the function, so each iteration sets them afresh and nothing
        // left by an earlier benchmark or iteration carries over.
        options = ProcessingOptions{};
        options.use_camera_wb = 1;
        zentavo_BayerQuality = bayerQuality;
        CallOptions call;
        call.user_qual = quality;
        FilePipeline file(raw.c_str(), call);
        if (!file.identify() || !file.decode())
            state.SkipWithError("decoding failed");
    }
    // The iteration count comes first because it is a 64-bit number, which makes the whole product
    // 64-bit.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_DecodeLinear(benchmark::State& state) {
    decode(state, 0, 1);
}
void BM_DecodeVng(benchmark::State& state) {
    decode(state, 1, 1);
}
void BM_DecodePpg(benchmark::State& state) {
    decode(state, 2, 1);
}
// Here the quality stays at -1 and the benchmark's argument varies bayerQuality; the three
// benchmarks above do the opposite and hold bayerQuality at 1.
void BM_DecodeBayerQuality(benchmark::State& state) {
    decode(state, -1, int(state.range(0)));
}

// The image points into the pixels and histogram of the same object, so use it where it was built:
// a copy would still point at the original's members.
struct RandomImage {
    std::vector<uint16_t> pixels;
    Histogram histogram{};
    ColourImage image;
    RandomImage() : pixels(size_t(kWidth) * kHeight * 4) {
        // The fixed seed gives the same pixels in every run, so timings stay comparable.
        std::mt19937 random(1);
        // The shift keeps the top 14 of 32 bits, so values run from 0 to 16383.
        for (auto& value : pixels)
            value = uint16_t(random() >> 18);
        image.image = reinterpret_cast<uint16_t(*)[4]>(pixels.data());
        image.width = kWidth;
        image.height = kHeight;
        // Each row sums to 1, as in 1.7 - 0.5 - 0.2, so equal camera channels stay equal after the
        // matrix.
        const float camera[3][4] = {
            {1.7f, -0.5f, -0.2f, 0}, {-0.2f, 1.4f, -0.2f, 0}, {0, -0.4f, 1.4f, 0}};
        std::memcpy(image.rgbCam, camera, sizeof camera);
        image.histogram = &histogram;
    }
};

void BM_ColourConversion(benchmark::State& state) {
    RandomImage random;
    // The thread count is set outside the timed loop and put back to 0 after it, so that it is not
    // left in place for the next benchmark.
    overrideProcessorCountForTesting(int(state.range(0)));
    for (auto _ : state) {
        // Set again on each pass, so every conversion starts from three colours whatever the last
        // one left there. The pixels are not refilled.
        random.image.colors = 3;
        convert_to_rgb_new(random.image);
    }
    overrideProcessorCountForTesting(0);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_HueSaturation(benchmark::State& state) {
    RandomImage random;
    overrideProcessorCountForTesting(int(state.range(0)));
    for (auto _ : state)
        hs_adjust(random.image, {{"Google", "Pixel 4"}, false, true});
    overrideProcessorCountForTesting(0);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void convertWhole(benchmark::State& state, bool dng) {
    const fs::path& raw = benchFile().raw;
    // The output folder lies inside the benchmark's own, so the converted files go when that is
    // removed.
    const std::string folder = (benchFile().folder / "out").string() + "/";
    fs::create_directories(folder);
    for (auto _ : state) {
        // A writable array built anew for each conversion, so changes made to the text during one
        // call cannot reach the next.
        char text[] = "zentavo -w -o 1 -6 -T ";
        if (!zentavoConverter(text, raw.c_str(), folder.c_str(), 0, dng, 0, 1))
            state.SkipWithError("conversion failed");
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_ConvertToTiff(benchmark::State& state) {
    convertWhole(state, false);
}
void BM_ConvertToDng(benchmark::State& state) {
    convertWhole(state, true);
}

} // namespace

// Wall-clock time is what counts here: by default the library goes by the main thread's processor
// time, which leaves out work done on other threads.
BENCHMARK(BM_DecodeLinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeVng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodePpg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeBayerQuality)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColourConversion)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HueSaturation)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertToTiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertToDng)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
