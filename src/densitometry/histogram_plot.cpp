/*
 * Picks the bins worth drawing and maps them into the histogram box, and gives the y positions of
 * the grid rows.
 */
#include "densitometry/histogram_plot.h"

#include <algorithm>

namespace tarkel {

HistogramPlot plotHistogram(const Histogram& bins, int rasterPixels, int right, int bottom)
{
    HistogramPlot plot;
    // This is integer division. A 1000-pixel raster gives a threshold of 1, and rasters under 512
    // pixels give 0, which keeps all 256 bins.
    const float threshold = static_cast<float>(rasterPixels / 512);
    const float fullest = *std::max_element(bins.begin(), bins.end());
    std::vector<int> chosen;
    for (int i = 0; i < static_cast<int>(bins.size()); ++i)
        if (bins[i] >= threshold)
            chosen.push_back(i);
    // An empty selection (no pixel inside the contours) has no fullest bin to scale by.
    if (chosen.size() <= 1 || fullest <= 0)
        return plot;
    // The chosen bins are spread so the first lands at x = 0 and the last at right. With right 300
    // and 4 bins, x is 0, 100, 200, 300.
    const double step = static_cast<double>(right) / static_cast<double>(chosen.size() - 1);
    for (size_t k = 0; k < chosen.size(); ++k) {
        int x = static_cast<int>(static_cast<double>(k) * step);
        plot.binLines.push_back(x);
        // The fullest bin maps to y = 1 and an empty bin to y = bottom.
        int y = static_cast<int>((1.0 - bins[chosen[k]] / fullest) * (bottom - 1)) + 1;
        plot.curve.emplace_back(x, y);
    }
    plot.firstBin = chosen.front();
    // For example, chosen bins starting at 10 with 50 bins give a label of 60.
    plot.lastLabel = chosen.front() + static_cast<int>(chosen.size());
    return plot;
}

std::vector<int> histogramGridRows(int bottom)
{
    std::vector<int> rows;
    for (int i = 1; i <= 9; ++i)
        rows.push_back(static_cast<int>(bottom * i * 0.1));
    return rows;
}

}  // namespace tarkel
