// The contour words that thin out the chain or its points, run as command lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../imaging/word_document.h"
#include "annotation/annotation.h"

namespace tarkel::test {
namespace {

using Points = std::vector<cv::Point>;

// An axis-parallel rectangle outline from (x, y), corners only.
Points box(int x, int y, int w, int h) { return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}; }

// A document with an image whose chain holds the given outlines, coloured 1, 2, 3, ...
struct ContourDocument : WordDocument {
    explicit ContourDocument(const std::vector<Points>& outlines)
        : WordDocument(cv::Mat(100, 100, CV_8UC1, cv::Scalar(0)))
    {
        int colour = 1;
        for (const Points& p : outlines)
            appendContour(*app.current, colour++).points = p;
    }
    std::vector<int> colours() const
    {
        std::vector<int> out;
        for (const Contour& c : app.current->contours)
            out.push_back(c.colour);
        return out;
    }
};

// A word that takes contours out drops the selection; one that only moves points keeps it.
TEST(ContourWords, SelectionSurvivesOnlyAnUnchangedNumbering)
{
    struct Case {
        const char* line;
        int selectedAfter;
    } cases[] = {
        {"0 30 _range", 0},   // the large box goes
        {"0 100 _range", 3},  // nothing goes
        {"5 _coarse", 3},
        {"9 _smooth", 3},
    };
    for (const Case& c : cases) {
        ContourDocument d({box(10, 10, 20, 20), box(40, 40, 50, 50), box(5, 60, 10, 10)});
        d.app.current->selectedContour = 3;
        EXPECT_EQ(d.line(c.line), "") << c.line;
        EXPECT_EQ(d.app.current->selectedContour, c.selectedAfter) << c.line;
    }
}

// REMDUP
TEST(Remdup, KeepsTheFirstOfEachClassOfNearIdenticalContours)
{
    const Points a = box(10, 10, 20, 20), b = box(60, 60, 20, 10), c = box(200, 10, 5, 40);
    struct Case {
        const char* line;
        std::vector<Points> chain;
        std::vector<int> kept;  // colours, in chain order
    } cases[] = {
        {"0 _remdup", {a, a, a, b, c}, {1, 2, 3, 4, 5}},                          // n = 0: nothing is equivalent
        {"5 _remdup", {a, a, a, b, c}, {1, 4, 5}},                                // three classes
        {"5 _remdup", {b, a, c, a, a}, {1, 2, 3}},                                // the earliest of a class stays
        {"5 _remdup", {a, a}, {1, 2}},                                            // one class: left alone
        {"5 _remdup", {a, b, c}, {1, 2, 3}},                                      // every contour its own class
        {"5 _remdup", {a, box(14, 10, 20, 20), b}, {1, 3}},                       // centres 4 apart
        {"4 _remdup", {a, box(14, 10, 20, 20), b}, {1, 2, 3}},                    // strictly closer than n
        {"3 _remdup", {a, box(12, 10, 20, 20), box(14, 10, 20, 20), b}, {1, 4}},  // chained
        {"5 _remdup", {a, box(5, 5, 30, 30), b}, {1, 2, 3}},                      // same centre, radii too different
        {"5 _remdup", {{}, {}, a, a, b}, {1, 2, 3, 5}},                           // an empty contour has no twin
        {"-5 _remdup", {a, a, b}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        ContourDocument d(c.chain);
        EXPECT_EQ(d.line(c.line), "") << c.line;
        EXPECT_EQ(d.colours(), c.kept) << c.line;
        EXPECT_EQ(d.depth(), 1) << c.line;
    }
}

TEST(Remdup, KeepsTheKeptContoursWhole)
{
    const Points a = box(10, 10, 20, 20), b = box(60, 60, 20, 10);
    ContourDocument d({a, a, b});
    d.line("5 _remdup");
    ASSERT_EQ(d.app.current->contours.size(), 2u);
    EXPECT_EQ(d.app.current->contours[0].points, a);
    EXPECT_EQ(d.app.current->contours[1].points, b);
}

// Four corners and a point on the top edge of a 40 x 20 rectangle: its tightest box is 40 x 20.
const Points kRectangle = {{10, 10}, {30, 10}, {50, 10}, {50, 30}, {10, 30}};
// Six points of an ellipse of axes 60 and 20: the tightest box is 60 x 18, the fitted ellipse
// about 60 x 20.8. Without one point the box turns to about 58.8 x 17.7, the ellipse stays.
const Points kHexagon = {{80, 50}, {65, 59}, {35, 59}, {20, 50}, {35, 41}, {65, 41}};
const Points kPentagon = {{80, 50}, {65, 59}, {35, 59}, {20, 50}, {65, 41}};

TEST(Range, KeepsContoursWhoseBoxFitsTheRange)
{
    struct Case {
        const char* line;
        Points contour;
        bool stays;
    } cases[] = {
        {"20 40 _range", kRectangle, true},   // both sides on the limits
        {"21 40 _range", kRectangle, false},  // short side below min
        {"20 39 _range", kRectangle, false},  // long side above max
        {"0 0 _range", kRectangle, false},
        {"0 0 _range", {{7, 7}}, true},       // a single point has a 0 x 0 box
        {"0 0 _range", {}, true},             // so has an empty contour
        {"20 10 _range", kRectangle, false},  // an empty range keeps nothing
        {"19 100 _range", kPentagon, false},  // 5 points: the tightest box, 17.7 across
        {"19 100 _range", kHexagon, true},    // 6 points: the fitted ellipse, 20.8 across
        {"0 59 _range", kPentagon, true},
        {"0 59 _range", kHexagon, false},
    };
    for (const Case& c : cases) {
        ContourDocument d({c.contour});
        EXPECT_EQ(d.line(c.line), "") << c.line;
        EXPECT_EQ(d.app.current->contours.size(), c.stays ? 1u : 0u) << c.line;
        EXPECT_EQ(d.depth(), 1) << c.line;
    }
}

TEST(Range, KeepsTheChainOrderOfTheSurvivors)
{
    ContourDocument d({box(0, 0, 10, 10), box(0, 0, 50, 50), box(20, 20, 12, 8), box(0, 0, 3, 3)});
    d.line("5 20 _range");
    EXPECT_EQ(d.colours(), (std::vector<int>{1, 3}));
}

// Points every 8 pixels around a w x h rectangle from (0, 0), clockwise: only the corners are
// sharp enough, and no two corners lie within a neighbourhood of each other.
Points spacedRectangle(int w, int h)
{
    Points p;
    for (int x = 0; x < w; x += 8)
        p.emplace_back(x, 0);
    for (int y = 0; y < h; y += 8)
        p.emplace_back(w, y);
    for (int x = w; x > 0; x -= 8)
        p.emplace_back(x, h);
    for (int y = h; y > 0; y -= 8)
        p.emplace_back(0, y);
    return p;
}

// A square outline with one point per pixel, clockwise from the corner (0, 0).
Points pixelSquare(int side)
{
    Points p;
    for (int k = 0; k < side; ++k)
        p.emplace_back(k, 0);
    for (int k = 0; k < side; ++k)
        p.emplace_back(side, k);
    for (int k = 0; k < side; ++k)
        p.emplace_back(side - k, side);
    for (int k = 0; k < side; ++k)
        p.emplace_back(0, side - k);
    return p;
}

TEST(Coarse, ReducesLongContoursToTheirCornersAndTheTailAfterTheLast)
{
    Points nine = spacedRectangle(16, 16);  // 8 points with 4 corners, one doubled to make 9
    nine.insert(nine.begin() + 1, nine[1]);
    Points square = pixelSquare(40), squareCoarse = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
    squareCoarse.insert(squareCoarse.end(), square.begin() + 121, square.end());
    Points circle;
    for (int k = 0; k < 300; ++k)
        circle.emplace_back(cvRound(50 + 40 * std::cos(k * 2 * CV_PI / 300)),
                            cvRound(50 + 40 * std::sin(k * 2 * CV_PI / 300)));
    // A thin spindle of 10 points: two sharp tips only.
    const Points spindle = {{0, 0}, {8, 3}, {16, 4}, {24, 4}, {32, 3}, {40, 0}, {32, -3}, {24, -4}, {16, -4}, {8, -3}};
    struct Case {
        const char* line;
        Points before, after;
    } cases[] = {
        {"0 _coarse", spacedRectangle(16, 16), spacedRectangle(16, 16)},  // 8 points: left alone
        {"0 _coarse", nine, nine},                                        // 9 points: left alone
        {"0 _coarse", spacedRectangle(24, 16), {{0, 0}, {24, 0}, {24, 16}, {0, 16}, {0, 8}}},
        {"0 _coarse", square, squareCoarse},
        {"5 _coarse", square, squareCoarse},
        {"10 _coarse", square, squareCoarse},  // beyond the triangle side: taken as 9
        {"0 _coarse", circle, circle},         // no corners
        {"0 _coarse", spindle, spindle},       // two corners are too few
    };
    for (const Case& c : cases) {
        ContourDocument d({c.before});
        EXPECT_EQ(d.line(c.line), "") << c.line;
        ASSERT_EQ(d.app.current->contours.size(), 1u) << c.line;
        EXPECT_EQ(d.app.current->contours[0].points, c.after) << c.line << " on " << c.before.size() << " points";
        EXPECT_EQ(d.depth(), 1) << c.line;
    }
}

TEST(Coarse, WorksOnEveryContourOfTheChain)
{
    ContourDocument d({spacedRectangle(24, 16), spacedRectangle(16, 16), spacedRectangle(24, 16)});
    d.line("0 _coarse");
    ASSERT_EQ(d.colours(), (std::vector<int>{1, 2, 3}));
    const std::vector<size_t> sizes = {5, 8, 5};
    for (size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(d.app.current->contours[i].points.size(), sizes[i]) << i;
}

TEST(ContourFilterWords, StopWithoutTouchingTheChainWhenTheyCannotWork)
{
    // Each word would change this chain if it ran.
    const std::vector<Points> chain = {box(10, 10, 20, 20), box(10, 10, 20, 20), spacedRectangle(24, 16)};
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"CLEAR 5 _remdup", "Stack underflow"},
        {"DROP 0 5 _remdup", "No image"},
        {"CLEAR 0 5 _range", "Stack underflow"},
        {"DROP 0 0 100 _range", "No image"},
        {"CLEAR 5 _coarse", "Stack underflow"},
        {"DROP 0 5 _coarse", "No image"},
        {"-1 _coarse", "_coarse needs a neighbourhood of 0 or more"},
    };
    for (const Case& c : cases) {
        ContourDocument d(chain);
        const std::string out = d.line(c.line);
        EXPECT_NE(out.find(c.message), std::string::npos) << c.line << ": " << out;
        EXPECT_LT(d.lastCode, 0) << c.line;
        ASSERT_EQ(d.app.current->contours.size(), chain.size()) << c.line;
        for (size_t i = 0; i < chain.size(); ++i)
            EXPECT_EQ(d.app.current->contours[i].points, chain[i]) << c.line << " contour " << i;
    }
}

}  // namespace
}  // namespace tarkel::test
