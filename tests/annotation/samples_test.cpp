// Collecting training samples from contours.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "../imaging/word_document.h"
#include "annotation/samples.h"

namespace tarkel::test {
namespace {

Contour rectangleContour(cv::Rect r, int colour = 0)
{
    return Contour{{r.tl(), {r.x + r.width - 1, r.y}, r.br() - cv::Point(1, 1), {r.x, r.y + r.height - 1}}, colour};
}

TEST(CollectSamples, FitCutsResizedBoxesWithoutContours)
{
    cv::Mat raster(50, 60, CV_8UC1, cv::Scalar(100));
    WordDocument d(raster);
    collectSamples(d.app, raster, {rectangleContour({10, 10, 20, 10}), rectangleContour({40, 5, 6, 30})}, true,
                   {12, 8});
    ASSERT_EQ(d.app.images.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(d.app.images[i]->raster.size(), cv::Size(12, 8));
        EXPECT_EQ(d.app.images[i]->raster.type(), CV_8UC1);
        EXPECT_TRUE(d.app.images[i]->contours.empty());
    }
}

TEST(CollectSamples, ContoursReachingBeyondTheRasterAreCutToIt)
{
    const cv::Mat raster = noise(30, 40, CV_8UC1, 3);
    struct Case {
        cv::Rect contourBox;
        cv::Rect cut;
    } cases[] = {
        {{-5, -4, 10, 10}, {0, 0, 5, 6}},
        {{35, 25, 10, 10}, {35, 25, 5, 5}},
        {{50, 50, 4, 4}, {0, 0, 0, 0}},  // wholly outside: nothing to cut, contour kept as it is
    };
    for (const Case& c : cases) {
        WordDocument d(raster);
        collectSamples(d.app, raster, {rectangleContour(c.contourBox)}, false, {});
        ASSERT_EQ(d.app.images.size(), 2u);
        const ImageEntry& sample = *d.app.images[1];
        if (c.cut.empty()) {
            EXPECT_TRUE(sample.raster.empty());
        } else {
            EXPECT_TRUE(sameRaster(sample.raster, raster(c.cut))) << c.contourBox;
        }
        const cv::Rect moved = cv::boundingRect(sample.contours.at(0).points);
        EXPECT_EQ(moved.tl(), c.contourBox.tl() - c.cut.tl()) << c.contourBox;
    }
}

}  // namespace
}  // namespace tarkel::test
