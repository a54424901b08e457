#include "document/origin_names.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace tarkel {

std::string originName(const std::string& kind)
{
    using namespace std::chrono;
    static std::mutex guard;
    static int64_t lastNamed = 0;  // milliseconds since the epoch
    int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    {
        // Also a clock set back goes on from the last millisecond named.
        std::lock_guard<std::mutex> lock(guard);
        if (ms <= lastNamed)
            ms = lastNamed + 1;
        lastNamed = ms;
    }
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32] = {};
    const size_t length = std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::snprintf(stamp + length, sizeof stamp - length, "-%03d", static_cast<int>(ms % 1000));
    return kind + "-" + stamp;
}

}  // namespace tarkel
