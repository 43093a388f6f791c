#include "bench/BenchCase.h"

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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
