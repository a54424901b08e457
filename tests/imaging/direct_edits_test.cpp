// Resize, Crop and the restore from the loaded copy.
#include <gtest/gtest.h>

#include "document/app_state.h"
#include "imaging/direct_edits.h"

namespace tarkel {
namespace {

bool same(const cv::Mat& a, const cv::Mat& b)
{
    // The rasters count as equal only when size and type match and the largest absolute difference
    // over every channel is 0.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// The mask is 255 on the right half and 0 on the left half (columns below cols / 2), so its
// left/right split can be followed through a resize or crop.
ImageEntry entryWith(cv::Mat raster, bool withMask)
{
    ImageEntry e;
    e.raster = std::move(raster);
    if (withMask) {
        e.mask = cv::Mat(e.raster.size(), CV_8UC1, cv::Scalar(255));
        e.mask(cv::Rect(0, 0, e.raster.cols / 2, e.raster.rows)).setTo(0);
    }
    return e;
}

// Area resampling averages each block. The first channel gives (0 + 4 + 0 + 4) / 4 = 2, and the
// mask's zero left half stays 0.
TEST(Resize, AreaInterpolationToTheTargetSizeWithTheMask)
{
    // 4 x 2 halved: each 2 x 2 block becomes its mean.
    cv::Mat raster =
        (cv::Mat_<cv::Vec3b>(2, 4) << cv::Vec3b(0, 10, 20), cv::Vec3b(4, 10, 20), cv::Vec3b(100, 0, 0),
         cv::Vec3b(100, 0, 0), cv::Vec3b(0, 10, 20), cv::Vec3b(4, 10, 20), cv::Vec3b(100, 0, 0), cv::Vec3b(100, 0, 0));
    ImageEntry e = entryWith(raster, true);
    ASSERT_TRUE(resizeRaster(e, 2, 1));
    EXPECT_TRUE(same(e.raster, (cv::Mat_<cv::Vec3b>(1, 2) << cv::Vec3b(2, 10, 20), cv::Vec3b(100, 0, 0))));
    EXPECT_TRUE(same(e.mask, (cv::Mat_<uint8_t>(1, 2) << 0, 255)));

    ImageEntry big = entryWith(cv::Mat(100, 80, CV_8UC3, cv::Scalar(1, 2, 3)), true);
    ASSERT_TRUE(resizeRaster(big, 320, 240));
    EXPECT_EQ(big.raster.size(), cv::Size(320, 240));
    EXPECT_EQ(big.raster.type(), CV_8UC3);
    ASSERT_EQ(big.mask.size(), cv::Size(320, 240));
    // Upscaling 80 x 100 to 320 x 240 must still produce only 0 and 255 in the mask.
    EXPECT_EQ(cv::countNonZero((big.mask != 0) & (big.mask != 255)), 0);  // still two-valued
}

// Zero, negative and 2^20 x 2^20 targets are refused before any allocation, so the raster and mask
// keep their very buffers.
TEST(Resize, ImpossibleTargetsChangeNothing)
{
    struct Case {
        int width, height;
    } cases[] = {{0, 240}, {320, 0}, {-5, 10}, {1 << 20, 1 << 20}};
    for (const Case& c : cases) {
        ImageEntry e = entryWith(cv::Mat(6, 8, CV_8UC1, cv::Scalar(9)), true);
        cv::Mat raster = e.raster, mask = e.mask;
        EXPECT_FALSE(resizeRaster(e, c.width, c.height)) << c.width << "x" << c.height;
        EXPECT_EQ(e.raster.data, raster.data);
        EXPECT_EQ(e.mask.data, mask.data);
    }
    ImageEntry none;
    EXPECT_FALSE(resizeRaster(none, 10, 10));
}

// The rectangle runs from the smaller gesture corner and excludes the far corner. Equal corners
// give the single pixel up and to the left. The result is then clipped to the raster, so (35,25)
// to (45,35) leaves 5 x 5 of the 40 x 30 raster. An empty result returns false and keeps
// everything.
TEST(Crop, TheRectangleOfTheGestureBecomesTheRaster)
{
    cv::Mat raster(30, 40, CV_8UC1);
    cv::randu(raster, 0, 256);
    struct Case {
        cv::Point first, third;
        cv::Rect kept;  // empty: unchanged
    } cases[] = {
        {{10, 5}, {14, 9}, {10, 5, 4, 4}},     // extent 5 x 5 gives 4 x 4
        {{14, 9}, {10, 5}, {10, 5, 4, 4}},     // corners either way round
        {{10, 5}, {9, 4}, {9, 4, 1, 1}},       // extent 0: one pixel up and left
        {{0, 0}, {-1, -1}, {}},                // that pixel lies outside
        {{35, 25}, {45, 35}, {35, 25, 5, 5}},  // cut to the raster
        {{10, 5}, {10, 20}, {}},               // a zero side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(cropRectangle(c.first, c.third));
        ImageEntry e = entryWith(raster.clone(), true);
        const cv::Mat mask = e.mask.clone();
        EXPECT_EQ(cropRaster(e, cropRectangle(c.first, c.third)), !c.kept.empty());
        if (c.kept.empty()) {
            EXPECT_TRUE(same(e.raster, raster));
            EXPECT_TRUE(same(e.mask, mask));
        } else {
            EXPECT_TRUE(same(e.raster, raster(c.kept)));
            EXPECT_TRUE(same(e.mask, mask(c.kept)));
            EXPECT_TRUE(e.raster.isContinuous());  // a copy, not a view of the old raster
        }
    }
}

// With no loaded copy the call reports false and leaves the raster alone. After a restore the
// raster is a separate buffer, so editing it leaves the kept copy as it was.
TEST(LoadedCopy, RestoresTheRasterOrReportsThatThereIsNone)
{
    ImageEntry e = entryWith(cv::Mat(3, 3, CV_8UC1, cv::Scalar(5)), false);
    EXPECT_FALSE(restoreLoadedCopy(e));
    EXPECT_TRUE(same(e.raster, cv::Mat(3, 3, CV_8UC1, cv::Scalar(5))));

    e.loadedCopy = cv::Mat(4, 2, CV_8UC3, cv::Scalar(1, 2, 3));
    ASSERT_TRUE(restoreLoadedCopy(e));
    EXPECT_TRUE(same(e.raster, e.loadedCopy));
    e.raster.setTo(0);  // editing the raster leaves the kept copy as loaded
    EXPECT_TRUE(same(e.loadedCopy, cv::Mat(4, 2, CV_8UC3, cv::Scalar(1, 2, 3))));
}

}  // namespace
}  // namespace tarkel
