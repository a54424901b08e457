// The contour chain and its shared operations.
#include <gtest/gtest.h>

#include <algorithm>

#include "annotation/annotation.h"
#include "document/app_state.h"

namespace tarkel {
namespace {

Contour square(int x, int y, int side, int colour = 0)
{
    return Contour{{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}, colour};
}

TEST(ContourChain, AppendAndUnlinkKeepChainOrder)
{
    ImageEntry entry;
    appendContour(entry, 11).points.push_back({1, 2});
    ASSERT_EQ(countContours(entry.contours), 1);
    EXPECT_EQ(entry.contours[0].colour, 11);
    EXPECT_EQ(entry.contours[0].points, (std::vector<cv::Point>{{1, 2}}));
    appendContour(entry, 12);
    appendContour(entry, 13);
    EXPECT_EQ(entry.contours.back().colour, 13);  // the newest has the highest number
    EXPECT_TRUE(entry.contours.back().points.empty());

    struct Case {
        size_t index, successor;
        std::vector<int> colours;  // left in the chain
    } cases[] = {
        {7, 3, {11, 12, 13}},  // no such contour
        {0, 0, {12, 13}},      // the first: its successor becomes number 1
        {1, 1, {12}},          // the last: no successor
        {0, 0, {}},           {0, 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unlinkContour(entry, c.index), c.successor) << c.index;
        std::vector<int> colours;
        for (const Contour& contour : entry.contours)
            colours.push_back(contour.colour);
        EXPECT_EQ(colours, c.colours);
    }
}

// The selected number must go on naming the contour the user selected, or nothing: a stale
// number would highlight, measure or step from another contour.
TEST(ContourChain, SelectionFollowsItsContour)
{
    struct Case {
        int selected;
        size_t unlinked;
        int selectedAfter;
    } cases[] = {
        {2, 0, 1},             // an earlier contour went: the selected one moved up
        {2, 1, 0},             // the selected one went
        {2, 2, 2},             // a later one went
        {0, 1, 0}, {2, 9, 2},  // no such contour
    };
    for (const Case& c : cases) {
        ImageEntry entry;
        for (int colour : {1, 2, 3})
            appendContour(entry, colour);
        entry.selectedContour = c.selected;
        unlinkContour(entry, c.unlinked);
        EXPECT_EQ(entry.selectedContour, c.selectedAfter) << c.selected << " " << c.unlinked;
        if (c.selectedAfter > 0) {
            EXPECT_EQ(entry.contours[static_cast<size_t>(c.selectedAfter - 1)].colour, c.selected);
        }
    }

    ImageEntry entry;
    for (int colour : {1, 2, 3})
        appendContour(entry, colour);
    entry.selectedContour = 3;
    replaceChain(entry, std::vector<Contour>(entry.contours));  // worked on in place
    EXPECT_EQ(entry.selectedContour, 3);
    replaceChain(entry, {entry.contours[0], entry.contours[2]});  // one taken out
    EXPECT_EQ(entry.selectedContour, 0);
    entry.selectedContour = 1;
    releaseContours(entry);
    EXPECT_EQ(entry.selectedContour, 0);
}

TEST(ContourChain, AnOutlineNeedsTwoPoints)
{
    struct Case {
        std::vector<Contour> chain;
        bool outline;
    } cases[] = {
        {{}, false},
        {{Contour{}, Contour{{{1, 1}}, 0}}, false},
        {{Contour{{{1, 1}}, 0}, Contour{{{1, 1}, {2, 2}}, 0}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasOutline(c.chain), c.outline) << c.chain.size();
}

TEST(ContourChain, FindContourAtTakesTheNearestOutline)
{
    const std::vector<Contour> chain = {square(0, 0, 10), square(20, 0, 10), Contour{}, Contour{{{50, 50}}, 0}};
    struct Case {
        cv::Point2f point;
        int found;
    } cases[] = {
        {{15, 5}, 0},                    // 5 from both: the earlier wins
        {{16, 5}, 1},    {{5, 5}, 0},    // inside counts by the distance to the outline
        {{24, 3}, 1},    {{52, 49}, 3},  // a one-point contour is its point
        {{900, 900}, 3},                 // no limit on the distance
        {{-300, 2}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findContourAt(chain, c.point), c.found) << c.point;
    EXPECT_EQ(findContourAt({}, {1, 1}), -1);
    EXPECT_EQ(findContourAt({Contour{}}, {1, 1}), -1);
}

// Corners of the box, each matched to the nearest of the expected ones.
void expectCorners(const cv::RotatedRect& box, std::vector<cv::Point2f> want)
{
    for (cv::Point2f corner : boxCorners(box)) {
        auto nearest = std::min_element(want.begin(), want.end(), [&](cv::Point2f a, cv::Point2f b) {
            return cv::norm(a - corner) < cv::norm(b - corner);
        });
        ASSERT_NE(nearest, want.end());
        EXPECT_LT(cv::norm(*nearest - corner), 0.01) << corner;
        want.erase(nearest);
    }
}

TEST(NormalizedBox, WidthIsTheShorterSide)
{
    // The axis rectangle x 10..50, y 10..30, however its points run.
    for (const Contour& c :
         {Contour{{{10, 10}, {50, 10}, {50, 30}, {10, 30}}}, Contour{{{10, 10}, {10, 30}, {50, 30}, {50, 10}}}}) {
        cv::RotatedRect box = normalizedBox(c);
        EXPECT_FLOAT_EQ(box.center.x, 30);
        EXPECT_FLOAT_EQ(box.center.y, 20);
        EXPECT_FLOAT_EQ(box.size.width, 20);
        EXPECT_FLOAT_EQ(box.size.height, 40);
        EXPECT_FLOAT_EQ(box.angle, 0);
        expectCorners(box, {{10, 10}, {50, 10}, {50, 30}, {10, 30}});
    }
}

TEST(NormalizedBox, TurnedRectanglesGiveTheirCornersBack)
{
    // Rectangles 40 x 20 with integer corners, their sides along (0.8, 0.6) and (-0.6, 0.8),
    // the long side either way; the short side lies along (sin a, cos a), a in -90 .. 90.
    struct Case {
        std::vector<cv::Point> corners;
        float angle;
    } cases[] = {
        {{{90, 60}, {122, 84}, {110, 100}, {78, 76}}, -36.869898f},
        {{{100, 50}, {124, 82}, {108, 94}, {84, 62}}, -53.130102f},
    };
    for (const Case& c : cases) {
        cv::RotatedRect box = normalizedBox(Contour{c.corners, 0});
        EXPECT_NEAR(box.size.width, 20, 1e-3);
        EXPECT_NEAR(box.size.height, 40, 1e-3);
        EXPECT_NEAR(box.angle, c.angle, 1e-3);
        expectCorners(box, std::vector<cv::Point2f>(c.corners.begin(), c.corners.end()));
    }
}

TEST(NormalizedBox, DegenerateContoursGiveTheZeroBox)
{
    for (const Contour& c : {Contour{}, Contour{{{1, 1}, {9, 1}, {5, 7}}}, Contour{{{0, 0}, {2, 2}, {4, 4}, {9, 9}}},
                             Contour{{{3, 3}, {3, 3}, {3, 3}, {3, 3}}}}) {
        cv::RotatedRect box = normalizedBox(c);
        EXPECT_EQ(box.center, cv::Point2f(0, 0));
        EXPECT_EQ(box.size, cv::Size2f(0, 0));
        EXPECT_EQ(box.angle, 0);
    }
}

}  // namespace
}  // namespace tarkel
