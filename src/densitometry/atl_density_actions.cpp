/*
 * Provides the command-line actions that measure the open images, write per-contour and per-image
 * tables, filter contours and choose the raster to measure on. --pixel-length and --measure-on
 * only store settings in the file-wide g_options, so they affect only the measuring actions that
 * come after them. --results and --summary share one set of built tables when one runs right after
 * the other. Each measuring action first checks that images are open and that the grey source
 * matches them; if not, it reports a fault and returns 1.
 */
#include "densitometry/atl_density_actions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "densitometry/density_calc.h"
#include "densitometry/grey_source.h"
#include "densitometry/object_filters.h"
#include "densitometry/results_tables.h"
#include "densitometry/results_text.h"
#include "document/image_io.h"

namespace tarkel {

namespace {

// What the measuring actions read, set by the actions before them.
struct MeasureOptions {
    // Starts at 1, so lengths come out in pixels until --pixel-length sets it; calcDensity still
    // turns a tiny or non-finite length into 1.
    double pixelLength = 1;
    // Used only to name the file in canMeasure's mismatch fault.
    std::string greyPath;  // given by --measure-on
    // Empty pages mean each image is measured on its own raster.
    GreySource grey;
    // The tables of the --results or --summary just run: the next of the two, run right after
    // it, measures no more.
    std::optional<ResultsTables> measured;
    // Holds the index of the last table action. A table action reuses measured only when this is
    // exactly its own index minus one: --results at 4 then --summary at 5 reuse the tables, but
    // --summary at 6 rebuilds them.
    int tableActionIndex = -2;
};

// Shared by every action of the run, so settings carry forward from one action to the next.
MeasureOptions g_options;

// The whole argument must be a number: a typing slip would otherwise measure in pixels unnoticed.
bool readPixelLength(const std::string& text, double& length)
{
    // errno is cleared first because strtod sets ERANGE on overflow but never resets it.
    char* end = nullptr;
    errno = 0;
    length = std::strtod(text.c_str(), &end);
    // The empty check matters: strtod on "" leaves end at the terminator, which would otherwise
    // pass. For "0.5mm", end stops at 'm' and the text is refused.
    return !text.empty() && !*end && errno == 0;
}

// An empty return means the argument is accepted; otherwise it is the tail of a message, starting
// with a space.
std::string checkPixelLength(const std::string& text)
{
    double length;
    return readPixelLength(text, length) ? "" : " needs a number, not '" + text + "'";
}

std::string checkKeepRange(const std::string& text)
{
    KeepRange range;
    return parseKeepRange(text, range) ? "" : " needs MIN-MAX, not '" + text + "'";
}

// A measuring action needs images, and pages that still match them.
bool canMeasure(const AtlContext& context)
{
    // Checked before the grey source, so with no images the fault names the missing images rather
    // than a mismatch.
    if (context.app.images.empty()) {
        atlFault(context, ": no image is open");
        return false;
    }
    if (!greySourceFits(context.app, g_options.grey)) {
        atlFault(context, ": the pages of " + g_options.greyPath + " do not match the open images in number and size");
        return false;
    }
    return true;
}

// Prints six lines on standard output, one per field from densityFields. It always measures afresh
// and never uses the cached tables.
int measureAction(AtlContext& context, const AtlArguments&)
{
    if (!canMeasure(context))
        return 1;
    // All open images are averaged into one DensityCalc.
    for (const DensityField& field : densityFields(calcDensity(context.app, g_options.pixelLength, g_options.grey)))
        std::printf("%s\t%s\n", field.name, field.text.c_str());
    return 0;
}

int measureOnAction(AtlContext& context, const AtlArguments& arguments)
{
    // An empty result counts as a read failure. In that case the previous --measure-on source
    // stays in effect.
    std::vector<cv::Mat> pages = loadImagePages(arguments[0], true);
    if (pages.empty()) {
        atlFault(context, ": unable to read " + arguments[0]);
        return 1;
    }
    // The cached tables need no reset here: this action has an index of its own, so the next table
    // action cannot be right after the previous one.
    g_options.greyPath = arguments[0];
    g_options.grey.pages = std::move(pages);
    return 0;
}

// Writes the table `text` gives of the measured tables.
int tableAction(AtlContext& context, const std::string& path,
                std::string (*text)(const ResultsTables&, TableFormat))
{
    // Forget the tables unless the action just before this one was a table action.
    if (g_options.tableActionIndex != context.actionIndex - 1)
        g_options.measured.reset();
    // Recorded before canMeasure, so a failing table action still counts as the last table action.
    g_options.tableActionIndex = context.actionIndex;
    if (!canMeasure(context))
        return 1;
    // The tables are built once and reused by a table action that follows directly.
    if (!g_options.measured) {
        g_options.measured.emplace();
        buildResultsTables(context.app, g_options.grey, g_options.pixelLength, *g_options.measured);
    }
    // The output format follows the path name. If writing fails, the built tables are kept for a
    // table action that follows directly.
    if (!writeTableText(path, text(*g_options.measured, tableFormatFor(path)))) {
        atlFault(context, ": unable to write " + path);
        return 1;
    }
    return 0;
}

// With no images at all, this check is skipped and tableAction's canMeasure reports the missing
// images instead. --summary has no contour check.
int resultsAction(AtlContext& context, const AtlArguments& arguments)
{
    const auto& images = context.app.images;
    if (!images.empty() &&
        std::none_of(images.begin(), images.end(), [](const auto& entry) { return !entry->contours.empty(); })) {
        atlFault(context, ": no open image has a contour (trace or outline the objects first)");
        return 1;
    }
    // Called only after the contour check has passed.
    return tableAction(context, arguments[0], resultsTableText);
}

// An object filter's action; the range is checked while the command line is read.
auto filterAction(ObjectFilter filter)
{
    // The filter is captured by value. Without an argument (--exclude-edges) the range stays {0,
    // 0}, which Edges ignores.
    return [filter](AtlContext& context, const AtlArguments& arguments) {
        KeepRange range;
        // parseKeepRange's result is not checked here, since checkKeepRange has already refused
        // bad text.
        if (!arguments.empty())
            parseKeepRange(arguments[0], range);
        // The count of removed contours is discarded; the action always returns 0.
        filterObjects(context.app, filter, range);
        return 0;
    };
}

// Each entry's run function takes the context and the arguments. The optional check judges the
// argument text when the command line is read.
const AtlAction kActions[] = {
    {.name = "--pixel-length",
     .arguments = "LENGTH",
     .help = "the length of one pixel in user units for the --measure actions after it (the density tab's "
             "\"Pixel length in au\"); 1 until given, and a length below 1.1920929e-7 also measures in pixels",
     .run =
         [](AtlContext&, const AtlArguments& a) {
             // checkPixelLength has already accepted this text, so the stored value is a parsed
             // number.
             readPixelLength(a[0], g_options.pixelLength);
             return 0;
         },
     .check = checkPixelLength},
    {.name = "--measure",
     .help = "measure the objects of every open image (the density tab's \"Calc\"): one line per result field, "
             "its name, a tab and the field's text",
     .run = measureAction},
    {.name = "--results",
     .arguments = "FILE",
     .help = "write one row per contour of every open image, measured on the object's own pixels (those inside "
             "the contour that are mask objects when the image has a mask): area, centroid, box, ellipse, shape, "
             "grey levels, optical density, edge; CSV for a .csv name, tab-separated for any other, '-' for "
             "standard output; one row of column names first, numbers only below it; fails when no image has a "
             "contour",
     .run = resultsAction},
    {.name = "--summary",
     .arguments = "FILE",
     .help = "write one row per open image: the density tab's figures before they are averaged (count, area "
             "ratio, means, optical density, mean length)",
     .run = [](AtlContext& c, const AtlArguments& a) { return tableAction(c, a[0], summaryTableText); }},
    {.name = "--keep-area",
     .arguments = "MIN-MAX",
     .help = "take out of every open image the contours whose object (as --results measures it) has fewer than "
             "MIN or more than MAX pixels (e.g. 30-100000, 30-inf)",
     .run = filterAction(ObjectFilter::Area),
     .check = checkKeepRange},
    {.name = "--keep-circularity",
     .arguments = "MIN-MAX",
     .help = "take out the contours whose object's circularity (4 pi area / perimeter^2, 1 for a disc) lies "
             "outside MIN to MAX",
     .run = filterAction(ObjectFilter::Circularity),
     .check = checkKeepRange},
    {.name = "--exclude-edges",
     .help = "take out the contours whose object has a pixel on the image's first or last row or column",
     .run = filterAction(ObjectFilter::Edges)},
    {.name = "--measure-on",
     .arguments = "FILE",
     .help = "measure the contours of open image i on page i of FILE (a stack of as many pages of the same "
             "sizes) in the --measure, --results and --summary actions after it, e.g. trace an inverted copy "
             "and measure the original; a 16-bit or float TIFF is measured in its own values",
     .run = measureOnAction},
};

}  // namespace

// The group refers to the static table, which lives for the whole program.
AtlActionGroup densityActions()
{
    return {.actions = kActions};
}

}  // namespace tarkel
