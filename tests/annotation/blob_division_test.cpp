// Nearest edges and the division of touching blobs.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>

#include "annotation/blob_division.h"

namespace tarkel {
namespace {

TEST(NearestEdgeIndex, NumbersEachEdgeByItsEndPoint)
{
    // Edge 0 is the closing side from (0, 10) to (0, 0).
    const std::vector<cv::Point> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        cv::Point2f point;
        int edge;
    } cases[] = {
        {{-3, 5}, 0},  {{5, -2}, 1}, {{12, 5}, 2}, {{5, 13}, 3}, {{5, 0}, 1},  // on an edge
        {{0, 0}, 0},                 // a corner ends the search at the first edge through it
        {{10, 10}, 2}, {{5, 5}, 0},  // all equally near: the first
        {{14, 14}, 2},               // beyond a corner: measured to the end point
        {{6, 3}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearestEdgeIndex(square, c.point), c.edge) << c.point;
}

TEST(NearestEdgeIndex, DegeneratePolygons)
{
    EXPECT_EQ(nearestEdgeIndex({}, {1, 1}), -1);
    EXPECT_EQ(nearestEdgeIndex({{3, 3}}, {1, 1}), 0);
    // Edge 1 has no length: measured to its point.
    EXPECT_EQ(nearestEdgeIndex({{0, 0}, {0, 0}, {8, 0}, {8, 8}}, {2, -1}), 2);
}

// The outline of the filled discs, as contour finding traces it.
Contour blobOutline(const std::vector<std::pair<cv::Point, int>>& discs, int colour = 0)
{
    cv::Mat mask(100, 120, CV_8UC1, cv::Scalar(0));
    for (const auto& [centre, radius] : discs)
        cv::circle(mask, centre, radius, cv::Scalar(255), cv::FILLED);
    std::vector<std::vector<cv::Point>> found;
    cv::findContours(mask, found, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    Contour c;
    c.points = found.at(0);
    c.colour = colour;
    return c;
}

const Contour kFigureEight = blobOutline({{{40, 50}, 20}, {{72, 50}, 20}}, 77);
const Contour kCircle = blobOutline({{{50, 50}, 25}});

TEST(DivideBlobs, CutsAFigureEightAtItsWaist)
{
    std::vector<Contour> chain = {kFigureEight, kCircle};
    divideBlobs(chain, {10, 2, 50, 0, 100000});
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0].colour, 77);
    EXPECT_EQ(chain[1].colour, 0);  // the cut-off piece is new
    EXPECT_EQ(chain[2].points, kCircle.points);
    EXPECT_EQ(chain[0].points.size() + chain[1].points.size(), kFigureEight.points.size());
    // Each piece holds one lobe: its points lie on one side of the waist at x = 56.
    for (int k = 0; k < 2; ++k) {
        const cv::Rect box = cv::boundingRect(chain[k].points);
        EXPECT_TRUE(box.x + box.width <= 58 || box.x >= 55) << k << " " << box;
        EXPECT_GT(chain[k].points.size(), kFigureEight.points.size() / 4) << k;
    }
}

TEST(DivideBlobs, LeavesAnOutlineWhenAnyTestFails)
{
    const BlobLimits splits{10, 2, 50, 0, 100000};
    struct Case {
        const char* why;
        Contour contour;
        BlobLimits limits;
    } cases[] = {
        {"a circle", kCircle, splits},
        {"a circle at any eccentricity", kCircle, {0, 0, 50, 0, 100000}},
        {"not elongated enough", kFigureEight, {300, 2, 50, 0, 100000}},
        {"larger variance too large", kFigureEight, {10, 2, 50, 0, 100}},
        {"smaller variance too small", kFigureEight, {10, 2, 50, 1000, 100000}},
        {"defect too shallow", kFigureEight, {10, 20, 50, 0, 100000}},
        {"defect too deep", kFigureEight, {10, 2, 3, 0, 100000}},
        {"nine points",
         Contour{{{0, 0}, {10, 5}, {20, 0}, {30, 5}, {40, 0}, {40, 20}, {30, 9}, {20, 20}, {10, 9}}, 0},
         {0, 0, 50, -10, 100000}},
        {"no area", Contour{std::vector<cv::Point>(12, cv::Point(5, 5)), 0}, {0, -1, 50, -10, 100000}},
    };
    for (const Case& c : cases) {
        std::vector<Contour> chain = {c.contour};
        divideBlobs(chain, c.limits);
        ASSERT_EQ(chain.size(), 1u) << c.why;
        EXPECT_EQ(chain[0].points, c.contour.points) << c.why;
    }
}

TEST(DivideBlobs, AnOutlineThatCrossesItselfIsLeftAndTheOthersAreDivided)
{
    // A pen stroke that doubles back along the right lobe: the outline crosses itself there.
    Contour crossing = kFigureEight;
    std::reverse(crossing.points.begin() + 100, crossing.points.begin() + 110);
    std::vector<Contour> chain = {crossing, kFigureEight};
    divideBlobs(chain, {10, 2, 50, 0, 100000});
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0].points, crossing.points);
    EXPECT_EQ(chain[1].points.size() + chain[2].points.size(), kFigureEight.points.size());
}

TEST(DivideBlobs, NeverExaminesAPieceAgainInTheSameRun)
{
    // Three lobes in a row: the first run makes one cut although its pieces can still be cut.
    const Contour three = blobOutline({{{20, 50}, 14}, {{43, 50}, 14}, {{66, 50}, 14}});
    std::vector<Contour> chain = {three};
    divideBlobs(chain, {10, 2, 50, 0, 100000});
    ASSERT_EQ(chain.size(), 2u);
    divideBlobs(chain, {10, 2, 50, 0, 100000});
    EXPECT_GT(chain.size(), 2u);
}

}  // namespace
}  // namespace tarkel
