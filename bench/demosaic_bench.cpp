// Demosaic speed on synthetic 24-megapixel RGGB and X-Trans mosaics, on one thread and
// on all processors (at most 16), beside the speed-up the machine itself allows:
//   bench_demosaic --benchmark_filter=AMaZE
#include "converter/common/thread_engine.h"
#include "converter/demosaic/demosaic.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

using namespace zentavo::converter;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// The X-Trans pattern of the cameras, at the visible origin.
constexpr char kXtrans[6][6] = {{1, 1, 0, 1, 1, 2}, {1, 1, 2, 1, 1, 0}, {2, 0, 1, 0, 2, 1},
                                {1, 1, 2, 1, 1, 0}, {1, 1, 0, 1, 1, 2}, {0, 2, 1, 2, 0, 1}};

// Texture and edges, so that no branch is unusually cheap.
struct BenchMosaic {
    std::unique_ptr<uint16_t[][4]> pixels;
    MosaicImage image;

    explicit BenchMosaic(bool xtrans)
        : pixels(std::make_unique<uint16_t[][4]>(size_t{kWidth} * kHeight)) {
        image.image = pixels.get();
        image.width = kWidth;
        image.height = kHeight;
        image.filters = xtrans ? 9 : 0x94949494; // X-Trans or RGGB
        std::memcpy(image.xtrans, kXtrans, sizeof kXtrans);
        for (int row = 0; row < kHeight; ++row)
            for (int col = 0; col < kWidth; ++col) {
                const double wave = std::sin(row * 0.013) * std::cos(col * 0.021);
                const unsigned noise = (row * 7919u + col * 104729u) % 257u; // sensor-like noise
                const int colour = image.colorAt(row, col);
                const int edge = ((row / 37 + col / 53) % 2) * 9000;
                const double level = 18000 + 12000 * wave + edge + noise + colour * 3000;
                pixels[size_t{kWidth} * row + col][colour] = static_cast<uint16_t>(level);
            }
    }
};

BenchMosaic& mosaic(bool xtrans) {
    static BenchMosaic bayer(false);
    if (!xtrans)
        return bayer;
    static BenchMosaic sixBySix(true);
    return sixBySix;
}

// The algorithms only read the sensor channel, so running them again on
// the same image does the same work.
template <typename Run> void runDemosaic(benchmark::State& state, Run run, bool xtrans = false) {
    MosaicImage& image = mosaic(xtrans).image;
    overrideProcessorCountForTesting(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        run(image);
        benchmark::DoNotOptimize(image.image[12345][1]);
    }
    overrideProcessorCountForTesting(0);
    state.counters["megapixels/s"] = benchmark::Counter(
        static_cast<double>(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void AMaZE(benchmark::State& state) {
    runDemosaic(state, amaze_interpolate_mt);
}
void AFD(benchmark::State& state) {
    runDemosaic(state, [](MosaicImage& image) { afd_interpolate(image, 1); });
}

void LMMSE(benchmark::State& state) {
    runDemosaic(state, [](MosaicImage& image) { lmmse_interpolate_mt(image, 0, 0); });
}
void AHD_mod(benchmark::State& state) {
    runDemosaic(state, ahd_mod_interpolate_mt);
}
void XTrans_1pass(benchmark::State& state) {
    runDemosaic(
        state, [](MosaicImage& image) { xtrans_interpolate_mt(image, 1); }, true);
}
void XTrans_3pass(benchmark::State& state) {
    runDemosaic(
        state, [](MosaicImage& image) { xtrans_interpolate_mt(image, 3); }, true);
}

// The machine's own ceiling for the speed-ups above: a fixed amount of
// arithmetic that never touches memory, split evenly over the workers. On
// virtual machines and under turbo clocks it does not scale by the thread
// count either.
constexpr long kScalingSteps = 400'000'000;

void* scalingWorker(void* workerIndex) {
    const int index = *static_cast<int*>(workerIndex);
    float lanes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (long step = index; step < kScalingSteps; step += mt.nThreads)
        for (float& lane : lanes)
            lane = lane * 0.999999f + 0.5f;
    benchmark::DoNotOptimize(lanes);
    return nullptr;
}

void MachineScaling(benchmark::State& state) {
    overrideProcessorCountForTesting(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        mt.worker = scalingWorker;
        runThreads(1);
    }
    overrideProcessorCountForTesting(0);
}

// threads: one, and the machine's processors (the engine caps them at 16)
void threadCounts(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(1)->Arg(std::min(countProcessors(), kMaxThreads));
    benchmark->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(AMaZE)->Apply(threadCounts);
BENCHMARK(AFD)->Apply(threadCounts);
BENCHMARK(LMMSE)->Apply(threadCounts);
BENCHMARK(AHD_mod)->Apply(threadCounts);
BENCHMARK(XTrans_1pass)->Apply(threadCounts);
BENCHMARK(XTrans_3pass)->Apply(threadCounts);
BENCHMARK(MachineScaling)->Apply(threadCounts);

} // namespace

BENCHMARK_MAIN();
