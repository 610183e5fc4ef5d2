#include "platform/Log.h"
#include "platform/RollingFileSink.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// One rolling file sink in a temporary folder, added once for all benchmarks; the folder is
// removed when the program ends.
void ensureFileSink() {
    static QTemporaryDir folder;
    static const bool added = [] {
        Log::addSink(std::make_shared<RollingFileSink>(folder.path(), QStringLiteral("bench")));
        return true;
    }();
    benchmark::DoNotOptimize(added);
}

const QString kLine =
    QStringLiteral("DownloadOperation - photo downloaded: 3141592653589793238_2718281828");

// Lines handed to the logging thread; the writing runs behind and is drained outside the timing.
void BM_LogInfo(benchmark::State& state) {
    ensureFileSink();
    for (auto _ : state) {
        Log::info(kLine);
    }
    // After the loop, so outside the timing.
    Log::flush();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogInfo);

// Lines logged and written to the file, the writing included.
void BM_LogInfoWritten(benchmark::State& state) {
    ensureFileSink();
    for (auto _ : state) {
        for (int line = 0; line < 1000; ++line) {
            Log::info(kLine);
        }
        Log::flush();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LogInfoWritten)->UseRealTime();

// An error line returns only once it is in the file.
void BM_LogErrorLatency(benchmark::State& state) {
    ensureFileSink();
    for (auto _ : state) {
        Log::error(kLine);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogErrorLatency)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
