/*
 * Lists the video tab's sources and decides how a chosen name is opened. Each V4L2 device
 * contributes its name and node, and the file entry with an empty node follows while
 * canReadVideoFiles allows it. sourceOpener checks the name with stat and returns a lambda that
 * opens it through V4L2 or as a video file.
 */
#include "capture/video_sources.h"

#include <sys/stat.h>

#include "capture/file_source.h"
#include "capture/v4l2_source.h"

namespace tarkel {

const char* const kVideoFileEntry = "Video file...";

std::vector<VideoSource> listVideoDevices(const V4l2Io& io)
{
    std::vector<VideoSource> sources;
    for (V4l2Device& device : listV4l2Devices(io))
        sources.push_back({std::move(device.name), std::move(device.node)});
    if (canReadVideoFiles())
        sources.push_back({kVideoFileEntry, {}});
    return sources;
}

SourceOpener sourceOpener(const std::string& deviceOrFile, const V4l2Io& io)
{
    struct stat info {};
    // A name that stat cannot find, or that is not a character device, goes to the video file
    // opener.
    if (::stat(deviceOrFile.c_str(), &info) == 0 && S_ISCHR(info.st_mode))
        return [deviceOrFile, &io](int depth, std::string& error) {
            return openV4l2Device(io, deviceOrFile, depth, error);
        };
    return [deviceOrFile](int depth, std::string& error) { return openVideoFile(deviceOrFile, depth, error); };
}

}  // namespace tarkel
