/*
 * Binds the detection and training engines to two interpreter words. Each word reads its arguments
 * from cells counted down from the top of the stack and checks them. It then runs the long work
 * through runImageWork, with a callback that polls for a user interrupt, and reports the engines'
 * error text as an image-operation error. detectWord adds one contour per found object to the
 * image entry; trainWord only writes files and pops its own arguments when training ends without
 * fault.
 */
#include "detection/detection_words.h"

#include <ctime>

#include "detection/cascade_source.h"
#include "detection/haar_detector.h"
#include "detection/haar_training.h"
#include "document/image_io.h"
#include "script/console.h"

namespace tarkel {

namespace {

// An interpreter string argument: its address must lie in the heap area and the string end
// there. Reports "Bad pointer" otherwise.
bool stringArgument(InterpState& st, int cellsAbove, std::string& text)
{
    // A length is looked up only when the address lies in the heap area; a negative length stands
    // for either a bad address or a string that does not end within the area.
    const Addr a = static_cast<Addr>(cellArgument(st, cellsAbove));
    const int64_t length = inHeapArea(st, a, 1) ? heapStringLength(st, a) : -1;
    if (length < 0) {
        raiseError(st, kBadPointer);
        return false;
    }
    text.assign(reinterpret_cast<const char*>(st.mem + a), static_cast<size_t>(length));
    return true;
}

// The engine's and the detector's own failures end the line with their text.
void stopWithText(InterpState& st, const std::string& text)
{
    reportError(st, text.c_str());
    st.errorCode = kImageOperationFailed;
}

// Whether the user asked the running line to stop. A poll the window's timer asked for while the
// last one was served is served too, so the answer does not wait for the next question.
bool stopAsked(InterpState& st) { return interruptPending(st) || (st.pollRequested.load() && interruptPending(st)); }

// Corners run clockwise on screen from the top left; the right and bottom edges use x + width and
// y + height.
Contour objectContour(const cv::Rect& r)
{
    return {{{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}},
            kDetectionColour};
}

// ( cascade width height scale minneighbors minsize -- )
bool detectWord(InterpState& st, ImageEntry& entry)
{
    std::string path;
    if (!stringArgument(st, 5, path) || !needRaster(st, entry))
        return false;
    // Below the path in stack order come width, height, scale, minneighbors and minsize, with
    // minsize at 0, the top.
    const cv::Size window(cellArgument(st, 4), cellArgument(st, 3));
    DetectSettings settings;
    // The scale is in hundredths: 120 gives 1.2, while 100 gives 1.0 and is refused below.
    settings.scale = cellArgument(st, 2) * 0.01;
    // Negative neighbour counts and sizes count as 0.
    settings.minNeighbors = std::max(0, cellArgument(st, 1));
    const int minSize = std::max(0, cellArgument(st, 0));
    settings.minSize = {minSize, minSize};
    if (!(settings.scale > 1)) {
        stopWord(st, "The scale factor must be above 100");
        return false;
    }
    HaarCascade cascade;
    std::string fault = loadCascade(path, window, cascade);
    if (!fault.empty()) {
        stopWithText(st, "Unable to load cascade " + path + ": " + fault);
        return false;
    }
    // The callback records its last answer, so a detection cut short is told apart from a finished
    // one and its partial objects are dropped.
    bool stopped = false;
    std::vector<cv::Rect> objects;
    bool worked = runImageWork(
        st, [&] { objects = detectObjects(entry.raster, cascade, settings, [&] { return stopped = stopAsked(st); }); });
    if (!worked)
        return false;
    if (stopped) {
        raiseError(st, kInterrupted);
        return false;
    }
    for (const cv::Rect& r : objects)
        entry.contours.push_back(objectContour(r));
    return true;
}

void printDateTime(InterpState& st, const char* after)
{
    const std::time_t now = std::time(nullptr);
    char text[64];
    std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", std::localtime(&now));
    consolePrint(st.console, "%s%s", text, after);
}

constexpr int kTrainingArguments = 19;

// ( folder vecfile background npos nstages nprecalc nsplits hitrate falsealarm weightfraction
//   mode symmetric equalweights width height boosttype stumperror maxtreesplits minpos -- )
// Works on files only, so it needs no image.
void trainWord(InterpState& st)
{
    // All 19 cells must be present before any is read, because each argument is taken by its
    // depth.
    if (!needCells(st, kTrainingArguments))
        return;
    TrainingSetup setup;
    std::string background;
    if (!stringArgument(st, 18, setup.folder) || !stringArgument(st, 17, setup.sampleFile) ||
        !stringArgument(st, 16, background))
        return;
    auto arg = [&](int cellsAbove) { return cellArgument(st, cellsAbove); };
    setup.positives = arg(15);
    setup.stages = arg(14);
    setup.splits = std::max(1, arg(12));
    // hitrate is in thousandths (995 gives 0.995); falsealarm and weightfraction are in hundredths
    // (50 gives 0.5).
    setup.minHitRate = arg(11) * 0.001f;
    setup.maxFalseAlarm = arg(10) * 0.01f;
    setup.weightFraction = arg(9) * 0.01f;
    setup.symmetric = arg(7) != 0;
    setup.equalWeights = arg(6) != 0;
    setup.window = {arg(5), arg(4)};
    setup.splitError = arg(2);
    setup.maxTreeSplits = arg(1);
    setup.minPositives = arg(0);
    // The codes are checked before the casts, so no value outside the enumerations is made.
    if (arg(8) < 0 || arg(8) > 2 || arg(3) < 0 || arg(3) > 3 || setup.splitError < 0 || setup.splitError > 3) {
        stopWord(st, "Feature set 0 to 2, boosting type 0 to 3 and split error 0 to 3 are known");
        return;
    }
    setup.features = static_cast<FeatureSet>(arg(8));
    setup.boosting = static_cast<Boosting>(arg(3));

    printDateTime(st, "...\n");
    std::string fault;
    bool worked = runImageWork(st, [&] {
        setup.backgrounds = loadImagePages(background);
        // With no background pages, training never starts and the word stops with this message.
        if (setup.backgrounds.empty()) {
            fault = "Unable to read negative images";
            return;
        }
        TrainingHooks hooks;
        hooks.print = [&](const std::string& line) { consolePrint(st.console, "%s\n", line.c_str()); };
        hooks.stopRequested = [&] { return stopAsked(st); };
        fault = trainCascade(setup, hooks);
    });
    if (!worked)
        return;
    // The engine answers a granted stop request with kTrainingStopped, and that is raised as an
    // interrupt rather than a failure.
    if (fault == kTrainingStopped) {
        raiseError(st, kInterrupted);
        return;
    }
    if (!fault.empty()) {
        stopWithText(st, fault);
        return;
    }
    printDateTime(st, "\n");
    // The arguments are dropped only here; every earlier return leaves them on the stack.
    st.stackPointer -= kTrainingArguments;
}

}  // namespace

std::vector<ImageWordRow> detectionWordRows()
{
    // The detect row goes through imageWord with its 6 argument cells; the training row names
    // trainWord and its cell count directly, since it needs no image.
    return {
        imageWord<detectWord, 6>(
            186, "0CVHAARDETECTOBJECTS", "( entry cascade width height scale minneighbors minsize -- entry )",
            "Runs the cascade (an XML file or a training folder) over the raster; each object becomes a four-point contour."),
        {187, "0CVCREATETREECLASSIFIER", &trainWord, kTrainingArguments,
         "( folder vecfile background npos nstages nprecalc nsplits hitrate falsealarm weightfraction mode "
         "symmetric equalweights width height boosttype stumperror maxtreesplits minpos -- )",
         "Trains a cascade in folder from the samples in vecfile against the pages of background."},
    };
}

}  // namespace tarkel
