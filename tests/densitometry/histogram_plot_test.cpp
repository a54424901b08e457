// The curve of the histogram box: which bins are plotted, where, and when nothing is.
#include <gtest/gtest.h>

#include "densitometry/histogram_plot.h"

namespace tarkel {
namespace {

TEST(HistogramPlot, SpreadsTheFullBinsAcrossTheBox)
{
    Histogram bins{};
    bins[10] = 400;  // the fullest: at the top
    bins[20] = 100;  // exactly the threshold, 51200 / 512: plotted
    bins[30] = 99;   // one short of the threshold
    bins[40] = 200;
    HistogramPlot plot = plotHistogram(bins, 51200, 100, 81);
    EXPECT_EQ(plot.binLines, (std::vector<int>{0, 50, 100}));
    // y = (int)((1 - value / fullest) * (bottom - 1)) + 1
    EXPECT_EQ(plot.curve, (std::vector<cv::Point>{{0, 1}, {50, 61}, {100, 41}}));
    EXPECT_EQ(plot.firstBin, 10);
    EXPECT_EQ(plot.lastLabel, 13);
}

TEST(HistogramPlot, PlotsNothingWithoutTwoBinsOrWithoutCounts)
{
    Histogram one{};
    one[128] = 1000;
    Histogram none{};
    struct Case {
        const char* what;
        const Histogram& bins;
        int pixels;
    } cases[] = {
        {"a single bin above the threshold", one, 1000},
        // A small raster makes the threshold 0, so every bin counts, but none has a count.
        {"no pixel selected", none, 100},
    };
    for (const Case& c : cases) {
        HistogramPlot plot = plotHistogram(c.bins, c.pixels, 100, 80);
        EXPECT_TRUE(plot.curve.empty()) << c.what;
        EXPECT_TRUE(plot.binLines.empty()) << c.what;
    }
}

TEST(HistogramPlot, GridRowsAreTenthsOfTheHeight)
{
    EXPECT_EQ(histogramGridRows(55), (std::vector<int>{5, 11, 16, 22, 27, 33, 38, 44, 49}));
}

}  // namespace
}  // namespace tarkel
