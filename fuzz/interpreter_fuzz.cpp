// Feeds arbitrary line sequences to a fresh interpreter, after the line "0" as the
// workstation does. A loop the input writes is stopped by the interrupt flag after a while.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>

#include "script/console.h"
#include "script/interp.h"

namespace {

class NullConsole final : public tarkel::Console {
public:
    void print(std::string_view) override {}
    void clear() override {}
};

std::mutex g_lock;
tarkel::InterpState* g_running = nullptr;
std::chrono::steady_clock::time_point g_deadline;

void watchdog()
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_running && std::chrono::steady_clock::now() > g_deadline)
            g_running->interruptRequested.store(true);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        std::thread(watchdog).detach();
        return true;
    }();
    (void)started;
    static NullConsole console;

    tarkel::InterpState st;
    st.console = &console;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_running = &st;
        g_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    }
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // A smaller heap than the workstation's keeps each run cheap; directives may change it.
    st.sizes.heap = 16384;
    // Size directives may come first; they are kept small enough for the fuzzer's memory limit.
    while (!input.empty()) {
        size_t end = input.find('\n');
        if (!tarkel::applySizeDirective(st, input.substr(0, end)))
            break;
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }
    if (st.sizes.heap > 4000000)
        st.sizes.heap = 4000000;
    if (st.sizes.stack > 100000)
        st.sizes.stack = 100000;
    if (st.sizes.rstack > 100000)
        st.sizes.rstack = 100000;
    tarkel::evaluateLine(st, "0");
    while (!input.empty()) {
        size_t end = input.find('\n');
        tarkel::evaluateLine(st, input.substr(0, end));
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }
    std::lock_guard<std::mutex> guard(g_lock);
    g_running = nullptr;
    return 0;
}
