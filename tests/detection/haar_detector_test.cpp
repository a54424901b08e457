// The detector's rules window by window against OpenCV's classifier where both follow the same
// rules, and where they differ (tree cascades, grouping) against the rules themselves.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <set>

#include "detection/cascade_xml.h"
#include "detection/haar_detector.h"
#include "haar_examples.h"

namespace tarkel::test {
namespace {

const std::string kCascades = "/usr/share/opencv4/haarcascades/";

HaarRect rect(int x, int y, int w, int h, float weight) { return {{x, y, w, h}, weight}; }

// A stump on a two-rectangle feature.
WeakTree stump(HaarRect a, HaarRect b, bool tilted, float threshold, float left, float right)
{
    WeakTree t;
    TreeNode n;
    n.feature.rects[0] = a;
    n.feature.rects[1] = b;
    n.feature.rectCount = 2;
    n.feature.tilted = tilted;
    n.threshold = threshold;
    n.left = 0;
    n.right = -1;
    t.nodes.push_back(n);
    t.leaves = {left, right};
    return t;
}

// Standard deviation of a window's inner rectangle, which OpenCV's detector requires above 10.
double innerDeviation(const cv::Mat& window)
{
    cv::Scalar mean, dev;
    cv::meanStdDev(window(cv::Rect(1, 1, window.cols - 2, window.rows - 2)), mean, dev);
    return dev[0];
}

// Compares every window position of a textured image at the cascade's own size; returns the
// number of windows accepted by both.
int compareWindowByWindow(const HaarCascade& cascade, const std::string& xmlPath, unsigned seed)
{
    cv::CascadeClassifier opencv;
    EXPECT_TRUE(opencv.load(xmlPath));
    const cv::Mat image = texture({cascade.window.width + 60, cascade.window.height + 40}, seed);
    const HaarIntegrals integrals = haarIntegrals(image, usesTiltedFeatures(cascade));
    const ScaledCascade scaled = scaleCascade(cascade, integrals, 1.0);
    int compared = 0, accepted = 0, disagreements = 0;
    for (int y = 0; y + cascade.window.height <= image.rows; y += 2)
        for (int x = 0; x + cascade.window.width <= image.cols; x += 2) {
            cv::Mat window = image(cv::Rect({x, y}, cascade.window)).clone();
            if (innerDeviation(window) <= 12)
                continue;
            std::vector<cv::Rect> found;
            opencv.detectMultiScale(window, found, 1.1, 0, 0, cascade.window, cascade.window);
            const bool ours = evaluateWindow(scaled, integrals, {x, y}) > 0;
            ++compared;
            accepted += ours && !found.empty();
            disagreements += ours != !found.empty();
        }
    EXPECT_GT(compared, 300);
    EXPECT_EQ(disagreements, 0);
    return accepted;
}

TEST(HaarDetector, AgreesWithOpenCvWindowByWindowOnUprightCascades)
{
    // The documented example with its tilted stump replaced by an upright one accepts many
    // windows; the installed cascades test deep stage chains and the current file layout.
    ScratchFolder dir;
    HaarCascade example = exampleCascade();
    example.stages[0].trees[1] = stump(rect(3, 5, 12, 6, -1), rect(3, 8, 12, 3, 2), false, 0.01f, 0.5f, -0.4f);
    ASSERT_TRUE(writeCascadeFile(dir / "upright.xml", example));
    EXPECT_GT(compareWindowByWindow(example, dir / "upright.xml", 1), 20);

    for (const char* file : {"haarcascade_frontalface_alt.xml", "haarcascade_licence_plate_rus_16stages.xml"}) {
        HaarCascade cascade;
        ASSERT_EQ(readCascadeFile(kCascades + file, cascade), "");
        compareWindowByWindow(cascade, kCascades + file, 2);
    }
}

TEST(HaarDetector, TiltedFeaturesReadTheRotatedRectangles)
{
    // Tilted rectangles, as training writes them, against OpenCV's classifier.
    ScratchFolder dir;
    CascadeStage stage;
    stage.trees = {stump(rect(10, 2, 8, 3, -1), rect(10, 2, 4, 3, 2), true, 0.02f, -1, 1),
                   stump(rect(7, 1, 3, 6, -1), rect(8, 2, 1, 6, 3), true, -0.03f, 1, -1),
                   stump(rect(12, 4, 4, 4, -1), rect(12, 4, 2, 4, 2), true, 0.01f, -1, 1)};
    stage.threshold = 0.5f;
    HaarCascade tilted{{20, 20}, {stage}};
    ASSERT_EQ(cascadeFault(tilted), "");
    ASSERT_TRUE(writeCascadeFile(dir / "tilted.xml", tilted));
    EXPECT_GT(compareWindowByWindow(tilted, dir / "tilted.xml", 3), 20);
}

TEST(HaarDetector, TreeCascadesFollowTheirBranches)
{
    const WeakTree pass = stump(rect(0, 0, 4, 4, -1), rect(2, 0, 2, 4, 2), false, 0, 1, 1);
    const WeakTree fail = stump(rect(0, 0, 4, 4, -1), rect(2, 0, 2, 4, 2), false, 0, -1, -1);
    struct Case {
        const char* what;
        std::vector<CascadeStage> stages;
        bool accepted;
    } cases[] = {
        // Stage 1 rejects, its sibling stage 2 accepts: the branch through stage 2 holds.
        {"sibling", {{{pass}, 0, -1, -1}, {{fail}, 0, 0, 2}, {{pass}, 0, 0, -1}}, true},
        // The same stages as a chain: stage 1 rejects.
        {"chain", {{{pass}, 0, -1, -1}, {{fail}, 0, 0, -1}, {{pass}, 0, 1, -1}}, false},
        // A failed child without a sibling climbs to its parent's next sibling.
        {"climb", {{{pass}, 0, -1, -1}, {{pass}, 0, 0, 3}, {{fail}, 0, 1, -1}, {{pass}, 0, 0, -1}}, true},
        // Both children of the root fail and the root has no sibling: rejected.
        {"no way", {{{pass}, 0, -1, -1}, {{fail}, 0, 0, 2}, {{fail}, 0, 0, -1}}, false},
    };
    const cv::Mat image = texture({40, 40}, 4);
    const HaarIntegrals integrals = haarIntegrals(image, false);
    for (const Case& c : cases) {
        HaarCascade cascade{{8, 8}, c.stages};
        ASSERT_EQ(cascadeFault(cascade), "") << c.what;
        EXPECT_EQ(evaluateWindow(scaleCascade(cascade, integrals, 1.0), integrals, {5, 5}) > 0, c.accepted) << c.what;
    }
}

TEST(HaarDetector, GroupsKeptAtLeastMinNeighboursAndWeakOnesInsideDropped)
{
    const std::vector<cv::Rect> three{{100, 100, 40, 40}, {104, 100, 40, 40}, {100, 106, 44, 44}};
    struct Case {
        const char* what;
        std::vector<cv::Rect> windows;
        int minNeighbors;
        std::vector<cv::Rect> objects;
    } cases[] = {
        {"three at three", three, 3, {{101, 102, 41, 41}}},
        {"three at four", three, 4, {}},
        {"too far apart", {{0, 0, 40, 40}, {9, 0, 40, 40}}, 1, {{0, 0, 40, 40}, {9, 0, 40, 40}}},
        {"order of first window",
         {{300, 0, 20, 20}, {0, 0, 20, 20}, {301, 1, 20, 20}, {1, 0, 20, 20}},
         2,
         {{301, 1, 20, 20}, {1, 0, 20, 20}}},
        // A pair inside a group of four is dropped; on its own it stays.
        {"weak inside strong",
         {{0, 0, 100, 100}, {2, 0, 100, 100}, {0, 2, 100, 100}, {2, 2, 100, 100}, {30, 30, 30, 30}, {31, 30, 30, 30}},
         2,
         {{1, 1, 100, 100}}},
        {"weak alone", {{30, 30, 30, 30}, {31, 30, 30, 30}}, 2, {{31, 30, 30, 30}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(groupWindows(c.windows, c.minNeighbors), c.objects) << c.what;
}

TEST(HaarDetector, ScansEveryScaleAndStopsWhenAsked)
{
    // A cascade that accepts every window: the raw windows show the scan's sizes and steps.
    const WeakTree pass = stump(rect(0, 0, 4, 4, -1), rect(2, 0, 2, 4, 2), false, 0, 1, 1);
    const HaarCascade all{{10, 10}, {{{pass}, 0, -1, -1}}};
    const cv::Mat image = texture({50, 40}, 5);
    DetectSettings settings;
    settings.scale = 1.5;
    settings.minNeighbors = 0;
    std::vector<cv::Rect> windows = scanWindows(image, all, settings);
    // Windows of 10, 15 and 22.5 (rounded to even) fit while they stay 10 pixels inside the image.
    std::set<int> sizes;
    for (const cv::Rect& r : windows) {
        sizes.insert(r.width);
        EXPECT_LE(r.x + r.width, image.cols);
        EXPECT_LE(r.y + r.height, image.rows);
    }
    EXPECT_EQ(sizes, (std::set<int>{10, 15, 22}));
    // Step 2 at the first scale: columns 0, 2 .. 38, rows 0 .. 28.
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(), [](const cv::Rect& r) { return r.width == 10; }), 20 * 15);
    settings.minSize = {15, 15};
    EXPECT_EQ(scanWindows(image, all, settings).front().width, 15);
    settings.minSize = {};
    int asked = 0;
    EXPECT_EQ(scanWindows(image, all, settings, [&] { return ++asked > 1; }).size(), 300u);
    settings.scale = 1.0;
    EXPECT_TRUE(scanWindows(image, all, settings).empty());
}

}  // namespace
}  // namespace tarkel::test
