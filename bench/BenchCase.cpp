#include "bench/BenchCase.h"

#include <malloc.h>

benchmark::internal::Benchmark* addSide(const std::string& caseName, const std::string& side,
                                        const Work& work, double target,
                                        std::function<void(benchmark::State&)> body)
{
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(
               (caseName + "/" + side).c_str(),
               [work, target, body](benchmark::State& state) {
                   body(state);
                   state.SetLabel(work.unit);
                   state.counters["work"] = work.amount;
                   state.counters["clock"] = static_cast<double>(work.clock);
                   if (target > 0)
                       state.counters["target"] = target;
               });
    if (work.clock == Clock::manual)
        b->UseManualTime();
    if (work.clock == Clock::wall)
        b->UseRealTime();
    return b->Unit(benchmark::kMillisecond);
}

void timeEach(benchmark::State& state, const std::function<bool()>& operation,
              const char* message)
{
    for (auto _ : state) {
        if (!operation()) {
            state.SkipWithError(message);
            break;
        }
    }
}

bool require(benchmark::State& state, bool ok, const char* message)
{
    if (!ok)
        state.SkipWithError(message);
    return ok;
}

int runBenchmarks(int argc, char** argv)
{
    // glibc moves its threshold for mapping large blocks up after the first
    // one is freed, so whether a side's pictures land on fresh pages or on
    // reused heap would depend on which sides happened to run before it.
    // Fixed thresholds keep every block up to 32 MB (all the pictures) on a
    // heap that is never trimmed, so every side decodes into warm memory and
    // the figures show the decoders rather than the kernel clearing pages;
    // the 64 MB archive entries get fresh pages on every side alike.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
