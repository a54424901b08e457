// Erasing objects with texture from earlier parts of the image.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "../imaging/word_document.h"
#include "contour_fixtures.h"
#include "annotation/object_erase.h"

namespace tarkel::test {
namespace {

// The object is the 10 x 10 square at (20, 20), and the 200 ring reaches three pixels past it on
// each side (17 to 33). Dividing the 8-bit noise by 3 keeps every background pixel at 85 or less,
// so any value of 100 or more is left of the object or its ring.
TEST(EraseObjects, PaintsTheGrownObjectsWithEarlierPixelsAndKeepsTheRest)
{
    // Background below 100; the object 250 with a three-pixel ring of 200 around it.
    cv::Mat raster = noise(50, 50, CV_8UC1, 7) / 3;
    cv::rectangle(raster, cv::Rect(17, 17, 16, 16), cv::Scalar(200), cv::FILLED);
    cv::rectangle(raster, cv::Rect(20, 20, 10, 10), cv::Scalar(250), cv::FILLED);
    // The empty Contour rides along in the chain; the masked comparison below expects it to change
    // no pixel.
    const std::vector<Contour> chain = {rectangleContour({20, 20, 10, 10}), Contour{}};

    const cv::Mat erased = eraseObjects(raster, chain, 5);

    const cv::Rect grown(17, 17, 16, 16);
    // The mask is 255 everywhere but the grown box, so NORM_INF over it compares only outside
    // pixels, and 0 means each of them is unchanged.
    cv::Mat outside(raster.size(), CV_8UC1, cv::Scalar(255));
    outside(grown).setTo(0);
    EXPECT_EQ(cv::norm(erased, raster, cv::NORM_INF, outside), 0);
    double highest = 0;
    // A maximum below 100 inside the grown box means neither the 250 object nor its 200 ring
    // survived anywhere in it.
    cv::minMaxLoc(erased(grown), nullptr, &highest);
    EXPECT_LT(highest, 100);
    // A second run on the same input has to give the same raster pixel for pixel.
    EXPECT_TRUE(sameRaster(eraseObjects(raster, chain, 5), erased));
}

TEST(EraseObjects, AnObjectAtTheFirstPixelIsPaintedBlack)
{
    const cv::Mat raster(10, 10, CV_8UC1, cv::Scalar(77));
    // At (0, 0) there are no earlier pixels to copy, and the test expects black there while (9,
    // 9), outside the 3 x 3 object, keeps its 77.
    const cv::Mat erased = eraseObjects(raster, {rectangleContour({0, 0, 3, 3})}, 5);
    EXPECT_EQ(erased.at<uchar>(0, 0), 0);
    EXPECT_EQ(erased.at<uchar>(9, 9), 77);
}

}  // namespace
}  // namespace tarkel::test
