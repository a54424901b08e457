// The bitmap tab's command lines and its tracker: previews on a fresh copy of the raster, one
// recorded line on commit, nothing on cancel.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <string>

#include "imaging/bitmap_tracker.h"
#include "document/batch.h"
#include "word_document.h"

namespace tarkel {
namespace {

using test::noise;
using test::sameRaster;
using test::WordDocument;

// The raster after one recorded application of `line` to `original`.
cv::Mat appliedOnce(const cv::Mat& original, const std::string& line)
{
    // Builds a second document from the same pixels so the expected raster comes from exactly one
    // recorded run of the line, untouched by any preview or session state in the document under
    // test.
    WordDocument reference(original);
    EXPECT_TRUE(executeAndRecord(reference.app, line)) << line;
    return reference.raster().clone();
}

// Cuts the recorded batch text at the offsets in the batch index, so each test can compare the
// history line by line.
std::vector<std::string> recorded(const AppState& app) { return splitBatchLines(app.batchText, app.batchIndex); }

// The table pins the cursor-to-value mapping: every x at or left of 0 gives 1, x = 100 gives 127,
// x = 199 gives 253, and every x from 200 rightwards gives 255.
TEST(TrackerValue, FarLeftIsOneFarRightIs255)
{
    struct Case {
        int x, w;
    } cases[] = {{-5000, 1}, {-1, 1},    {0, 1},     {1, 1},     {2, 2},       {100, 127},
                 {199, 253}, {200, 255}, {201, 255}, {400, 255}, {100000, 255}};
    for (const Case& c : cases)
        EXPECT_EQ(trackerValueAt(c.x), c.w) << c.x;
    // The inverse maps values back to a cursor position, so 255 sits at x = 200 and 127 at x = 99.
    EXPECT_EQ(trackerCursorX(255), 200);
    EXPECT_EQ(trackerCursorX(127), 99);
    EXPECT_EQ(trackerCursorX(1), 0);
}

// The expected lines fit these rules in integer arithmetic. Close and erode use w / 10 + 1, so 9
// gives 1, 255 gives 26 and 10 gives 2. Poster uses w / 5 + 1, so 4 gives 1 and 255 gives 52.
// Flood uses w * 255 / 100 after the seed 5 6, so 255 gives 650. Linear shading puts the tool's
// -30 before w. Invert, trace and a null operation yield no line.
TEST(TrackerCommand, TheTable)
{
    struct Case {
        const BitmapOperation* op;
        int w;
        const char* line;
    } cases[] = {
        {&kLinearShading, 200, "-30 200 _linear"},
        {&kRadialShading, 17, "17 _radial"},
        {&kBright, 200, "200 _bright"},
        {&kFlood, 40, "5 6 102 cvFloodFill"},  // 40 x 255 / 100
        {&kFlood, 255, "5 6 650 cvFloodFill"},
        {&kClose, 9, "3 1 cvMorphologyEx"},
        {&kClose, 255, "3 26 cvMorphologyEx"},
        {&kErode, 10, "2 cvErode"},
        {&kErode, 1, "1 cvErode"},
        {&kContrast, 64, "64 _contrs"},
        {&kPoster, 4, "1 _poster"},
        {&kPoster, 255, "52 _poster"},
        {&kHat, 90, "90 _hat"},
        {&kMask, 128, "128 _mask"},
        {&kInvert, 5, ""},
        {&kTrace, 5, ""},
        {nullptr, 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trackerCommand(BitmapTool{c.op, {5, 6}, -30, false}, c.w), c.line) << c.line << " " << c.w;
}

// Buttons that run at once turn the value into a complete line. Median and mean shift use the same
// w / 10 + 1 as the tracker, so 9 gives 1 and 127 gives 13. Trace appends 1 or 0 from the all
// flag.
TEST(BitmapButtons, TheLinesTheyRunAtOnce)
{
    struct Case {
        const BitmapOperation* op;
        int v;
        bool all;
        const char* line;
    } cases[] = {
        {&kInvert, 100, false, "-1 float 255 float cvConvertScaleAbs"},
        {&kToGray, 100, true, "_togray"},
        {&kMedian, 255, false, "26 cvSmooth"},
        {&kMedian, 1, false, "1 cvSmooth"},
        {&kMedian, 9, false, "1 cvSmooth"},
        {&kMedian, 10, false, "2 cvSmooth"},
        {&kMeanShift, 127, false, "13 cvMShiftFiltering"},
        {&kTrace, 120, true, "120 1 _trace"},
        {&kTrace, 7, false, "7 0 _trace"},
        {&kLinearShading, 100, false, ""},  // arms a gesture
        {&kBright, 100, false, ""},         // opens the tracker
    };
    for (const Case& c : cases)
        EXPECT_EQ(bitmapButtonCommand(*c.op, c.v, c.all), c.line) << c.line;
}

// 255 / 10 + 1 = 26, and the smoothing word clamps any n of 8 or more to its largest median
// aperture.
TEST(BitmapButtons, MedianAt255RunsTheLargestAperture)
{
    const cv::Mat original = noise(40, 50, CV_8UC1, 5);
    WordDocument d(original);
    ASSERT_TRUE(executeAndRecord(d.app, bitmapButtonCommand(kMedian, 255, false)));
    EXPECT_EQ(recorded(d.app), std::vector<std::string>{"26 cvSmooth"});
    EXPECT_TRUE(sameRaster(d.raster(), appliedOnce(original, "26 cvSmooth")));
}

TEST(Tracker, BrightFrom127To200RecordsOneLine)
{
    const cv::Mat original = noise(30, 40, CV_8UC3, 11);
    WordDocument d(original);
    TrackerSession session;
    BitmapTool tool;
    tool.op = &kBright;
    // Opening runs the opening value at once as the pending line, so the raster already shows it
    // before any preview.
    ASSERT_TRUE(openTracker(d.app, session, tool, 127));
    EXPECT_TRUE(session.open);
    EXPECT_EQ(session.pending, "127 _bright");
    EXPECT_EQ(session.lastValue, 127);
    EXPECT_TRUE(sameRaster(d.raster(), original));  // 127 is the identity
    EXPECT_TRUE(previewTracker(d.app, session, 200));
    EXPECT_FALSE(previewTracker(d.app, session, 200));  // no change, nothing happens
    EXPECT_EQ(session.lastValue, 200);
    const cv::Mat brightened = appliedOnce(original, "200 _bright");
    ASSERT_FALSE(sameRaster(brightened, original));
    EXPECT_TRUE(sameRaster(d.raster(), brightened));  // the preview shows it
    EXPECT_EQ(d.console.text(), "");                  // previews are not echoed
    EXPECT_TRUE(d.app.batchText.empty());

    // Commit leaves the previewed result in place and records the pending line. The raster matches
    // one application, and the line is echoed to the console this one time.
    EXPECT_TRUE(closeTracker(d.app, session, true));
    EXPECT_FALSE(session.open);
    EXPECT_TRUE(session.base.empty());
    EXPECT_EQ(recorded(d.app), std::vector<std::string>{"200 _bright"});
    EXPECT_EQ(d.console.text(), "200 _bright \n");
    EXPECT_TRUE(sameRaster(d.raster(), brightened));  // brightened once, not twice
    EXPECT_EQ(d.depth(), 1);
    // After the commit the data stack holds only the current image's handle, the same state a
    // recorded execution leaves.
    EXPECT_EQ(d.st.stackPointer[-1], static_cast<Cell>(d.app.current->handle));
    EXPECT_EQ(session.lastValue, 200);  // kept until the next opening
}

// Each preview starts from the base copy taken at opening, so every step equals a single
// application to the original whichever direction the value moves.
TEST(Tracker, ErodePreviewsNeverAccumulate)
{
    const cv::Mat original = noise(30, 40, CV_8UC1, 12);
    WordDocument d(original);
    TrackerSession session;
    BitmapTool tool;
    tool.op = &kErode;
    ASSERT_TRUE(openTracker(d.app, session, tool, 5));
    // 61 and 60 both map to 7. The check at 60 would fail if it eroded the raster left by the
    // preview at 61.
    for (int w : {30, 90, 61, 12, 60}) {
        EXPECT_TRUE(previewTracker(d.app, session, w));
        EXPECT_TRUE(sameRaster(d.raster(), appliedOnce(original, trackerCommand(tool, w)))) << w;
    }
    EXPECT_TRUE(closeTracker(d.app, session, true));
    // The last preview, 60, gives 60 / 10 + 1 = 7, and that is the only line recorded.
    EXPECT_EQ(recorded(d.app), std::vector<std::string>{"7 cvErode"});
    EXPECT_TRUE(sameRaster(d.raster(), appliedOnce(original, "7 cvErode")));
}

// Cancel returns false, puts the base back and records nothing. A second close on the finished
// session also returns false without recording anything.
TEST(Tracker, CancelRestoresAndRecordsNothing)
{
    const cv::Mat original = noise(30, 40, CV_8UC3, 13);
    WordDocument d(original);
    TrackerSession session;
    BitmapTool tool;
    tool.op = &kPoster;
    ASSERT_TRUE(openTracker(d.app, session, tool, 100));
    EXPECT_TRUE(previewTracker(d.app, session, 20));
    EXPECT_FALSE(sameRaster(d.raster(), original));
    EXPECT_FALSE(closeTracker(d.app, session, false));
    EXPECT_FALSE(session.open);
    EXPECT_TRUE(sameRaster(d.raster(), original));
    EXPECT_TRUE(d.app.batchText.empty());
    EXPECT_TRUE(d.app.batchIndex.empty());
    EXPECT_EQ(d.console.text(), "");
    EXPECT_FALSE(closeTracker(d.app, session, true));  // already closed
    EXPECT_TRUE(d.app.batchText.empty());
}

// In both cases the mask is empty after cancelling. A mask set before opening is not brought back.
TEST(Tracker, CancellingMaskReleasesTheMask)
{
    const cv::Mat original = noise(20, 30, CV_8UC1, 14);
    for (bool hadMask : {false, true}) {
        SCOPED_TRACE(hadMask);
        WordDocument d(original);
        if (hadMask)
            d.app.current->mask = cv::Mat(20, 30, CV_8UC1, cv::Scalar(255));
        TrackerSession session;
        BitmapTool tool;
        tool.op = &kMask;
        ASSERT_TRUE(openTracker(d.app, session, tool, 100));
        EXPECT_TRUE(previewTracker(d.app, session, 150));
        EXPECT_FALSE(d.app.current->mask.empty());  // the preview made one
        EXPECT_FALSE(closeTracker(d.app, session, false));
        EXPECT_TRUE(d.app.current->mask.empty());
        EXPECT_TRUE(sameRaster(d.raster(), original));
        EXPECT_TRUE(d.app.batchText.empty());
    }
}

TEST(Tracker, CommittingMaskKeepsTheCommittedMask)
{
    const cv::Mat original = noise(20, 30, CV_8UC1, 15);
    WordDocument d(original);
    TrackerSession session;
    BitmapTool tool;
    tool.op = &kMask;
    ASSERT_TRUE(openTracker(d.app, session, tool, 100));
    EXPECT_TRUE(previewTracker(d.app, session, 150));
    EXPECT_TRUE(closeTracker(d.app, session, true));
    EXPECT_EQ(recorded(d.app), std::vector<std::string>{"150 _mask"});
    cv::Mat expected;
    // The committed mask must equal a binary threshold of the original at 150, set to 255 above it
    // and 0 elsewhere.
    cv::threshold(original, expected, 150, 255, cv::THRESH_BINARY);
    EXPECT_TRUE(sameRaster(d.app.current->mask, expected));
}

// With no preview at all, commit records the pending line from opening: 42 / 10 + 1 = 5.
TEST(Tracker, AClickAtOnceCommitsTheOpeningValue)
{
    const cv::Mat original = noise(30, 40, CV_8UC1, 16);
    WordDocument d(original);
    TrackerSession session;
    BitmapTool tool;
    tool.op = &kErode;
    // An equal lastValue shows the commit does not depend on the value having changed since the
    // last opening.
    session.lastValue = 42;  // what a previous opening left
    ASSERT_TRUE(openTracker(d.app, session, tool, 42));
    EXPECT_EQ(session.pending, "5 cvErode");
    EXPECT_TRUE(closeTracker(d.app, session, true));
    EXPECT_EQ(recorded(d.app), std::vector<std::string>{"5 cvErode"});
    EXPECT_TRUE(sameRaster(d.raster(), appliedOnce(original, "5 cvErode")));
}

// Opening needs a current raster and an operation that has a tracker command. When opening fails,
// no session exists for preview or close to act on.
TEST(Tracker, NeedsARasterAndAnOperation)
{
    TrackerSession session;
    BitmapTool tool;
    WordDocument empty;
    tool.op = &kBright;
    EXPECT_FALSE(openTracker(empty.app, session, tool, 100));
    EXPECT_FALSE(session.open);

    WordDocument d(noise(10, 10, CV_8UC1, 1));
    tool.op = &kInvert;  // a button that runs at once
    EXPECT_FALSE(openTracker(d.app, session, tool, 100));
    EXPECT_FALSE(session.open);
    EXPECT_FALSE(previewTracker(d.app, session, 50));
    EXPECT_FALSE(closeTracker(d.app, session, true));
    EXPECT_TRUE(d.app.batchText.empty());
}

// A failing line must neither leave extra cells nor lose the image handle on the stack. The base
// copy must also survive, so the raster can still be restored.
TEST(Tracker, AFailingPreviewLeavesTheRasterRestorableAndTheStackUsable)
{
    const cv::Mat original = noise(20, 30, CV_8UC1, 17);
    WordDocument d(original);
    TrackerSession session;
    BitmapTool tool;
    tool.op = &kFlood;
    tool.seed = {500, 500};  // outside the image: every flood fails
    ASSERT_TRUE(openTracker(d.app, session, tool, 100));
    EXPECT_NE(d.console.text().find("Seed outside the image"), std::string::npos);
    EXPECT_EQ(d.depth(), 1);
    EXPECT_EQ(d.st.stackPointer[-1], static_cast<Cell>(d.app.current->handle));
    // The preview still reports that it ran, even though the flood changed nothing.
    EXPECT_TRUE(previewTracker(d.app, session, 101));
    EXPECT_EQ(d.depth(), 1);
    EXPECT_TRUE(sameRaster(d.raster(), original));
    // The commit fails too, so nothing is recorded.
    EXPECT_FALSE(closeTracker(d.app, session, true));  // the commit fails too: not recorded
    EXPECT_TRUE(d.app.batchText.empty());
    EXPECT_TRUE(sameRaster(d.raster(), original));
    EXPECT_EQ(d.depth(), 1);

    // The tracker works again afterwards, on the same stack.
    tool.seed = {3, 4};
    // With a seed inside the image, 100 becomes a tolerance of 100 * 255 / 100 = 255.
    ASSERT_TRUE(openTracker(d.app, session, tool, 100));
    EXPECT_TRUE(closeTracker(d.app, session, true));
    EXPECT_EQ(recorded(d.app), std::vector<std::string>{"3 4 255 cvFloodFill"});
    EXPECT_TRUE(sameRaster(d.raster(), appliedOnce(original, "3 4 255 cvFloodFill")));
    // The interpreter still evaluates ordinary words afterwards, so the failures left the shared
    // stack usable.
    EXPECT_EQ(d.line("2 3 + ."), "5 ");
}

// Once its entry is closed, a preview ends the session and clears its entry pointer instead of
// writing to the gone image.
TEST(Tracker, AClosedEntryIsNotTouched)
{
    WordDocument d(noise(20, 30, CV_8UC1, 18));
    TrackerSession session;
    BitmapTool tool;
    tool.op = &kBright;
    ASSERT_TRUE(openTracker(d.app, session, tool, 150));
    closeCurrentImage(d.app);
    EXPECT_FALSE(previewTracker(d.app, session, 60));
    EXPECT_FALSE(session.open);
    EXPECT_EQ(session.entry, nullptr);
    EXPECT_FALSE(closeTracker(d.app, session, true));
    EXPECT_TRUE(d.app.batchText.empty());

    // Closed while open, then the tracker closes: the session is dropped.
    WordDocument e(noise(20, 30, CV_8UC1, 19));
    tool.op = &kBright;
    ASSERT_TRUE(openTracker(e.app, session, tool, 150));
    // Here the image is closed and the tracker is then closed directly, with no preview in
    // between.
    closeCurrentImage(e.app);
    EXPECT_FALSE(closeTracker(e.app, session, true));
    EXPECT_FALSE(session.open);
    EXPECT_TRUE(session.base.empty());
    EXPECT_TRUE(e.app.batchText.empty());
}

// The session stays tied to the entry it opened on. After the selection moves to another image,
// the preview restores that first entry and runs nothing. The commit then fails and leaves both
// rasters alone.
TEST(Tracker, AnotherCurrentImageIsNeitherPreviewedNorCommitted)
{
    const cv::Mat original = noise(20, 30, CV_8UC1, 21), other = noise(20, 30, CV_8UC1, 22);
    WordDocument d(original);
    ImageEntry& first = *d.app.current;
    appendEntry(d.app, other.clone(), "other");
    TrackerSession session;
    BitmapTool tool;
    tool.op = &kBright;
    ASSERT_TRUE(openTracker(d.app, session, tool, 200));
    // Index 1 is the entry appended above.
    selectImage(d.app, 1);
    EXPECT_TRUE(previewTracker(d.app, session, 60));
    EXPECT_TRUE(sameRaster(first.raster, original));  // restored, the line not run
    EXPECT_TRUE(sameRaster(d.raster(), other));
    EXPECT_FALSE(closeTracker(d.app, session, true));
    EXPECT_TRUE(sameRaster(first.raster, original));
    EXPECT_TRUE(sameRaster(d.raster(), other));
    EXPECT_TRUE(d.app.batchText.empty());
}

// The second opening cancels the bright session, so its 200 is never recorded. Only erode at 10 /
// 10 + 1 = 2 is committed, on the untouched original.
TEST(Tracker, OpeningAgainCancelsTheOpenSession)
{
    const cv::Mat original = noise(20, 30, CV_8UC1, 20);
    WordDocument d(original);
    TrackerSession session;
    BitmapTool tool;
    tool.op = &kBright;
    ASSERT_TRUE(openTracker(d.app, session, tool, 200));
    tool.op = &kErode;
    ASSERT_TRUE(openTracker(d.app, session, tool, 10));
    EXPECT_TRUE(closeTracker(d.app, session, true));
    EXPECT_EQ(recorded(d.app), std::vector<std::string>{"2 cvErode"});
    EXPECT_TRUE(sameRaster(d.raster(), appliedOnce(original, "2 cvErode")));
}

// A bright frame with a dark square in it.
cv::Mat squareScene()
{
    // A 48 x 64 frame at 220 with a 20 x 20 square at 30 inside it, so tracing has an edge to
    // find.
    cv::Mat m(48, 64, CV_8UC1, cv::Scalar(220));
    m(cv::Rect(20, 12, 20, 20)).setTo(30);
    return m;
}

// Tracing first replaces the edited raster with a clone of the loaded copy. It then records "100 0
// _trace", where 0 comes from the false all flag, stores contours and clears the mask.
TEST(TraceButton, RecordsTheLineAndShowsTheImageAsLoaded)
{
    const cv::Mat loaded = squareScene();
    WordDocument d(loaded);
    d.app.current->loadedCopy = loaded.clone();
    ASSERT_TRUE(executeAndRecord(d.app, "200 _bright"));
    ASSERT_TRUE(executeAndRecord(d.app, "128 _mask"));
    ASSERT_FALSE(sameRaster(d.raster(), loaded));
    EXPECT_TRUE(runTrace(d.app, 100, false));
    EXPECT_EQ(recorded(d.app), (std::vector<std::string>{"200 _bright", "128 _mask", "100 0 _trace"}));
    EXPECT_TRUE(sameRaster(d.raster(), loaded));
    // A separate buffer means later edits to the raster cannot alter the kept copy.
    EXPECT_NE(d.raster().data, d.app.current->loadedCopy.data);  // a clone
    EXPECT_FALSE(d.app.current->contours.empty());
    EXPECT_TRUE(d.app.current->mask.empty());
}

TEST(TraceButton, RestoresTheLoadedCopyWhateverTheOutcome)
{
    const cv::Mat loaded = squareScene();
    WordDocument d(loaded);
    d.app.current->loadedCopy = loaded.clone();
    ASSERT_TRUE(executeAndRecord(d.app, "200 _bright"));
    // With the all flag set and no mask present, the trace fails and nothing is recorded, yet the
    // loaded copy has already been restored.
    EXPECT_FALSE(runTrace(d.app, 100, true));  // no mask
    EXPECT_EQ(recorded(d.app), std::vector<std::string>{"200 _bright"});
    EXPECT_TRUE(sameRaster(d.raster(), loaded));

    // Without a kept copy the raster stays as it is.
    WordDocument e(loaded);
    ASSERT_TRUE(executeAndRecord(e.app, "200 _bright"));
    cv::Mat brightened = e.raster().clone();
    EXPECT_FALSE(runTrace(e.app, 100, true));
    EXPECT_TRUE(sameRaster(e.raster(), brightened));

    // With no image at all, runTrace simply returns false.
    WordDocument none;
    EXPECT_FALSE(runTrace(none.app, 100, true));
}

}  // namespace
}  // namespace tarkel
