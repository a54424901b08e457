// Editing with the mouse: each mode carried through its clicks on a small raster.
#include <gtest/gtest.h>

#include "annotation/gesture.h"

#include <string>
#include <vector>

#include "../common/recording_interface.h"
#include "contour_fixtures.h"
#include "document/app_state.h"
#include "document/text_limits.h"

namespace tarkel {
namespace {

using Then = GestureOutcome::Then;
using Points = std::vector<cv::Point>;

// 2 x column + 4 x row: half-pixel samples of it are whole numbers, so box transforms are exact.
cv::Mat ramp(int width, int height)
{
    cv::Mat m(height, width, CV_8UC1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m.at<uchar>(y, x) = static_cast<uchar>(2 * x + 4 * y);
    return m;
}

class Gesture : public ::testing::Test {
protected:
    Gesture()
    {
        app.images.push_back(std::make_unique<ImageEntry>());
        app.current = app.images.back().get();
        entry().raster = ramp(40, 30);
    }
    ImageEntry& entry() { return *app.current; }
    std::vector<Contour>& chain() { return entry().contours; }
    void arm(MouseMode mode) { armMouseMode(gesture, mode); }
    GestureOutcome click(int x, int y, double k = 1) { return gestureClick(app, gesture, {x, y}, k); }
    bool move(int x, int y) { return gestureMove(app, gesture, {x, y}); }

    AppState app;
    GestureState gesture;
};

TEST_F(Gesture, NothingHappensWithoutModeOrRaster)
{
    entry().contours.push_back(test::rectangleContour({5, 5, 10, 10}));
    EXPECT_EQ(click(6, 6).then, Then::Nothing);  // mode 0
    EXPECT_FALSE(gestureCancel(app, gesture));

    arm(MouseMode::DeletePick);
    const cv::Mat raster = entry().raster;
    entry().raster.release();
    EXPECT_EQ(click(6, 6).then, Then::Nothing);
    EXPECT_FALSE(move(7, 7));
    EXPECT_FALSE(gestureCancel(app, gesture));
    EXPECT_EQ(chain().size(), 1u);

    entry().raster = raster;
    app.current = nullptr;
    EXPECT_EQ(click(6, 6).then, Then::Nothing);
    EXPECT_TRUE(gestureOverlay(app, gesture).polylines.empty());
}

TEST_F(Gesture, PolylineAddsAVertexPerClickAndKeepsThemOnRightClick)
{
    app.currentColour = 77;
    arm(MouseMode::LineArmed);
    EXPECT_EQ(click(5, 5).then, Then::Repaint);
    EXPECT_EQ(gesture.mode, MouseMode::LineDrag);
    EXPECT_TRUE(move(9, 7));
    GestureOverlay band = gestureOverlay(app, gesture);
    ASSERT_EQ(band.polylines.size(), 1u);
    EXPECT_EQ(band.polylines[0], (std::vector<cv::Point2f>{{5, 5}, {9, 7}}));
    EXPECT_FALSE(band.closed);

    EXPECT_EQ(click(10, 5).then, Then::Repaint);
    EXPECT_EQ(click(10, 10).then, Then::Repaint);
    EXPECT_EQ(gesture.mode, MouseMode::LineDrag);  // every further click adds a vertex
    EXPECT_EQ(gestureOverlay(app, gesture).polylines[0][0], cv::Point2f(10, 10));

    EXPECT_TRUE(gestureCancel(app, gesture));
    ASSERT_EQ(chain().size(), 1u);
    EXPECT_EQ(chain()[0].points, (Points{{5, 5}, {10, 5}, {10, 10}}));
    EXPECT_EQ(chain()[0].colour, 77);
}

TEST_F(Gesture, RectangleExtentGrowsOnlyRightAndDown)
{
    struct Case {
        const char* name;
        cv::Point first;
        Points moves;
        cv::Point second;
        cv::Size extent;
        Points points;
    } cases[] = {
        {"plain", {5, 6}, {}, {9, 12}, {4, 6}, {{5, 6}, {5, 11}, {8, 11}, {8, 6}}},
        {"same spot", {5, 6}, {}, {5, 6}, {0, 0}, {{5, 6}, {5, 5}, {4, 5}, {4, 6}}},
        {"leftward keeps the last width",
         {10, 10},
         {{14, 13}, {6, 6}},
         {7, 20},
         {4, 10},
         {{10, 10}, {10, 19}, {13, 19}, {13, 10}}},
        {"leftward from the start", {10, 10}, {{3, 3}}, {3, 3}, {0, 0}, {{10, 10}, {10, 9}, {9, 9}, {9, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chain().clear();
        arm(MouseMode::RectArmed);
        EXPECT_EQ(click(c.first.x, c.first.y).then, Then::Nothing);  // returns at once
        EXPECT_EQ(gesture.mode, MouseMode::RectDrag);
        for (cv::Point m : c.moves)
            move(m.x, m.y);
        const GestureOutcome o = click(c.second.x, c.second.y);
        EXPECT_EQ(o.then, Then::Refresh);
        EXPECT_TRUE(o.sampleSizeSet);
        EXPECT_EQ(o.sampleSize, c.extent);
        ASSERT_EQ(chain().size(), 1u);
        EXPECT_EQ(chain()[0].points, c.points);
        EXPECT_EQ(chain()[0].colour, app.currentColour);
    }
}

TEST_F(Gesture, RectangleRubberBandRunsFromTheFirstCorner)
{
    arm(MouseMode::RectArmed);
    click(10, 10);
    EXPECT_TRUE(move(14, 13));
    EXPECT_FALSE(move(2, 2));  // the extent stays
    const GestureOverlay band = gestureOverlay(app, gesture);
    ASSERT_EQ(band.polylines.size(), 1u);
    EXPECT_EQ(band.polylines[0], (std::vector<cv::Point2f>{{10, 10}, {14, 10}, {14, 13}, {10, 13}}));
    EXPECT_TRUE(band.closed);
    EXPECT_EQ(band.width, 1);
}

TEST_F(Gesture, CropIsOneLessThanTheExtent)
{
    struct Case {
        cv::Point first, second;
        cv::Rect kept;  // empty: the raster stays as it was
    } cases[] = {
        {{3, 4}, {8, 9}, {3, 4, 4, 4}},  // extent 5 x 5
        {{3, 3}, {3, 3}, {2, 2, 1, 1}},  // extent 0 x 0 reaches back one pixel
        {{3, 4}, {4, 9}, {}},            // extent 1 x 5: a side of 0
        {{0, 0}, {0, 0}, {}},            // one pixel before the image
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        entry().raster = ramp(40, 30);
        arm(MouseMode::CropArmed);
        EXPECT_EQ(click(c.first.x, c.first.y).then, Then::Repaint);
        EXPECT_EQ(gesture.mode, MouseMode::CropDrag);
        const GestureOutcome o = click(c.second.x, c.second.y);
        EXPECT_EQ(o.then, Then::Refresh);
        EXPECT_TRUE(chain().empty());
        if (c.kept.empty()) {
            EXPECT_EQ(entry().raster.size(), cv::Size(40, 30));
        } else {
            EXPECT_EQ(cv::norm(entry().raster, ramp(40, 30)(c.kept), cv::NORM_INF), 0);
        }
    }
}

TEST_F(Gesture, DeleteRemovesTheNearestContourUntilNoneIsLeft)
{
    chain() = {test::rectangleContour({2, 2, 5, 5}), test::rectangleContour({20, 2, 5, 5})};
    arm(MouseMode::DeletePick);
    EXPECT_EQ(click(22, 10).then, Then::RedrawDisplay);
    ASSERT_EQ(chain().size(), 1u);
    EXPECT_EQ(chain()[0].points[0], cv::Point(2, 2));
    click(30, 25);  // far from it, still the nearest
    EXPECT_TRUE(chain().empty());
    EXPECT_EQ(click(3, 3).then, Then::RedrawDisplay);
    EXPECT_EQ(gesture.mode, MouseMode::DeletePick);
}

TEST_F(Gesture, SelectShowsNumberLengthAndArea)
{
    // The second contour: open length 4 + 3 + 4, area 4 x 3.
    const struct {
        double k;
        const char* status;
    } cases[] = {{1, "#2, L:11, S:12"}, {0.5, "#2, L:5.5, S:3"}, {0, "#2, L:0, S:0"}};
    for (const auto& c : cases) {
        chain() = {test::rectangleContour({20, 20, 5, 5}), test::rectangleContour({2, 2, 5, 4})};
        entry().selectedContour = 0;
        arm(MouseMode::SelectPick);
        const GestureOutcome o = click(4, 3, c.k);
        EXPECT_EQ(o.then, Then::RedrawDisplay);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(entry().selectedContour, 2);
        EXPECT_EQ(gesture.mode, MouseMode::None);
    }
    chain().clear();
    arm(MouseMode::SelectPick);
    EXPECT_TRUE(click(4, 3).status.empty());
    EXPECT_EQ(entry().selectedContour, 0);
}

// The box transforms sample the box content half a pixel in from its corner points and write
// it back through the box's fourth corner: exact on the ramp away from the patch edges.
struct BoxCase {
    const char* name;
    MouseMode mode;
    cv::Rect box;      // the contour's corner points: x .. x + width - 1, y .. y + height - 1
    cv::Rect written;  // the pixels the write-back reaches
    cv::Rect exact;    // where the result is exactly the ramp at source(x, y)
    cv::Point (*source)(cv::Point);
};

TEST_F(Gesture, FlipAndRot90MoveThePixelsUnderTheNearestContour)
{
    const BoxCase cases[] = {
        // A tall box (angle 90), rows 10..20: mirrored top to bottom about row 15.5, so the top
        // row of the box stays and the row below it is written.
        {"flip tall",
         MouseMode::FlipPick,
         {10, 10, 7, 11},
         {10, 11, 7, 11},
         {11, 12, 5, 9},
         [](cv::Point p) { return cv::Point(p.x, 31 - p.y); }},
        // A wide box (angle 0), columns 10..20, rows 10..16: mirrored left to right about
        // column 14.5 and moved one row down.
        {"flip wide",
         MouseMode::FlipPick,
         {10, 10, 11, 7},
         {9, 11, 11, 7},
         {10, 12, 9, 5},
         [](cv::Point p) { return cv::Point(29 - p.x, p.y - 1); }},
        // The tall box turned a quarter about its centre (13, 15): it lies across afterwards.
        {"rot90 tall",
         MouseMode::Rot90Pick,
         {10, 10, 7, 11},
         {8, 12, 11, 7},
         {9, 13, 9, 5},
         [](cv::Point p) { return cv::Point(p.y - 2, 28 - p.x); }},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat before = ramp(40, 30);
        entry().raster = before.clone();
        chain() = {test::rectangleContour(c.box)};
        arm(c.mode);
        const GestureOutcome o = click(c.box.x, c.box.y);
        EXPECT_EQ(o.then, Then::RedrawDisplay);
        EXPECT_TRUE(o.tipOff);
        EXPECT_EQ(gesture.mode, c.mode);  // the mode stays

        const cv::Mat& after = entry().raster;
        for (int y = 0; y < after.rows; ++y)
            for (int x = 0; x < after.cols; ++x) {
                const cv::Point p(x, y);
                if (c.exact.contains(p)) {
                    EXPECT_EQ(after.at<uchar>(p), before.at<uchar>(c.source(p))) << p;
                } else if (!c.written.contains(p)) {
                    EXPECT_EQ(after.at<uchar>(p), before.at<uchar>(p)) << p;
                }
            }
        EXPECT_NE(cv::countNonZero(after(c.written) != before(c.written)), 0);
    }
}

TEST_F(Gesture, TransformWithoutContourWarnsAndStays)
{
    for (MouseMode mode : {MouseMode::FlipPick, MouseMode::Rot90Pick, MouseMode::RotatePick, MouseMode::MovePick}) {
        arm(mode);
        const GestureOutcome o = click(5, 5);
        EXPECT_EQ(o.warning, "Unable to locate-precise the point");
        EXPECT_EQ(gesture.mode, mode);
    }
}

TEST_F(Gesture, RotateTurnsAboutTheStartCentre)
{
    chain() = {test::rectangleContour({10, 20, 21, 11})};  // centre (20, 25), angle 0
    arm(MouseMode::RotatePick);
    EXPECT_EQ(click(30, 25).then, Then::Repaint);  // to the right: angle 0 as well
    EXPECT_EQ(gesture.mode, MouseMode::Rotating);
    EXPECT_TRUE(move(20, 35));  // straight below the centre: 90 degrees
    const GestureOverlay outline = gestureOverlay(app, gesture);
    ASSERT_EQ(outline.polylines.size(), 1u);
    EXPECT_EQ(outline.polylines[0].size(), 4u);
    EXPECT_TRUE(outline.closed);
    EXPECT_EQ(outline.width, 2);

    EXPECT_EQ(click(20, 35).then, Then::Refresh);
    // A quarter turn, anticlockwise on the screen; the angle 90 x 0.0055555557 x pi is a
    // little over a quarter, so the coordinates that come out just below a whole number
    // truncate one lower.
    EXPECT_EQ(chain()[0].points, (Points{{15, 35}, {14, 15}, {24, 14}, {25, 34}}));
}

TEST_F(Gesture, MoveGoesByWholePixelsOnly)
{
    const struct {
        cv::Point mouse;
        cv::Point shift;
    } cases[] = {
        {{16, 18}, {3, 2}},  // centre (12.5, 15.5)
        {{13, 16}, {0, 0}},  // less than a pixel either way
        {{12, 15}, {0, 0}},
        {{9, 16}, {-3, 0}},
    };
    const Contour contour = test::rectangleContour({10, 10, 6, 12});
    for (const auto& c : cases) {
        chain() = {contour};
        arm(MouseMode::MovePick);
        click(11, 11);
        EXPECT_EQ(gesture.mode, MouseMode::Moving);
        move(c.mouse.x, c.mouse.y);
        EXPECT_EQ(click(1, 1).then, Then::Refresh);  // the click itself does not move the box
        for (size_t i = 0; i < contour.points.size(); ++i)
            EXPECT_EQ(chain()[0].points[i], contour.points[i] + c.shift) << c.mouse;
    }
}

TEST_F(Gesture, StaleCurveIndexChangesNothing)
{
    chain() = {test::rectangleContour({2, 2, 5, 5}), test::rectangleContour({20, 2, 5, 5})};
    arm(MouseMode::MovePick);
    click(22, 4);
    move(30, 20);
    chain().pop_back();  // a word took the curve away meanwhile
    EXPECT_EQ(click(30, 20).then, Then::Refresh);
    EXPECT_EQ(chain()[0].points, test::rectangleContour({2, 2, 5, 5}).points);
}

TEST_F(Gesture, DroppedOvalFollowsTheMouse)
{
    ASSERT_TRUE(dropOval(app, gesture, 20, 10));
    EXPECT_EQ(gesture.mode, MouseMode::Moving);
    ASSERT_EQ(chain().size(), 1u);
    EXPECT_EQ(chain()[0].points.size(), 24u);
    EXPECT_EQ(chain()[0].points[0], cv::Point(10, 0));
    move(25, 12);
    EXPECT_EQ(click(25, 12).then, Then::Refresh);
    EXPECT_EQ(chain()[0].points[0], cv::Point(35, 12));
    EXPECT_EQ(chain()[0].points[6], cv::Point(25, 7));  // 90 degrees: half the height up

    EXPECT_FALSE(dropOval(app, gesture, 0, 10));
    EXPECT_EQ(chain().size(), 2u);  // the empty contour stays
    EXPECT_TRUE(chain()[1].points.empty());
}

TEST_F(Gesture, LabelIsPlacedBelowTheClickAndTakesItsTextOnEnter)
{
    arm(MouseMode::LabelPlace);
    EXPECT_EQ(click(4, 10).then, Then::EditLabel);
    EXPECT_EQ(gesture.mode, MouseMode::LabelText);
    ASSERT_EQ(entry().labels.size(), 1u);
    EXPECT_EQ(entry().labels[0].x, 4);
    EXPECT_EQ(entry().labels[0].y, 11);
    EXPECT_EQ(entry().labels[0].text, "");

    // 71 characters, counted as characters (a two-byte letter is one) and never cut inside one;
    // a longer text is cut, and the cut is said.
    test::RecordingInterface ui;
    app.ui = &ui;
    std::string wide;
    for (int i = 0; i < 71; ++i)
        wide += "\xc3\xa9";
    EXPECT_FALSE(postLabelText(app, gesture, ""));
    EXPECT_TRUE(postLabelText(app, gesture, wide));
    EXPECT_EQ(entry().labels[0].text, wide);
    EXPECT_TRUE(ui.warnings.empty());
    EXPECT_TRUE(postLabelText(app, gesture, std::string(80, 'a')));
    EXPECT_EQ(entry().labels[0].text, std::string(71, 'a'));
    EXPECT_EQ(ui.warnings, std::vector<std::string>{std::string("Tarkel|") + kLabelsCut});
    app.ui = nullptr;

    arm(MouseMode::LabelPlace);
    click(0, 29);  // the bottom row
    EXPECT_EQ(entry().labels[1].y, 30);
    gesture.mode = MouseMode::None;
    EXPECT_FALSE(postLabelText(app, gesture, "late"));
    EXPECT_EQ(entry().labels[1].text, "");
}

TEST_F(Gesture, SeedAndDirectionOpenTheTracker)
{
    arm(MouseMode::SeedPick);
    const GestureOutcome seed = click(7, 8);
    EXPECT_EQ(seed.then, Then::OpenTracker);
    EXPECT_EQ(seed.tracker.seed, cv::Point(7, 8));
    EXPECT_EQ(seed.tracker.op, &kFlood);

    const struct {
        cv::Point from, to;
        int angle;
    } lines[] = {
        {{2, 2}, {12, 2}, 0},  {{12, 2}, {2, 2}, 180},  {{2, 2}, {2, 12}, 90},
        {{2, 2}, {12, 7}, 26}, {{12, 7}, {2, 2}, -153}, {{5, 5}, {5, 5}, 0},
    };
    for (const auto& l : lines) {
        chain() = {test::rectangleContour({20, 20, 5, 5})};
        arm(MouseMode::DirectionArmed);
        EXPECT_EQ(click(l.from.x, l.from.y).then, Then::Repaint);
        EXPECT_EQ(chain().size(), 2u);
        EXPECT_EQ(gesture.mode, MouseMode::DirectionDrag);
        const GestureOutcome line = click(l.to.x, l.to.y);
        EXPECT_EQ(line.then, Then::OpenTracker);
        EXPECT_EQ(line.tracker.shadingAngle, l.angle) << l.from << l.to;
        EXPECT_EQ(line.tracker.op, &kLinearShading);
        EXPECT_EQ(chain().size(), 1u);  // the line's contour is gone
    }

    arm(MouseMode::DirectionArmed);
    click(3, 3);
    EXPECT_TRUE(gestureCancel(app, gesture));  // a right click leaves the first point as a contour
    EXPECT_EQ(chain().back().points, (Points{{3, 3}}));
}

TEST_F(Gesture, PenAddsAPointPerMove)
{
    arm(MouseMode::PenArmed);
    EXPECT_EQ(click(1, 1).then, Then::Nothing);
    EXPECT_EQ(gesture.mode, MouseMode::PenDrawing);
    EXPECT_TRUE(move(2, 2));
    EXPECT_TRUE(move(3, 5));
    const GestureOverlay stroke = gestureOverlay(app, gesture);
    ASSERT_EQ(stroke.polylines.size(), 1u);
    EXPECT_EQ(stroke.polylines[0].size(), 3u);
    EXPECT_TRUE(stroke.solidBlack);
    EXPECT_EQ(click(3, 5).then, Then::Refresh);
    EXPECT_EQ(gesture.mode, MouseMode::None);
    EXPECT_EQ(chain()[0].points, (Points{{1, 1}, {2, 2}, {3, 5}}));
}

TEST(ModePrompt, EachModeGivesItsText)
{
    const struct {
        MouseMode mode;
        const char* text;
    } cases[] = {
        {MouseMode::SeedPick, "3,4. Select seed point. Right btn to cancel"},
        {MouseMode::DeletePick, "3,4. Select a contour. Right btn to cancel"},
        {MouseMode::LabelText, "3,4. Select position. Input text,hit Enter when done"},
        {MouseMode::Moving, "3,4. Select a curve"},
        {MouseMode::RectDrag, "3,4. Select dimension"},
        {MouseMode::Rot90Pick, "3,4. Select a curve"},
        {MouseMode::CropArmed, "3,4. Select dimension"},
        {MouseMode::LineDrag, "3,4. Select vertices. Right btn to cancel"},
        {MouseMode::DirectionDrag, "3,4. Select vertices. Right btn to cancel"},
        {MouseMode::SelectPick, ""},
        {MouseMode::PenDrawing, ""},
        {MouseMode::None, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modePrompt(c.mode, {3, 4}), c.text) << c.text;
}

}  // namespace
}  // namespace tarkel
