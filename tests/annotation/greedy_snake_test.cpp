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

// Black, with a white ring of radius 20 around (50, 50).
cv::Mat ringImage()
{
    cv::Mat m(100, 100, CV_8UC1, cv::Scalar(0));
    cv::circle(m, {50, 50}, 20, cv::Scalar(255), 1);
    return m;
}

// Dark (40) left of column 51, bright (200) from it on.
cv::Mat stepImage()
{
    cv::Mat m(100, 100, CV_8UC1, cv::Scalar(40));
    m.colRange(51, 100).setTo(200);
    return m;
}

// The outline of the rectangle from (50, 20) to (80, 80), a point every 5 pixels, clockwise
// from the top-left corner; its left side lies on the step's last dark column.
std::vector<cv::Point> stepOutline()
{
    std::vector<cv::Point> points;
    for (int x = 50; x < 80; x += 5)
        points.emplace_back(x, 20);
    for (int y = 20; y < 80; y += 5)
        points.emplace_back(80, y);
    for (int x = 80; x > 50; x -= 5)
        points.emplace_back(x, 80);
    for (int y = 80; y > 20; y -= 5)
        points.emplace_back(50, y);
    return points;
}

// The classic greedy search, transcribed plainly: fixed arrays over the window, the window
// clipped at the raster's edges, each energy scaled by its own minimum and maximum over the
// window (image energy as (min - value) / (max - min)), the first strictly smaller energy in scan
// order wins, points move in place, the average spacing is taken at the start of every pass.
std::vector<cv::Point> referenceSnake(const cv::Mat& src, std::vector<cv::Point> pt, float alpha, float beta,
                                      float gamma, int iterations)
{
    const int n = static_cast<int>(pt.size());
    const int winW = 5, winH = 5, neighbors = winW * winH, centerx = winW / 2, centery = winH / 2;
    const float big = 2e+38f;
    float Econt[neighbors], Ecurv[neighbors], Eimg[neighbors], E[neighbors];
    for (int iteration = 1;; ++iteration) {
        float ave_d = 0;
        for (int i = 1; i < n; ++i) {
            const int dx = pt[i - 1].x - pt[i].x, dy = pt[i - 1].y - pt[i].y;
            ave_d += std::sqrt(static_cast<float>(dx * dx + dy * dy));
        }
        const int dx0 = pt[0].x - pt[n - 1].x, dy0 = pt[0].y - pt[n - 1].y;
        ave_d += std::sqrt(static_cast<float>(dx0 * dx0 + dy0 * dy0));
        ave_d *= 1.f / static_cast<float>(n);
        int moved = 0;
        for (int i = 0; i < n; ++i) {
            const int left = std::min(pt[i].x, winW >> 1), right = std::min(src.cols - 1 - pt[i].x, winW >> 1);
            const int upper = std::min(pt[i].y, winH >> 1), bottom = std::min(src.rows - 1 - pt[i].y, winH >> 1);
            const cv::Point prev = pt[i == 0 ? n - 1 : i - 1], next = pt[i == n - 1 ? 0 : i + 1];
            float maxEcont = 0, minEcont = big, maxEcurv = 0, minEcurv = big, maxEimg = 0, minEimg = big;
            for (int j = -upper; j <= bottom; ++j)
                for (int k = -left; k <= right; ++k) {
                    const int at = (j + centery) * winW + k + centerx;
                    const int diffx = prev.x - (pt[i].x + k), diffy = prev.y - (pt[i].y + j);
                    Econt[at] = std::fabs(ave_d - std::sqrt(static_cast<float>(diffx * diffx + diffy * diffy)));
                    maxEcont = std::max(maxEcont, Econt[at]);
                    minEcont = std::min(minEcont, Econt[at]);
                    const int tx = prev.x - 2 * (pt[i].x + k) + next.x, ty = prev.y - 2 * (pt[i].y + j) + next.y;
                    Ecurv[at] = static_cast<float>(tx * tx + ty * ty);
                    maxEcurv = std::max(maxEcurv, Ecurv[at]);
                    minEcurv = std::min(minEcurv, Ecurv[at]);
                    Eimg[at] = src.at<uchar>(pt[i].y + j, pt[i].x + k);
                    maxEimg = std::max(maxEimg, Eimg[at]);
                    minEimg = std::min(minEimg, Eimg[at]);
                }
            float tmp = maxEcont - minEcont;
            tmp = tmp == 0 ? 0 : 1 / tmp;
            for (float& e : Econt)
                e = (e - minEcont) * tmp;
            tmp = maxEcurv - minEcurv;
            tmp = tmp == 0 ? 0 : 1 / tmp;
            for (float& e : Ecurv)
                e = (e - minEcurv) * tmp;
            tmp = maxEimg - minEimg;
            tmp = tmp == 0 ? 0 : 1 / tmp;
            for (float& e : Eimg)
                e = (minEimg - e) * tmp;
            for (int k = 0; k < neighbors; ++k)
                E[k] = alpha * Econt[k] + beta * Ecurv[k] + gamma * Eimg[k];
            float Emin = big;
            int offsetx = 0, offsety = 0;
            for (int j = -upper; j <= bottom; ++j)
                for (int k = -left; k <= right; ++k)
                    if (E[(j + centery) * winW + k + centerx] < Emin) {
                        Emin = E[(j + centery) * winW + k + centerx];
                        offsetx = k;
                        offsety = j;
                    }
            if (offsetx || offsety) {
                pt[i].x += offsetx;
                pt[i].y += offsety;
                ++moved;
            }
        }
        if (moved == 0 || iteration >= iterations)
            return pt;
    }
}

TEST(GreedySnake, FollowsTheClassicGreedySearch)
{
    cv::Mat noise(100, 100, CV_8UC1);
    cv::RNG(17).fill(noise, cv::RNG::UNIFORM, 0, 256);
    const std::vector<cv::Point> corner = {{0, 0}, {4, 1}, {9, 0}, {8, 5}, {9, 9}, {4, 8}, {0, 9}, {1, 4}};
    struct Case {
        const char* name;
        cv::Mat image;
        std::vector<cv::Point> points;
        float alpha, beta, gamma;  // as _smooth passes them: 1.5, n x 0.033333335, 0.5
        int iterations;
    } cases[] = {
        {"step, _smooth 30", stepImage(), stepOutline(), 1.5f, 30 * 0.033333335f, 0.5f, 4},
        {"step, _smooth 0", stepImage(), stepOutline(), 1.5f, 0, 0.5f, 4},
        {"ring inside", ringImage(), circlePoints(24, 18), 1.5f, 10 * 0.033333335f, 0.5f, 4},
        {"ring outside", ringImage(), circlePoints(16, 23), 1.5f, 100 * 0.033333335f, 0.5f, 4},
        {"noise, _smooth 3", noise, circlePoints(20, 12), 1.5f, 3 * 0.033333335f, 0.5f, 4},
        {"noise, _smooth 100", noise, circlePoints(30, 25), 1.5f, 100 * 0.033333335f, 0.5f, 4},
        {"window clipped at a corner", noise, corner, 1.5f, 1.0f, 0.5f, 4},
        {"level image: ties go to the first in scan order",
         cv::Mat(40, 40, CV_8UC1, cv::Scalar(9)),
         {{20, 10}, {30, 20}, {20, 30}, {10, 20}},
         0,
         0,
         0.5f,
         3},
    };
    for (const Case& c : cases) {
        std::vector<cv::Point> points = c.points;
        greedySnake(c.image, points, {c.alpha, c.beta, c.gamma}, {5, 5}, c.iterations);
        EXPECT_EQ(points, referenceSnake(c.image, c.points, c.alpha, c.beta, c.gamma, c.iterations)) << c.name;
    }
}

TEST(GreedySnake, ABoundaryPointOnAStepMovesToTheBrightSide)
{
    std::vector<cv::Point> points = stepOutline();
    const size_t onStep = 30;  // (50, 50), halfway up the left side
    ASSERT_EQ(points[onStep], cv::Point(50, 50));
    greedySnake(stepImage(), points, {1.5f, 30 * 0.033333335f, 0.5f}, {5, 5}, 1);
    EXPECT_EQ(points[onStep].x, 51);  // the first bright column
}

TEST(GreedySnake, ImageEnergyAloneDrawsEveryPointOntoTheBrightRing)
{
    // Each start sees the ring inside its first window: a window of one grey level gives no pull.
    for (double radius : {18.0, 22.0, 20.0}) {
        std::vector<cv::Point> points = circlePoints(24, radius);
        greedySnake(ringImage(), points, {0, 0, 1}, {5, 5}, 4);
        ASSERT_EQ(points.size(), 24u);
        for (const cv::Point& p : points)
            EXPECT_EQ(ringImage().at<uchar>(p), 255) << "start radius " << radius << " point " << p;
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
    // Square of 16 evenly spaced points: only its own place keeps each point's spacing, and the
    // straight sides have no curvature to lose; only the corners could cut in, which beta = 0 forbids.
    std::vector<cv::Point> square;
    for (int k = 0; k < 4; ++k)
        square.emplace_back(20 + 10 * k, 20);
    for (int k = 0; k < 4; ++k)
        square.emplace_back(60, 20 + 10 * k);
    for (int k = 0; k < 4; ++k)
        square.emplace_back(60 - 10 * k, 60);
    for (int k = 0; k < 4; ++k)
        square.emplace_back(20, 60 - 10 * k);
    std::vector<cv::Point> points = square;
    greedySnake(cv::Mat(100, 100, CV_8UC1, cv::Scalar(128)), points, {1, 0, 1}, {5, 5}, 4);
    EXPECT_EQ(points, square);
}

TEST(GreedySnake, CurvatureFlattensASpike)
{
    // A straight row with one point pushed two pixels up: bending weight pulls it towards the line.
    std::vector<cv::Point> points;
    for (int x = 10; x <= 90; x += 5)
        points.emplace_back(x, 50);
    points[8].y = 48;
    for (int x = 85; x >= 15; x -= 5)
        points.emplace_back(x, 70);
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
