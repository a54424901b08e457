/*
 * Defines two stack words that reshape every contour of an image entry: _smooth pulls each outline
 * towards edges of a grey version of the raster, and _divblob splits touching objects. Both work
 * on copies inside runImageWork. They commit through replaceChain only when that work completes.
 */
#include "annotation/contour_shape_words.h"

#include <opencv2/imgproc.hpp>

#include "annotation/blob_division.h"
#include "annotation/greedy_snake.h"

namespace tarkel {

namespace {

bool smoothContoursWord(InterpState& st, ImageEntry& entry)
{
    if (!needRaster(st, entry))
        return false;
    const int n = cellArgument(st, 0);
    // Only the middle weight depends on n: it is about n / 30, so n = 30 gives roughly 1.0.
    const SnakeWeights weights{1.5f, static_cast<float>(n) * 0.033333335f, 0.5f};
    // Work on copies so that a failure leaves raster and outlines as they were.
    cv::Mat grey = entry.raster;
    std::vector<Contour> chain = entry.contours;
    const bool done = runImageWork(st, [&] {
        if (grey.channels() == 3)
            cv::cvtColor(entry.raster, grey, cv::COLOR_BGR2GRAY);
        for (Contour& c : chain)
            if (c.points.size() > 6)
                greedySnake(grey, c.points, weights, cv::Size(5, 5), 4);
    });
    if (!done)
        return false;
    entry.raster = grey;
    replaceChain(entry, std::move(chain));
    return true;
}

bool divideBlobsWord(InterpState& st, ImageEntry& entry)
{
    // The five cells map deepest first: t from cell 4 through smax from cell 0, as in "( entry t
    // dmin dmax smin smax -- entry )".
    const BlobLimits limits{cellArgument(st, 4), cellArgument(st, 3), cellArgument(st, 2), cellArgument(st, 1),
                            cellArgument(st, 0)};
    std::vector<Contour> chain = entry.contours;
    if (!runImageWork(st, [&] { divideBlobs(chain, limits); }))
        return false;
    replaceChain(entry, std::move(chain));
    return true;
}

}  // namespace

std::vector<ImageWordRow> contourShapeWordRows()
{
    return {
        imageWord<smoothContoursWord, 1>(
            178, "0_SMOOTH", "( entry n -- entry )",
            "Pulls each contour onto the edges of the image (a greedy snake, n weighs its continuity); a colour raster becomes grey."),
        imageWord<divideBlobsWord, 5>(
            180, "0_DIVBLOB", "( entry t dmin dmax smin smax -- entry )",
            "Divides touching objects at their convexity defects: t eccentricity, defects of depth dmin to dmax, objects of size smin to smax."),
    };
}

}  // namespace tarkel
