#pragma once

// Every benchmark is one side of a case, registered as "<case>/<side>": the
// side "ours" and one benchmark per peer. Each reports the work one
// iteration does (a count of the case's unit: megabytes, megapixels, faces,
// frames), and a peer's side the least ratio ours / peer the case aims at,
// so that bench/table.py can put every peer beside ours without knowing the
// cases. Repetitions of all sides run interleaved (bench/run.sh), so both
// figures of a ratio come from the same stretch of machine time.

#include "system/Bytes.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A value made the first time a side needs it and then shared by all sides
// of its case, so that only the cases a run selects are ever built and the
// making is never timed.
template <class T>
class Lazy {
public:
    explicit Lazy(std::function<T()> make) : make(std::move(make)) {}
    const T& get()
    {
        if (!value)
            value = std::make_unique<T>(make());
        return *value;
    }

private:
    std::function<T()> make;
    std::unique_ptr<T> value;
};

template <class T>
std::shared_ptr<Lazy<T>> lazy(std::function<T()> make)
{
    return std::make_shared<Lazy<T>>(std::move(make));
}

// What one iteration's time is: the benchmark thread's processor time,
// which other work on a shared machine disturbs least; a time the side
// measures itself (a child process's processor time, through
// State::SetIterationTime); or wall-clock time, for work that other threads
// share (the GL driver's).
enum class Clock { thread = 0, manual = 1, wall = 2 };

struct Work {
    std::string unit;   // "MB", "Mpx", "face", "frame"
    double amount = 0;  // of that unit per iteration
    Clock clock = Clock::thread;
};

// Registers one side. target is the least ratio ours / peer wanted, 0 for
// peers that are only shown. The sides named "ours" leave it 0; another of
// our sides (a whole process, say) may set its own, which then holds for
// its rows instead of the peers' targets. body sets up what it
// needs and then runs its loop, usually through timeEach.
benchmark::internal::Benchmark* addSide(const std::string& caseName, const std::string& side,
                                        const Work& work, double target,
                                        std::function<void(benchmark::State&)> body);

// Times operation once per iteration. The first failure ends the side with
// message as its error, so a broken decoder never shows a figure.
void timeEach(benchmark::State& state, const std::function<bool()>& operation,
              const char* message);

// Ends the side with an error when a check made before timing failed.
bool require(benchmark::State& state, bool ok, const char* message);

// Initialises Google Benchmark from the command line and runs the selected
// sides; the exit status of a bench executable.
int runBenchmarks(int argc, char** argv);

// Bytes of a deterministic pseudo-random stream.
class Random {
public:
    explicit Random(uint32_t seed) : state(seed ? seed : 1) {}
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

private:
    uint32_t state;
};
