// What the density tab's histogram box draws over its grid: the bins that hold at least a
// 512th of the raster's pixels, spread evenly across the box, as a curve scaled to the fullest bin.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "densitometry/histogram.h"

namespace tarkel {

struct HistogramPlot {
    std::vector<int> binLines;     // x of a vertical line for every plotted bin
    std::vector<cv::Point> curve;  // through the plotted bins, in order
    int firstBin = 0;              // written at the left end
    int lastLabel = 0;             // first bin + number of plotted bins, written at the right end
};

// For a box whose right and bottom edges are `right` and `bottom`. Fewer than two plotted bins,
// or a histogram without any count, plot nothing (the box shows only its grid).
HistogramPlot plotHistogram(const Histogram& bins, int rasterPixels, int right, int bottom);

// The y of the grid's nine horizontal lines.
std::vector<int> histogramGridRows(int bottom);

}  // namespace tarkel
