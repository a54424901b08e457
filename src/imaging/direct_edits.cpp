#include "imaging/direct_edits.h"

#include <opencv2/imgproc.hpp>

#include <cstdlib>

#include "document/app_state.h"
#include "document/raster_limits.h"

namespace tarkel {

bool resizeRaster(ImageEntry& entry, int width, int height)
{
    if (entry.raster.empty() || !rasterSizeAllowed(width, height))
        return false;
    const cv::Size size(width, height);
    cv::Mat resized, mask;
    try {
        cv::resize(entry.raster, resized, size, 0, 0, cv::INTER_AREA);
        // The mask must keep the raster's size for everything that reads the two together.
        if (!entry.mask.empty())
            cv::resize(entry.mask, mask, size, 0, 0, cv::INTER_NEAREST);
    } catch (const cv::Exception&) {
        return false;  // no memory for the new raster: the old one stays
    }
    entry.raster = resized;
    entry.mask = mask;
    return true;
}

cv::Rect cropRectangle(cv::Point first, cv::Point third)
{
    return cv::Rect(std::min(first.x, third.x), std::min(first.y, third.y), std::abs(first.x - third.x),
                    std::abs(first.y - third.y));
}

bool cropRaster(ImageEntry& entry, cv::Rect rect)
{
    // The gesture can reach one pixel past the top-left edge.
    rect &= cv::Rect(0, 0, entry.raster.cols, entry.raster.rows);
    if (rect.empty())
        return false;
    entry.raster = entry.raster(rect).clone();
    if (!entry.mask.empty())
        entry.mask = entry.mask(rect & cv::Rect(0, 0, entry.mask.cols, entry.mask.rows)).clone();
    return true;
}

bool restoreLoadedCopy(ImageEntry& entry)
{
    if (entry.loadedCopy.empty())
        return false;
    entry.raster = entry.loadedCopy.clone();
    return true;
}

}  // namespace tarkel
