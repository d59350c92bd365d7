// Demosaic speed on a synthetic 24-megapixel RGGB mosaic, on one thread and
// on all processors (at most 16):
//   bench_demosaic --benchmark_filter=AMaZE
#include "converter/common/thread_engine.h"
#include "converter/demosaic/demosaic.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

using namespace zentavo::converter;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Texture and edges, so that no branch is unusually cheap.
struct BenchMosaic {
    std::unique_ptr<uint16_t[][4]> pixels;
    MosaicImage image;

    BenchMosaic() : pixels(std::make_unique<uint16_t[][4]>(size_t{kWidth} * kHeight)) {
        image.image = pixels.get();
        image.width = kWidth;
        image.height = kHeight;
        image.filters = 0x94949494; // RGGB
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

BenchMosaic& mosaic() {
    static BenchMosaic shared;
    return shared;
}

// The algorithms only read the sensor channel, so running them again on
// the same image does the same work.
template <typename Run> void runDemosaic(benchmark::State& state, Run run) {
    MosaicImage& image = mosaic().image;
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

// threads: one, and the machine's processors (the engine caps them at 16)
void threadCounts(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(1)->Arg(std::min(countProcessors(), kMaxThreads));
    benchmark->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(AMaZE)->Apply(threadCounts);
BENCHMARK(AFD)->Apply(threadCounts);

} // namespace

BENCHMARK_MAIN();
