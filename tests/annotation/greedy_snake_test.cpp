// The greedy active contour on small synthetic images.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

#include "annotation/greedy_snake.h"

namespace tarkel {
namespace {

// n points on a circle of the given radius around (50, 50).
std::vector<cv::Point> circlePoints(int n, double radius)
{
    std::vector<cv::Point> points;
    for (int k = 0; k < n; ++k) {
        const double t = 2 * CV_PI * k / n;
        points.emplace_back(cvRound(50 + radius * std::cos(t)), cvRound(50 + radius * std::sin(t)));
    }
    return points;
}

// White, with a black ring of radius 20 around (50, 50).
cv::Mat ringImage()
{
    cv::Mat m(100, 100, CV_8UC1, cv::Scalar(255));
    cv::circle(m, {50, 50}, 20, cv::Scalar(0), 1);
    return m;
}

TEST(GreedySnake, ImageEnergyAloneDrawsEveryPointOntoTheDarkRing)
{
    // Each start sees the ring inside its first window: a window of one grey level gives no pull.
    for (double radius : {18.0, 22.0, 20.0}) {
        std::vector<cv::Point> points = circlePoints(24, radius);
        greedySnake(ringImage(), points, {0, 0, 1}, {5, 5}, 4);
        ASSERT_EQ(points.size(), 24u);
        for (const cv::Point& p : points)
            EXPECT_EQ(ringImage().at<uchar>(p), 0) << "start radius " << radius << " point " << p;
    }
}

TEST(GreedySnake, EachPassMovesAPointAtMostHalfTheWindow)
{
    const std::vector<cv::Point> start = circlePoints(24, 30);
    struct Case {
        cv::Size window;
        int iterations;
    } cases[] = {{{5, 5}, 1}, {{5, 5}, 3}, {{3, 3}, 2}, {{5, 5}, 0}};
    for (const Case& c : cases) {
        std::vector<cv::Point> points = start;
        greedySnake(ringImage(), points, {1.5f, 0.5f, 0.5f}, c.window, c.iterations);
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_LE(std::abs(points[i].x - start[i].x), c.window.width / 2 * c.iterations) << i;
            EXPECT_LE(std::abs(points[i].y - start[i].y), c.window.height / 2 * c.iterations) << i;
        }
    }
}

TEST(GreedySnake, ALevelImageAndAnEvenOutlineLeaveThePointsWhereTheyAre)
{
    // Square of 16 evenly spaced points: continuity and image give ties, and the straight sides
    // have no curvature to lose; only the corners could cut in, which beta = 0 forbids.
    std::vector<cv::Point> square;
    for (int k = 0; k < 4; ++k) square.emplace_back(20 + 10 * k, 20);
    for (int k = 0; k < 4; ++k) square.emplace_back(60, 20 + 10 * k);
    for (int k = 0; k < 4; ++k) square.emplace_back(60 - 10 * k, 60);
    for (int k = 0; k < 4; ++k) square.emplace_back(20, 60 - 10 * k);
    std::vector<cv::Point> points = square;
    greedySnake(cv::Mat(100, 100, CV_8UC1, cv::Scalar(128)), points, {1, 0, 1}, {5, 5}, 4);
    EXPECT_EQ(points, square);
}

TEST(GreedySnake, CurvatureFlattensASpike)
{
    // A straight row with one point pushed two pixels up: bending weight pulls it towards the line.
    std::vector<cv::Point> points;
    for (int x = 10; x <= 90; x += 5) points.emplace_back(x, 50);
    points[8].y = 48;
    for (int x = 85; x >= 15; x -= 5) points.emplace_back(x, 70);
    greedySnake(cv::Mat(100, 100, CV_8UC1, cv::Scalar(128)), points, {0, 1, 0}, {5, 5}, 1);
    EXPECT_EQ(points[8].x, 50);
    EXPECT_LT(std::abs(points[8].y - 50), 2);
}

TEST(GreedySnake, PointsOutsideTheImageAndTooShortOutlinesStay)
{
    const cv::Mat level(20, 20, CV_8UC1, cv::Scalar(0));
    std::vector<cv::Point> outside = {{-10, -10}, {40, 5}, {5, 40}, {-5, 30}};
    const std::vector<cv::Point> before = outside;
    greedySnake(level, outside, {1.5f, 1, 0.5f}, {5, 5}, 4);
    EXPECT_EQ(outside, before);
    std::vector<cv::Point> two = {{5, 5}, {9, 9}};
    greedySnake(level, two, {1.5f, 1, 0.5f}, {5, 5}, 4);
    EXPECT_EQ(two, (std::vector<cv::Point>{{5, 5}, {9, 9}}));
}

}  // namespace
}  // namespace tarkel
