// What the benchmarks on stack files share: a scratch folder removed when the run ends, an
// outside program timed as a whole for each iteration, and a table of cases registered for
// every stack of the file.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tarkel::bench {

// One folder per run, made on first use.
inline const std::filesystem::path& scratchFolder()
{
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarkel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("no scratch folder");
        return std::filesystem::path(pattern);
    }();
    return dir;
}

// Times `command` through the shell; its process start is part of its time.
inline void timeCommand(benchmark::State& state, const std::string& command)
{
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError((command + " failed").c_str());
    }
}

template <class Stack>
struct StackCase {
    const char* name;
    void (*run)(benchmark::State&, const Stack&);
};

// Every case on every stack, named "case/stack", in milliseconds of real time.
template <class Stack, size_t Cases, size_t Stacks>
void registerStackCases(const StackCase<Stack> (&cases)[Cases], const Stack (&stacks)[Stacks])
{
    for (const Stack& stack : stacks)
        for (const auto& c : cases)
            benchmark::RegisterBenchmark((std::string(c.name) + "/" + stack.name).c_str(), c.run, stack)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(2.0);
}

// Runs what the command line selects, then removes the scratch folder.
inline int runFileBenchmarks(int argc, char** argv, void (*registerAll)())
{
    benchmark::Initialize(&argc, argv);
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(scratchFolder());
    return 0;
}

}  // namespace tarkel::bench
