// Timings of the converter's stages on a synthetic 6-megapixel mosaic:
// decoding to the converted image with each demosaic choice, the colour
// passes on their own, and whole conversions to TIFF and DNG; and each stage
// of a 24-megapixel conversion on its own, in the pipeline's order.
#include "converter/colour/hs_adjust.h"
#include "converter/colour/rgb_conversion.h"
#include "converter/common/thread_engine.h"
#include "converter/demosaic/demosaic.h"
#include "converter/output/dng_writer.h"
#include "converter/output/tiff_writer.h"
#include "converter/pipeline/converter.h"
#include "converter/pipeline/converter_state.h"
#include "converter/pipeline/file_pipeline.h"
#include "converter/pipeline/raw_processor.h"
#include "mkraw/mkraw.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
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

// 24 megapixels, the size of a common camera's raw file.
constexpr int kLargeWidth = 6000;
constexpr int kLargeHeight = 4000;

// A synthetic raw file for the whole run, removed at exit. Written to memory
// where the machine has a tmpfs, so that the disk does not time the writers.
struct BenchFile {
    fs::path folder;
    fs::path raw;
    BenchFile(const char* name, int width, int height) {
        const fs::path shm = "/dev/shm";
        const fs::path base = fs::is_directory(shm) ? shm : fs::temp_directory_path();
        folder = base / ("zentavo-bench-" + std::to_string(::getpid()) + "-" + name);
        fs::create_directories(folder);
        raw = folder / "bench.dng";
        zentavo::mkraw::DngOptions options;
        options.previewSize = 0;
        options.black = {500, 520, 540, 560};
        zentavo::mkraw::writeDng(raw, zentavo::mkraw::makeChart(width, height), options);
    }
    ~BenchFile() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

const BenchFile& benchFile() {
    static BenchFile file("6mp", kWidth, kHeight);
    return file;
}

const BenchFile& largeFile() {
    static BenchFile file("24mp", kLargeWidth, kLargeHeight);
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

struct RandomImage {
    std::vector<uint16_t> pixels;
    Histogram histogram{};
    ColourImage image;
    explicit RandomImage(int width = kWidth, int height = kHeight)
        : pixels(size_t(width) * height * 4) {
        std::mt19937 random(1);
        for (auto& value : pixels)
            value = uint16_t(random() >> 18);
        image.image = reinterpret_cast<uint16_t(*)[4]>(pixels.data());
        image.width = width;
        image.height = height;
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

// The stages of a 24-megapixel conversion (AFD, as-shot white balance), each
// timed alone: the stages before it run untimed in every iteration.
enum class Stage { OpenUnpack, Copy, BlackAndWhiteBalance, Demosaic };

void runUntimed(benchmark::State& state, const std::function<void()>& work) {
    state.PauseTiming();
    work();
    state.ResumeTiming();
}

void BM_Stage24(benchmark::State& state) {
    const auto timed = Stage(state.range(0));
    const char* path = largeFile().raw.c_str();
    RawProcessor& raw = rawProcessor();
    const CallOptions call;
    // Runs `stage` timed when it is the one measured, else untimed.
    auto step = [&](Stage stage, const std::function<void()>& work) {
        if (stage == timed)
            work();
        else if (stage < timed)
            runUntimed(state, work);
    };
    for (auto _ : state) {
        runUntimed(state, [&] {
            options = ProcessingOptions{};
            options.use_camera_wb = 1;
            raw.releaseBuffers();
        });
        step(Stage::OpenUnpack, [&] {
            if (raw.identifyFile(path, call) != LIBRAW_SUCCESS || !raw.unpackRaw(path))
                state.SkipWithError("unpacking failed");
        });
        step(Stage::Copy, [&] {
            raw.copyVisibleArea();
            raw.repairPixels(call);
        });
        step(Stage::BlackAndWhiteBalance, [&] {
            raw.normaliseBlackLevels(call);
            raw.subtractBlackAndScale();
        });
        step(Stage::Demosaic, [&] {
            raw.preInterpolate();
            MosaicImage mosaic = raw.mosaicImage();
            afd_interpolate(mosaic, 1);
        });
    }
    raw.releaseBuffers();
    state.SetItemsProcessed(state.iterations() * kLargeWidth * kLargeHeight);
}

void BM_Colour24(benchmark::State& state) {
    RandomImage random(kLargeWidth, kLargeHeight);
    for (auto _ : state) {
        random.image.colors = 3;
        convert_to_rgb_new(random.image);
    }
    state.SetItemsProcessed(state.iterations() * kLargeWidth * kLargeHeight);
}

// The writers on a converted 24-megapixel image, into memory where possible.
OutputImage outputOf(const RandomImage& random) {
    OutputImage out;
    out.image = random.image.image;
    out.width = random.image.width;
    out.height = random.image.height;
    out.histogram = &random.histogram;
    return out;
}

// The last iteration's output goes first, untimed: handing its pages back
// would otherwise count as writing.
void removeUntimed(benchmark::State& state, const fs::path& file) {
    state.PauseTiming();
    fs::remove(file);
    state.ResumeTiming();
}

void BM_WriteTiff24(benchmark::State& state) {
    RandomImage random(kLargeWidth, kLargeHeight);
    convert_to_rgb_new(random.image);
    OutputImage out = outputOf(random);
    const fs::path file = largeFile().folder / "out.tiff";
    for (auto _ : state) {
        removeUntimed(state, file);
        out.output = std::fopen(file.c_str(), "wb");
        if (!out.output || write_ppm_tiff_new(out) != ImageWriteResult::Written)
            state.SkipWithError("writing failed");
        if (out.output)
            std::fclose(out.output);
    }
    state.SetItemsProcessed(state.iterations() * kLargeWidth * kLargeHeight);
}

void BM_WriteDng24(benchmark::State& state) {
    RandomImage random(kLargeWidth, kLargeHeight);
    convert_to_rgb_new(random.image);
    const OutputImage out = outputOf(random);
    const fs::path file = largeFile().folder / "out.dng";
    for (auto _ : state) {
        removeUntimed(state, file);
        if (!writeDNG(out, file.c_str()))
            state.SkipWithError("writing failed");
    }
    state.SetItemsProcessed(state.iterations() * kLargeWidth * kLargeHeight);
}

} // namespace

BENCHMARK(BM_DecodeLinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeVng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodePpg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeBayerQuality)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColourConversion)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HueSaturation)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertToTiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertToDng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Stage24)
    ->ArgName("stage")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Colour24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteTiff24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteDng24)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
