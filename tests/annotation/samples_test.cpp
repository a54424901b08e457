// Collecting training samples from contours.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "../imaging/word_document.h"
#include "contour_fixtures.h"
#include "annotation/samples.h"

namespace tarkel::test {
namespace {

TEST(PutSamples, WithThreeContours)
{
    // Grey 100 with three white objects, as a colour image.
    const std::vector<cv::Rect> objects = {{10, 10, 8, 6}, {40, 12, 5, 9}, {20, 30, 12, 7}};
    cv::Mat raster(50, 60, CV_8UC3, cv::Scalar::all(100));
    for (const cv::Rect& r : objects)
        cv::rectangle(raster, r, cv::Scalar::all(250), cv::FILLED);
    WordDocument d(raster);
    ImageEntry* current = d.app.current;
    for (size_t i = 0; i < objects.size(); ++i)
        current->contours.push_back(rectangleContour(objects[i], static_cast<int>(i) + 5));
    cv::Mat grey;
    // Samples are compared with the grey conversion of the colour source.
    cv::cvtColor(raster, grey, cv::COLOR_BGR2GRAY);

    // With fit off, the size {0, 0} is not checked here, whereas with fit on a zero width or
    // height makes the call fail below.
    ASSERT_TRUE(putSamples(d.app, false, {0, 0}, 1));

    // One sample per contour is appended after the original entry at index 0, in contour order,
    // and the current entry and its three contours stay as they were.
    ASSERT_EQ(d.app.images.size(), 4u);
    EXPECT_EQ(d.app.current, current);
    EXPECT_EQ(current->contours.size(), 3u);
    for (size_t i = 0; i < objects.size(); ++i) {
        const ImageEntry& sample = *d.app.images[i + 1];
        EXPECT_TRUE(sameRaster(sample.raster, grey(objects[i])));
        ASSERT_EQ(sample.contours.size(), 1u);
        // Each sample keeps its contour moved to the cut's origin, with its colour, but no labels
        // or path.
        EXPECT_EQ(sample.contours[0].points, rectangleContour({{0, 0}, objects[i].size()}).points);
        EXPECT_EQ(sample.contours[0].colour, static_cast<int>(i) + 5);
        EXPECT_TRUE(sample.labels.empty());
        EXPECT_TRUE(sample.path.empty());
    }
    // The objects are gone: everything is background now.
    ASSERT_EQ(current->raster.type(), CV_8UC1);
    // After collecting, the current raster is grey with the objects erased to the background level
    // 100.
    EXPECT_EQ(cv::countNonZero(current->raster != 100), 0);
}

TEST(CollectSamples, FitCutsResizedBoxesWithoutContours)
{
    cv::Mat raster(50, 60, CV_8UC1, cv::Scalar(100));
    WordDocument d(raster);
    // With fit on, each cut is resized to the given 12 x 8 and the sample gets no contour at all.
    collectSamples(d.app, raster, {rectangleContour({10, 10, 20, 10}), rectangleContour({40, 5, 6, 30})}, true,
                   {12, 8});
    ASSERT_EQ(d.app.images.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(d.app.images[i]->raster.size(), cv::Size(12, 8));
        EXPECT_EQ(d.app.images[i]->raster.type(), CV_8UC1);
        EXPECT_TRUE(d.app.images[i]->contours.empty());
    }
}

TEST(PutSamples, StopsWithoutRasterOrWithAFitSizeOfZero)
{
    struct Case {
        bool raster;
        bool fit;
        cv::Size size;
    } cases[] = {{true, true, {0, 8}}, {true, true, {8, 0}}, {false, false, {8, 8}}};
    for (const Case& c : cases) {
        WordDocument d(cv::Mat(20, 20, CV_8UC3, cv::Scalar::all(9)));
        // Releasing the raster gives an entry with no image to cut from.
        if (!c.raster)
            d.app.current->raster.release();
        d.app.current->contours = {rectangleContour({2, 2, 5, 5})};
        // Each case has to fail with no sample added, and a present raster is expected to stay
        // three-channel, so the failure comes before any grey conversion.
        EXPECT_FALSE(putSamples(d.app, c.fit, c.size, 1));
        EXPECT_EQ(d.app.images.size(), 1u);
        if (c.raster) {
            EXPECT_EQ(d.raster().type(), CV_8UC3);
        }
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
        {{50, 50, 4, 4}, {0, 0, 0, 0}},  // wholly outside: nothing to cut, no sample
    };
    for (const Case& c : cases) {
        WordDocument d(raster);
        // Each cut is the contour's box intersected with the 40 x 30 raster: (-5, -4, 10, 10)
        // gives (0, 0, 5, 6). The sample's contour keeps its offset from the cut, so its box
        // starts at (-5, -4) - (0, 0) = (-5, -4), partly outside the sample.
        collectSamples(d.app, raster, {rectangleContour(c.contourBox)}, false, {});
        if (c.cut.empty()) {
            EXPECT_EQ(d.app.images.size(), 1u) << c.contourBox;
            continue;
        }
        ASSERT_EQ(d.app.images.size(), 2u);
        const ImageEntry& sample = *d.app.images[1];
        EXPECT_TRUE(sameRaster(sample.raster, raster(c.cut))) << c.contourBox;
        const cv::Rect moved = cv::boundingRect(sample.contours.at(0).points);
        EXPECT_EQ(moved.tl(), c.contourBox.tl() - c.cut.tl()) << c.contourBox;
    }
}

}  // namespace
}  // namespace tarkel::test
