/*
 * Loads the video-file module at run time with dlopen on first use, from beside the installed
 * program or else from its build path. canReadVideoFiles and openVideoFile forward to its two
 * entry points. The load result, with the reason it failed, is cached in one function-local
 * static, so a failed load is not retried and every later call reports the same problem.
 */
#include "capture/file_source.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "capture/video_sources.h"

namespace tarkel {

namespace {

// The entry points of the video-file module, found once.
struct VideoFileModule {
    bool (*canRead)() = nullptr;
    CaptureService* (*open)(const std::string&, int, std::string&, bool) = nullptr;
    std::string problem;  // why the module could not be loaded
};

// Beside an installed program (bin/ and lib/tarkel/), else where the build made it.
std::vector<std::string> modulePlaces()
{
    std::vector<std::string> places;
    char self[PATH_MAX];
    // readlink does not terminate the text; n bytes are taken as they stand, and a failure (-1) or
    // empty result skips the installed place.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string folder(self, static_cast<size_t>(n));
        // Keeps the folder up to its last slash, so /opt/t/bin/tarkel becomes /opt/t/bin/ before
        // ../lib/tarkel/ is added.
        folder.resize(folder.rfind('/') + 1);
        places.push_back(folder + "../lib/tarkel/" TARKEL_VIDEO_MODULE_NAME);
    }
    places.push_back(TARKEL_VIDEO_MODULE_BUILD_PATH);
    return places;
}

const VideoFileModule& videoFileModule()
{
    static const VideoFileModule module = [] {
        VideoFileModule m;
        void* handle = nullptr;
        for (const std::string& place : modulePlaces()) {
            // Only the first readable place is tried: a dlopen failure there stops the search,
            // keeping dlerror's reason, and the build path is not tried.
            if (access(place.c_str(), R_OK) != 0)
                continue;
            // Kept loaded for the life of the process: its sources may still run.
            handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                m.problem = dlerror();
            break;
        }
        if (!handle) {
            // No reason yet means no place was readable at all.
            if (m.problem.empty())
                m.problem = TARKEL_VIDEO_MODULE_NAME " is not installed";
            return m;
        }
        m.canRead = reinterpret_cast<bool (*)()>(dlsym(handle, "tarkelCanReadVideoFiles"));
        m.open = reinterpret_cast<CaptureService* (*)(const std::string&, int, std::string&, bool)>(
            dlsym(handle, "tarkelOpenVideoFile"));
        // Both pointers are cleared unless both resolve, so a null open alone tells callers the
        // module is unusable.
        if (!m.canRead || !m.open) {
            m.problem = TARKEL_VIDEO_MODULE_NAME " lacks its entry points";
            m.canRead = nullptr;
            m.open = nullptr;
        }
        return m;
    }();
    return module;
}

}  // namespace

bool canReadVideoFiles()
{
    const VideoFileModule& module = videoFileModule();
    // False whenever the module failed to load.
    return module.canRead && module.canRead();
}

std::unique_ptr<CaptureService> openVideoFile(const std::string& path, int depth, std::string& error, bool paced)
{
    const VideoFileModule& module = videoFileModule();
    if (!module.open) {
        error = "Video files cannot be read here (" + module.problem + ").";
        return nullptr;
    }
    // The returned pointer is wrapped, so the caller owns the source.
    return std::unique_ptr<CaptureService>(module.open(path, depth, error, paced));
}

}  // namespace tarkel
