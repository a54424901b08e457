// The shading corrections and the tracing word, run as command lines against an open image.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <functional>

#include "document/app_state.h"
#include "shell/startup.h"
#include "imaging/affine_warp.h"
#include "imaging/shading.h"
#include "script/console.h"

namespace tarkel {
namespace {

// Bundles a string console, interpreter state and application state so that command lines run
// against one open image entry. The constructor order matters: the console is attached before the
// words are installed, and the line "0" leaves the one cell that every test later expects depth()
// to report as 1.
struct Document {
    StringConsole console;
    InterpState st;
    AppState app;

    explicit Document(cv::Mat raster)
    {
        st.console = &console;
        installApplicationWords(st);
        evaluateLine(st, "0");
        attachInterpreter(app, st);
        app.console = &console;
        // appendEntry returns a reference to the new entry, and its address becomes app.current,
        // which entry() dereferences without a check.
        setCurrentEntry(app, &appendEntry(app, std::move(raster), "test"));
    }
    ImageEntry& entry() { return *app.current; }
    // The console output of the line; afterwards the imageCell is back, as between commands.
    std::string line(const std::string& text)
    {
        // Clearing first makes the returned text hold only this line's output, so a silent success
        // compares equal to "".
        console.clear();
        evaluateLine(st, text);
        // Restoring after every line, failed or not, lets each test expect a depth of 1 whatever
        // the word consumed.
        restoreImageCell(app);
        return console.text();
    }
    // The number of cells between the bottom of the stack and its pointer.
    int depth() const { return static_cast<int>(st.stackPointer - st.stackBottom); }
};

// A raster whose pixels all differ from their neighbours, so a pixel taken from the wrong place shows.
cv::Mat pattern(int width, int height, int channels)
{
    // Each byte is (7x + 13y + 50c) mod 180. For example x 2, y 3, c 1 gives 14 + 39 + 50 = 103.
    // Horizontal neighbours differ by 7 and vertical ones by 13.
    cv::Mat m(height, width, CV_8UC(channels));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                m.ptr<uint8_t>(y)[x * channels + c] = static_cast<uint8_t>((x * 7 + y * 13 + c * 50) % 180);
    return m;
}

// Expects raster = before + gain(x, y) in every channel, saturated.
void expectGain(const cv::Mat& before, const cv::Mat& after, const std::function<int(int, int)>& gain)
{
    ASSERT_EQ(after.size(), before.size());
    ASSERT_EQ(after.type(), before.type());
    const int cn = before.channels();
    for (int y = 0; y < before.rows; ++y)
        for (int x = 0; x < before.cols; ++x)
            for (int c = 0; c < cn; ++c) {
                // The gain is added in int and then clamped, so a byte of 170 with a gain of 100
                // is expected to read 255, and a negative sum reads 0.
                int want = std::clamp(before.ptr<uint8_t>(y)[x * cn + c] + gain(x, y), 0, 255);
                // ASSERT stops at the first wrong byte and reports its coordinates and channel.
                ASSERT_EQ(after.ptr<uint8_t>(y)[x * cn + c], want) << "x " << x << " y " << y << " c " << c;
            }
}

TEST(LinearShading, AddsTheRampOfTheWorkPlaneAtRightAngles)
{
    // At multiples of 90 degrees every pixel lands on one pixel of the work plane and back, so
    // the gain is the ramp value of the plane column it visits.
    const int W = 30, H = 20, D = W + H;
    // With W 30 and H 20, D is 50. At 0 degrees column 25 gains 25 * 10 / 50 = 5. At 90 degrees
    // row 0 gains (0 + 30) * 100 / 50 = 60, and at -90 degrees it gains 20 * 100 / 50 = 40. The
    // cases also expect -180 and 540 to act as 180, and 270 to act as -90.
    struct Case {
        const char* line;
        std::function<int(int, int)> gain;
    } cases[] = {
        {"0 10 _linear", [](int x, int) { return x * 10 / D; }},
        {"180 10 _linear", [](int x, int) { return (D - 1 - x) * 10 / D; }},
        {"-180 10 _linear", [](int x, int) { return (D - 1 - x) * 10 / D; }},
        {"540 10 _linear", [](int x, int) { return (D - 1 - x) * 10 / D; }},
        {"90 100 _linear", [](int, int y) { return (y + W) * 100 / D; }},
        {"-90 100 _linear", [](int, int y) { return (H - y) * 100 / D; }},
        {"270 100 _linear", [](int, int y) { return (H - y) * 100 / D; }},
        {"0 255 _linear", [](int x, int) { return x * 255 / D; }},
        // Gains are bytes: -50 is added as 206.
        {"0 -50 _linear", [](int x, int) { return static_cast<uint8_t>(x * -50 / D); }},
    };
    // Every case is run on both a grey raster and a three-channel raster.
    for (int channels : {1, 3})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.line) + " channels " + std::to_string(channels));
            // A fresh document per case keeps corrections from earlier cases from piling up on the
            // raster.
            Document d(pattern(W, H, channels));
            cv::Mat before = d.entry().raster.clone();
            // Success prints nothing, and a depth of 1 shows that both arguments were taken and
            // the imageCell was put back.
            EXPECT_EQ(d.line(c.line), "");
            EXPECT_EQ(d.depth(), 1);
            expectGain(before, d.entry().raster, c.gain);
        }
}

TEST(LinearShading, MatchesTheFixedPointExamples)
{
    // 100 x 100: column 0 gains 0 and column 99 gains 4; reversed 9 and 5.
    struct Case {
        int angle, first, last;
    } cases[] = {{0, 0, 4}, {180, 9, 5}};
    // The plane side is 100 + 100 = 200. Column 99 gains 99 * 10 / 200 = 4, because the division
    // truncates 4.95. Reversed, column 0 gains 199 * 10 / 200 = 9 and column 99 gains 100 * 10 /
    // 200 = 5.
    for (const Case& c : cases) {
        // A uniform raster of 100 makes each pixel's gain readable directly as its value minus
        // 100.
        cv::Mat raster(100, 100, CV_8UC1, cv::Scalar(100));
        linearShading(raster, c.angle, 10);
        EXPECT_EQ(raster.at<uint8_t>(50, 0), 100 + c.first) << c.angle;
        EXPECT_EQ(raster.at<uint8_t>(50, 99), 100 + c.last) << c.angle;
    }
}

// The correction computed on the whole work plane, as described: every plane pixel cleared,
// warped into, ramped and warped back.
cv::Mat linearOnWholePlane(cv::Mat raster, int angle, int v)
{
    // The work plane is a square whose side is the width plus the height.
    const int D = raster.cols + raster.rows;
    // Angles beyond 90 degrees are folded by 180 degrees and the ramp is reversed instead. For
    // example 120 becomes -60, -135 becomes 45 and 175 becomes -5.
    bool reversed = std::abs(angle) > 90;
    if (reversed)
        angle += angle < 0 ? 180 : -180;
    // A positive angle turns about the top-right corner and any other angle turns about the
    // bottom-left corner.
    cv::Point2f centre = angle > 0 ? cv::Point2f(raster.cols, 0) : cv::Point2f(0, raster.rows);
    // The two matrices turn about the same centre by opposite angles, so the second undoes the
    // first.
    cv::Matx23f there = cv::getRotationMatrix2D(centre, angle, 1), back = cv::getRotationMatrix2D(centre, -angle, 1);
    // The plane starts cleared to zero.
    cv::Mat plane(D, D, raster.type(), cv::Scalar::all(0));
    warpAffineKeepOutside(raster, {0, 0}, raster.size(), plane, {0, 0}, there);
    for (int x = 0; x < D; ++x) {
        // The ramp index runs right to left when the angle was folded.
        int k = reversed ? D - 1 - x : x;
        cv::Mat column = plane.col(x);
        // The gain is cast to a byte as in the words, and adding a Scalar to an 8-bit Mat
        // saturates at 255.
        column += cv::Scalar::all(static_cast<uint8_t>(k * v / D));
    }
    warpAffineKeepOutside(plane, {0, 0}, plane.size(), raster, {0, 0}, back);
    return raster;
}

TEST(LinearShading, ObliqueAnglesEqualTheWholePlaneComputation)
{
    // Angles in every quadrant are tried, on one wide raster and one tall raster.
    for (int angle : {1, 30, 45, 89, -13, -60, 120, -135, 175})
        for (cv::Size size : {cv::Size(31, 17), cv::Size(12, 40)}) {
            cv::Mat raster = pattern(size.width, size.height, 3);
            // The clone lets the reference and the word start from the same pixels. The NORM_INF
            // check then demands an exact match of every byte.
            cv::Mat want = linearOnWholePlane(raster.clone(), angle, 200);
            linearShading(raster, angle, 200);
            ASSERT_EQ(cv::norm(raster, want, cv::NORM_INF), 0) << angle << " " << size;
        }
}

TEST(RadialShading, GainGrowsWithTheDistanceFromTheCentre)
{
    // 100 on 4 x 4: distances 0, 1, sqrt 2, 2, sqrt 5 and sqrt 8 (the top-left corner) give
    // 0, 35, 50, 70, 79 and 100.
    const int gains[4][4] = {{100, 79, 70, 79}, {79, 50, 35, 50}, {70, 35, 0, 35}, {79, 50, 35, 50}};
    // The centre of the 4 x 4 raster is pixel (2, 2), and the gain is 100 times the distance over
    // the largest distance, sqrt 8, truncated. For example distance 1 gives 35.36, which becomes
    // 35, and sqrt 5 gives 79.06, which becomes 79.
    struct Case {
        int base, channels;
        const char* line;
        int sign;
    } cases[] = {
        {10, 1, "100 _radial", 1}, {10, 3, "100 _radial", 1}, {200, 1, "100 _radial", 1}, {60, 3, "-100 _radial", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Document d(cv::Mat(4, 4, CV_8UC(c.channels), cv::Scalar::all(c.base)));
        cv::Mat before = d.entry().raster.clone();
        EXPECT_EQ(d.line(c.line), "");
        EXPECT_EQ(d.depth(), 1);
        // The table is indexed by row and then by column.
        expectGain(before, d.entry().raster, [&](int x, int y) { return c.sign * gains[y][x]; });
    }
}

TEST(RadialShading, TheFarthestPixelGainsExactlyTheStrength)
{
    // Many sizes are swept, down to one pixel wide or high. Each must give the top-left corner
    // exactly v, and no pixel may exceed v.
    for (int width = 1; width < 60; width += 3)
        for (int height = 1; height < 60; height += 4)
            for (int v : {1, 3, 7, 99, 100, 255}) {
                cv::Mat raster(height, width, CV_8UC1, cv::Scalar(0));
                radialShading(raster, v);
                ASSERT_EQ(raster.at<uint8_t>(0, 0), v) << width << "x" << height << " v " << v;
                double largest;
                // The largest value of the whole raster must also equal v.
                cv::minMaxLoc(raster, nullptr, &largest);
                ASSERT_EQ(largest, v);
            }
}

TEST(GeometryWords, FailuresStopTheLineAndLeaveTheEntryAlone)
{
    cv::Mat mask(8, 8, CV_8UC1, cv::Scalar(255));
    // Each word reads the cell naming the image from below its arguments. So "5 _linear" is one
    // cell short. In "0 5 5 _radial" the cell taken as the image is the second 5, which names no
    // image.
    struct Case {
        const char* line;
        const char* message;
        std::function<void(ImageEntry&)> prepare;
    } cases[] = {
        {"5 _linear", "Stack underflow", nullptr},
        {"CLEAR 0 5 _linear", "Stack underflow", nullptr},
        {"_radial", "Stack underflow", nullptr},
        {"1 _trace", "Stack underflow", nullptr},
        {"50 1 _trace", "No mask", nullptr},
        {"0 5 _linear", "No image", [](ImageEntry& e) { e.raster.release(); }},
        {"5 _radial", "No image", [](ImageEntry& e) { e.raster.release(); }},
        {"0 5 5 _radial", "No image", nullptr},  // the imageCell names no image
        {"50 1 _trace", "Image operation failed", [](ImageEntry& e) { e.mask = cv::Mat(8, 8, CV_32FC1, 0.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Document d(pattern(8, 8, 1));
        // A marker chain with colour 7 shows whether a failed word replaced the outlines.
        d.entry().contours = {Contour{{{1, 1}, {5, 1}, {5, 5}}, 7}};
        if (c.prepare)
            c.prepare(d.entry());
        cv::Mat raster = d.entry().raster.clone(), mask = d.entry().mask.clone();
        // The word is the last token of the line, upper-cased as the walkback prints it. For
        // example "50 1 _trace" gives "_TRACE".
        std::string word = std::string(c.line).substr(std::string(c.line).rfind(' ') + 1);
        for (char& ch : word)
            ch = static_cast<char>(std::toupper(ch));
        // The library's own words follow "Image operation failed".
        std::string printed = d.line(c.line), expected = "\n" + std::string(c.message);
        // Only the start of the output is compared, because OpenCV's own message follows for
        // operation failures.
        EXPECT_EQ(printed.substr(0, expected.size()), expected);
        // The output must end with the walkback naming just the failing word.
        EXPECT_EQ(printed.substr(printed.find(".\nWalkback:")), ".\nWalkback:\n   " + word + "\n");
        EXPECT_EQ(d.depth(), 1);
        ASSERT_EQ(d.entry().raster.size(), raster.size());
        // Cases that released the raster have nothing to compare pixel by pixel, so only the size
        // is checked for them.
        if (!raster.empty()) {
            EXPECT_EQ(cv::norm(d.entry().raster, raster, cv::NORM_INF), 0);
        }
        // The mask is compared by size alone.
        EXPECT_EQ(d.entry().mask.size(), mask.size());
        ASSERT_EQ(d.entry().contours.size(), 1u);
        EXPECT_EQ(d.entry().contours[0].colour, 7);
    }
}

// A background mask (255) with zero squares as objects.
cv::Mat maskWithSquares(cv::Size size, const std::vector<cv::Rect>& squares)
{
    // Objects are zero pixels on a 255 background, matching how the tracing and outline words read
    // the mask.
    cv::Mat mask(size, CV_8UC1, cv::Scalar(255));
    for (const cv::Rect& r : squares)
        mask(r).setTo(0);
    return mask;
}

TEST(Trace, OutlinesTheObjectsOfTheMaskAndReleasesIt)
{
    const std::vector<cv::Rect> squares = {{10, 10, 10, 10}, {40, 25, 12, 8}};
    struct Case {
        const char* line;
        size_t contours;
    } cases[] = {
        {"50 0 _trace", 2},  // the outer outline of each edge ring
        {"50 1 _trace", 4},  // and the inner one
        {"50 7 _trace", 4},  // any non-zero flag means all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A colour raster shows that tracing reads only the mask and leaves the pixels unchanged.
        Document d(pattern(64, 48, 3));
        d.entry().mask = maskWithSquares({64, 48}, squares);
        d.entry().contours = {Contour{{{1, 1}, {5, 1}, {5, 5}}, 7}};
        cv::Mat raster = d.entry().raster.clone();
        EXPECT_EQ(d.line(c.line), "");
        EXPECT_EQ(d.depth(), 1);
        // A successful trace releases the mask.
        EXPECT_TRUE(d.entry().mask.empty());
        EXPECT_EQ(cv::norm(d.entry().raster, raster, cv::NORM_INF), 0);
        ASSERT_EQ(d.entry().contours.size(), c.contours);
        // Every outline hugs one of the squares, within the width of the dilated edge.
        for (const Contour& contour : d.entry().contours) {
            // New outlines carry colour 0, unlike the marker's 7.
            EXPECT_EQ(contour.colour, 0);
            cv::Rect box = cv::boundingRect(contour.points);
            bool near = false;
            // A box matches a square when all four of its sides lie within 3 pixels of that
            // square's sides.
            for (const cv::Rect& s : squares)
                near = near || (std::abs(box.x - s.x) <= 3 && std::abs(box.y - s.y) <= 3 &&
                                std::abs(box.br().x - s.br().x) <= 3 && std::abs(box.br().y - s.br().y) <= 3);
            EXPECT_TRUE(near) << box;
        }
    }
}

TEST(Trace, ReplacesTheChainEvenWithNothingFound)
{
    Document d(pattern(20, 20, 1));
    // A mask of pure background has no objects, yet the old two-outline chain must still be
    // emptied.
    d.entry().mask = maskWithSquares({20, 20}, {});
    d.entry().contours = {Contour{{{1, 1}, {5, 1}, {5, 5}}, 7}, Contour{{{2, 2}}, 9}};
    EXPECT_EQ(d.line("50 1 _trace"), "");
    EXPECT_TRUE(d.entry().contours.empty());
    EXPECT_TRUE(d.entry().mask.empty());
}

TEST(Trace, TheFrameClosesObjectsThatTouchTheBorder)
{
    // One object filling the image: only the frame drawn on the border makes an edge.
    Document d(pattern(30, 20, 1));
    // The whole mask is one object that touches every border.
    d.entry().mask = cv::Mat(20, 30, CV_8UC1, cv::Scalar(0));
    EXPECT_EQ(d.line("50 0 _trace"), "");
    ASSERT_EQ(d.entry().contours.size(), 1u);
    cv::Rect box = cv::boundingRect(d.entry().contours[0].points);
    EXPECT_LE(box.x, 4);
    // The single outline must span nearly the full width of 30.
    EXPECT_GE(box.br().x, 26);
}

}  // namespace
}  // namespace tarkel

namespace tarkel {
namespace {

// Each outline filled on its own: the pixels it covers.
std::vector<cv::Mat> coveredBy(const std::vector<Contour>& chain, cv::Size size)
{
    std::vector<cv::Mat> covered;
    for (const Contour& c : chain) {
        // Each outline is filled on its own blank image, so a ring's hole counts as covered by the
        // ring.
        cv::Mat m = cv::Mat::zeros(size, CV_8UC1);
        cv::drawContours(m, std::vector<std::vector<cv::Point>>{c.points}, 0, cv::Scalar(255), cv::FILLED, cv::LINE_8);
        covered.push_back(m);
    }
    return covered;
}

TEST(Outline, EachPartOnItsOwnPixels)
{
    // Objects are the zero pixels of the mask; each case is drawn into a 24 x 16 ground.
    struct Case {
        const char* name;
        std::vector<cv::Rect> objects;  // zero rectangles
        std::vector<cv::Rect> ground;   // then put back to 255 (holes)
        std::vector<cv::Rect> inside;   // then zero again (parts within holes)
        // The smallest part, in object pixels, that still gets an outline. In the "holes" case the
        // 5 x 5 ring has 25 - 9 = 16 object pixels, which is fewer than 17, so no outline is made.
        int minimum;
        // The expected number of outlines. With a minimum of 2 the single pixel is dropped and
        // only the 3 x 3 square stays.
        size_t outlines;
    } cases[] = {
        {"one pixel", {{5, 5, 1, 1}}, {}, {}, 1, 1},
        {"two by two", {{5, 5, 2, 2}}, {}, {}, 1, 1},
        {"one pixel skipped", {{5, 5, 1, 1}, {10, 5, 3, 3}}, {}, {}, 2, 1},
        {"diagonal neighbours are one part", {{5, 5, 1, 1}, {6, 6, 1, 1}, {7, 7, 1, 1}}, {}, {}, 1, 1},
        {"cut by every edge", {{0, 0, 3, 2}, {21, 0, 3, 4}, {0, 13, 24, 3}}, {}, {}, 1, 3},
        {"the whole image", {{0, 0, 24, 16}}, {}, {}, 1, 1},
        {"a ring and a part in its hole", {{4, 2, 12, 12}}, {{6, 4, 8, 8}}, {{9, 7, 2, 2}}, 1, 2},
        {"holes do not count towards the minimum", {{4, 2, 5, 5}}, {{5, 3, 3, 3}}, {}, 17, 0},
        {"nothing", {}, {}, {}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat mask(16, 24, CV_8UC1, cv::Scalar(255));
        // Objects are drawn first, then holes are cut into them, then parts are put back inside
        // the holes; another order would draw a different mask.
        for (const cv::Rect& r : c.objects)
            mask(r).setTo(0);
        for (const cv::Rect& r : c.ground)
            mask(r).setTo(255);
        for (const cv::Rect& r : c.inside)
            mask(r).setTo(0);
        Document d(pattern(24, 16, 1));
        d.entry().mask = mask.clone();
        d.entry().contours = {Contour{{{1, 1}, {5, 1}, {5, 5}}, 7}};
        // A selection of 1 is set so the test can check that the word resets it to 0.
        d.entry().selectedContour = 1;
        cv::Mat raster = d.entry().raster.clone();
        EXPECT_EQ(d.line(std::to_string(c.minimum) + " _outline"), "");
        EXPECT_EQ(d.depth(), 1);
        EXPECT_EQ(cv::norm(d.entry().raster, raster, cv::NORM_INF), 0);
        EXPECT_TRUE(d.entry().mask.empty());  // released, as _trace releases it
        EXPECT_EQ(d.entry().selectedContour, 0);
        ASSERT_EQ(d.entry().contours.size(), c.outlines);
        // Every outline starts on a part of its own and covers all of it; together they cover
        // every object pixel of the parts kept and no ground outside holes.
        cv::Mat objects = mask == 0, parts, covers = cv::Mat::zeros(mask.size(), CV_8UC1);
        // The parts are labelled with 8-connectivity, which matches the case in which diagonal
        // neighbours form one part.
        cv::connectedComponents(objects, parts, 8, CV_32S);
        std::vector<int> seen;
        const std::vector<cv::Mat> covered = coveredBy(d.entry().contours, mask.size());
        for (size_t k = 0; k < covered.size(); ++k) {
            // The first point of each outline must lie on an object part, and no two outlines may
            // start on the same part.
            const int part = parts.at<int>(d.entry().contours[k].points.front());
            ASSERT_GT(part, 0);
            EXPECT_EQ(std::count(seen.begin(), seen.end(), part), 0);
            seen.push_back(part);
            // Every pixel of that part must lie inside its filled outline.
            EXPECT_EQ(cv::countNonZero((parts == part) & ~covered[k]), 0);
            covers |= covered[k] & objects;
        }
        // Full coverage of the objects is checked only when no part can have been dropped by the
        // minimum.
        if (c.minimum == 1)
            EXPECT_EQ(cv::countNonZero(covers != objects), 0);
    }
}

TEST(Outline, TheRingCoversItsHole)
{
    cv::Mat mask(16, 24, CV_8UC1, cv::Scalar(255));
    mask(cv::Rect(4, 2, 12, 12)).setTo(0);
    mask(cv::Rect(6, 4, 8, 8)).setTo(255);
    Document d(pattern(24, 16, 1));
    d.entry().mask = mask;
    EXPECT_EQ(d.line("1 _outline"), "");
    ASSERT_EQ(d.entry().contours.size(), 1u);
    // The ring is 12 x 12, so its filled outline covers 144 pixels, hole included.
    EXPECT_EQ(cv::countNonZero(coveredBy(d.entry().contours, mask.size())[0]), 144);
}

TEST(Outline, NeedsAMaskAndItsArgument)
{
    // "_outline" is given a mask but lacks its argument. "1 _outline" has its argument but no
    // mask.
    for (const char* line : {"_outline", "1 _outline"}) {
        SCOPED_TRACE(line);
        Document d(pattern(8, 8, 1));
        if (std::string(line) == "_outline")
            d.entry().mask = cv::Mat(8, 8, CV_8UC1, cv::Scalar(0));
        d.entry().contours = {Contour{{{1, 1}, {5, 1}, {5, 5}}, 7}};
        std::string printed = d.line(line);
        // rfind(..., 0) returning 0 checks that the output starts with the message.
        EXPECT_EQ(printed.rfind(line[0] == '_' ? "\nStack underflow" : "\nNo mask", 0), 0u) << printed;
        ASSERT_EQ(d.entry().contours.size(), 1u);
        EXPECT_EQ(d.depth(), 1);
    }
}

}  // namespace
}  // namespace tarkel
