// The IPAN dominant-point detector on curves whose corners are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "annotation/ipan.h"

namespace tarkel {
namespace {

// The outline of a side x side square, one point per pixel, clockwise from (0, 0), rotated
// so that it starts `shift` points later.
std::vector<cv::Point> squareOutline(int side, int shift)
{
    std::vector<cv::Point> points;
    for (int k = 0; k < side; ++k)
        points.emplace_back(k, 0);
    for (int k = 0; k < side; ++k)
        points.emplace_back(side, k);
    for (int k = 0; k < side; ++k)
        points.emplace_back(side - k, side);
    for (int k = 0; k < side; ++k)
        points.emplace_back(0, side - k);
    std::rotate(points.begin(), points.begin() + shift, points.end());
    return points;
}

TEST(Ipan, FindsExactlyTheCornersOfASquareForEveryNeighbourhood)
{
    struct Case {
        int shift;
        int neighbourhood;
        std::vector<int> corners;
    } cases[] = {
        {0, 0, {0, 40, 80, 120}},  {0, 1, {0, 40, 80, 120}},   {0, 5, {0, 40, 80, 120}},   {0, 9, {0, 40, 80, 120}},
        {0, 10, {0, 40, 80, 120}}, {0, 100, {0, 40, 80, 120}}, {5, 0, {35, 75, 115, 155}}, {150, 7, {10, 50, 90, 130}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findDominantPoints(squareOutline(40, c.shift), c.neighbourhood), c.corners)
            << "shift " << c.shift << " neighbourhood " << c.neighbourhood;
}

TEST(Ipan, ASmoothCircleHasNoDominantPoints)
{
    std::vector<cv::Point> circle;
    for (int k = 0; k < 600; ++k) {
        const double t = k * 2 * CV_PI / 600;
        circle.emplace_back(cvRound(200 + 100 * std::cos(t)), cvRound(200 + 100 * std::sin(t)));
    }
    EXPECT_TRUE(findDominantPoints(circle, 0).empty());
}

// Twenty points along x, then twenty along a direction turned by `turnDegrees`: the bend is at
// index 20, and the far ends are joined by the closing edge.
std::vector<cv::Point> bentLine(double turnDegrees)
{
    const double turn = turnDegrees * CV_PI / 180.0;
    std::vector<cv::Point> points;
    for (int k = 0; k < 20; ++k)
        points.emplace_back(k, 0);
    for (int k = 0; k < 20; ++k)
        points.emplace_back(20 + cvRound(k * std::cos(turn)), cvRound(k * std::sin(turn)));
    return points;
}

TEST(Ipan, OnlyBendsSharperThanTheAngleLimitAreCorners)
{
    struct Case {
        double turn;  // the opening angle is 180 minus this
        bool corner;
    } cases[] = {{20, false}, {25, false}, {40, true}, {90, true}};
    for (const Case& c : cases) {
        const std::vector<int> dominant = findDominantPoints(bentLine(c.turn), 0);
        EXPECT_EQ(std::count(dominant.begin(), dominant.end(), 20), c.corner ? 1 : 0) << "turn " << c.turn;
    }
}

}  // namespace
}  // namespace tarkel
