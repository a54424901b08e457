// Start-up to the first painted window: `startup_probe` run as a new process (offscreen, with an
// empty settings folder) until its canvas has painted. The real time is the whole process,
// loading the libraries included; the counter inMainMs is what the probe measured from the
// start of its main() to the end of the first paint.
//
//   startup_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs the probe and returns what it printed; empty when it failed.
std::string runProbe(const std::vector<std::string>& environment)
{
    int out[2];
    if (pipe(out))
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> env;
    for (const std::string& e : environment)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    char* args[] = {const_cast<char*>(TARKEL_STARTUP_PROBE), nullptr};
    pid_t pid;
    int spawned = posix_spawn(&pid, TARKEL_STARTUP_PROBE, &actions, nullptr, args, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return text;
}

void startupToFirstPaint(benchmark::State& state)
{
    char folder[] = "/tmp/tarkel-startup-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no settings folder");
        return;
    }
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0)
            environment.push_back(entry);
    }
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    environment.push_back(std::string("XDG_CONFIG_HOME=") + folder);
    double inMain = 0;
    for (auto _ : state) {
        std::string printed = runProbe(environment);
        if (printed.empty()) {
            state.SkipWithError("the probe failed");
            break;
        }
        inMain += std::atof(printed.c_str());
    }
    state.counters["inMainMs"] = benchmark::Counter(inMain, benchmark::Counter::kAvgIterations);
    rmdir(folder);
}
BENCHMARK(startupToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
