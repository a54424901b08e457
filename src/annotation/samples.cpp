#include "annotation/samples.h"

#include <opencv2/imgproc.hpp>

#include "annotation/box_content.h"
#include "annotation/object_erase.h"
#include "document/app_state.h"
#include "document/origin_names.h"

namespace tarkel {

void collectSamples(AppState& app, const cv::Mat& raster, const std::vector<Contour>& chain, bool fit,
                    cv::Size sampleSize)
{
    for (const Contour& contour : chain) {
        if (fit) {
            appendEntry(app, boxContent(raster, normalizedBox(contour), sampleSize), "").origin = originName("sample");
            continue;
        }
        // A contour may reach beyond the image (drawn or moved with the mouse): cut only what
        // lies inside, and place the contour relative to what was cut. One wholly outside gives
        // no sample: an image without pixels would be no image at all.
        const cv::Rect rect = cv::boundingRect(contour.points) & cv::Rect(0, 0, raster.cols, raster.rows);
        if (rect.empty())
            continue;
        ImageEntry& sample = appendEntry(app, raster(rect).clone(), "");
        sample.origin = originName("sample");
        Contour moved{{}, contour.colour};
        moved.points.reserve(contour.points.size());
        for (const cv::Point& p : contour.points)
            moved.points.push_back(p - rect.tl());
        sample.contours.push_back(std::move(moved));
    }
}

bool putSamples(AppState& app, bool fit, cv::Size sampleSize, unsigned seed)
{
    ImageEntry* entry = app.current;
    if (!entry || entry->raster.empty())
        return false;
    if (fit && (sampleSize.width == 0 || sampleSize.height == 0))
        return false;
    if (entry->raster.channels() == 3) {
        cv::Mat grey;
        cv::cvtColor(entry->raster, grey, cv::COLOR_BGR2GRAY);
        entry->raster = grey;
    }
    collectSamples(app, entry->raster, entry->contours, fit, sampleSize);
    entry->raster = eraseObjects(entry->raster, entry->contours, seed);
    return true;
}

}  // namespace tarkel
