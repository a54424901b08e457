/*
 * Fills the per-object and per-image tables by walking the open images in order. For each image it
 * adds the path, then a summary row with the image's density record, then one row per contour, and
 * reports progress after that image. The tables are reset first, so a stopped run holds only the
 * images finished before the stop.
 */
#include "densitometry/results_tables.h"

#include "densitometry/density_calc.h"
#include "document/app_state.h"

namespace tarkel {

bool buildResultsTables(const AppState& app, const GreySource& source, double pixelLength, ResultsTables& tables,
                        const ResultsProgress& progress)
{
    tables = ResultsTables{};
    tables.pixelLength = usablePixelLength(pixelLength);
    const size_t total = app.images.size();
    for (size_t i = 0; i < total; ++i) {
        const ImageEntry& entry = *app.images[i];
        const cv::Mat& raster = measuredRaster(app, source, i);
        tables.paths.push_back(entry.path);
        // An empty raster still gets a path and a summary row, so `paths` and `images` stay
        // indexed alike; it only adds no object rows.
        ImageRow image{static_cast<int>(i), measureImage(raster, entry.contours, entry.mask), 0};
        image.opticalDensity = opticalDensity(image.record.fgMean, image.record.bgMean);
        tables.images.push_back(image);
        if (!raster.empty()) {
            for (size_t k = 0; k < entry.contours.size(); ++k) {
                const Contour& contour = entry.contours[k];
                ObjectRow row{static_cast<int>(i), static_cast<int>(k + 1), contour.colour,
                              measureObject(raster, contour, entry.mask), 0};
                // An object's density is measured against its image's background mean, not against
                // a background of its own.
                row.opticalDensity = opticalDensity(row.measure.mean, image.record.bgMean);
                tables.objects.push_back(row);
            }
        }
        if (progress && !progress(i + 1, total))
            return false;
    }
    return true;
}

}  // namespace tarkel
