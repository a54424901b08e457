#include "annotation/contour_shape_words.h"

#include <opencv2/imgproc.hpp>

#include "annotation/blob_division.h"
#include "annotation/greedy_snake.h"
#include "imaging/raster_word.h"

namespace tarkel {

void smoothContoursWord(InterpState& st)
{
    ImageEntry* entry = rasterEntryForWord(st, 1);
    if (!entry)
        return;
    const int n = cellArgument(st, 0);
    const SnakeWeights weights{1.5f, static_cast<float>(n) * 0.033333335f, 0.5f};
    // Work on copies so that a failure leaves raster and outlines as they were.
    cv::Mat grey = entry->raster;
    std::vector<Contour> chain = entry->contours;
    const bool done = runImageWork(st, [&] {
        if (grey.channels() == 3)
            cv::cvtColor(entry->raster, grey, cv::COLOR_BGR2GRAY);
        for (Contour& c : chain)
            if (c.points.size() > 6)
                greedySnake(grey, c.points, weights, cv::Size(5, 5), 4);
    });
    if (!done)
        return;
    entry->raster = grey;
    replaceChain(*entry, std::move(chain));
    dropArguments(st, 1);
}

void divideBlobsWord(InterpState& st)
{
    ImageEntry* entry = imageForWord(st, 5);
    if (!entry)
        return;
    const BlobLimits limits{cellArgument(st, 4), cellArgument(st, 3), cellArgument(st, 2), cellArgument(st, 1),
                            cellArgument(st, 0)};
    std::vector<Contour> chain = entry->contours;
    if (!runImageWork(st, [&] { divideBlobs(chain, limits); }))
        return;
    replaceChain(*entry, std::move(chain));
    dropArguments(st, 5);
}

}  // namespace tarkel
