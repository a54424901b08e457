/*
 * Checks that a replacement stack matches the open images page for page, and picks the raster each
 * image is measured on.
 */
#include "densitometry/grey_source.h"

#include "document/app_state.h"

namespace tarkel {

bool greySourceFits(const AppState& app, const GreySource& source)
{
    if (source.pages.empty())
        return true;
    // The counts are compared first, so indexing pages[i] and images[i] below stays in range. Only
    // sizes are compared; depth and channels may differ.
    if (source.pages.size() != app.images.size())
        return false;
    for (size_t i = 0; i < source.pages.size(); ++i)
        if (source.pages[i].size() != app.images[i]->raster.size())
            return false;
    return true;
}

const cv::Mat& measuredRaster(const AppState& app, const GreySource& source, size_t index)
{
    return source.pages.empty() ? app.images[index]->raster : source.pages[index];
}

}  // namespace tarkel
