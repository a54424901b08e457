#include "imaging/filter_words.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

#include "document/image_words.h"

namespace tarkel {

namespace {

// The median aperture for n: there is no 9.
int medianAperture(Cell n)
{
    if (n <= 3)
        return 3;
    if (n <= 5)
        return 5;
    if (n <= 7)
        return 7;
    return 11;
}

// n passes of a 3 x 3 square cover the whole image once n reaches its larger side, so more
// change nothing; OpenCV turns n into one square of side 2n + 1, which overflows for large n.
int effectiveIterations(const cv::Mat& raster, Cell n) { return std::min<Cell>(n, std::max(raster.rows, raster.cols)); }

// Erosion, dilation or a composite operation, in place with the default 3 x 3 square, n times.
bool morph(InterpState& st, cv::Mat& raster, int operation, Cell n)
{
    if (n < 0) {
        stopWord(st, "Negative iteration count");
        return false;
    }
    int iterations = effectiveIterations(raster, n);
    return runImageWork(st,
                        [&] { cv::morphologyEx(raster, raster, operation, cv::Mat(), cv::Point(-1, -1), iterations); });
}

bool isCompositeMorphology(Cell op) { return op >= cv::MORPH_OPEN && op <= cv::MORPH_BLACKHAT; }

// The pyramid goes three levels deep, so only the largest part whose sides are multiples of 8
// is filtered; the right and bottom margins stay as they are.
void filterMeanShift(cv::Mat& raster, Cell r)
{
    cv::Rect filtered(0, 0, raster.cols & ~7, raster.rows & ~7);
    if (filtered.empty())
        return;
    cv::Mat colour;
    if (raster.channels() == 1)
        cv::cvtColor(raster, colour, cv::COLOR_GRAY2BGR);
    else
        colour = raster.clone();
    // Windows reach no further than the image and colour distances no further than
    // 3 x 255 squared, so larger radii change nothing; OpenCV squares the colour radius in int.
    double spatial = std::min<double>(r, std::max(filtered.width, filtered.height));
    double colourRadius = std::min<double>(r, 442);
    cv::Mat part = colour(filtered);
    cv::pyrMeanShiftFiltering(part, part, spatial, colourRadius, 3,
                              cv::TermCriteria(cv::TermCriteria::MAX_ITER + cv::TermCriteria::EPS, 5, 1.0));
    if (raster.channels() == 1)
        cv::cvtColor(colour, raster, cv::COLOR_BGR2GRAY);
    else
        raster = colour;
}

bool smoothWord(InterpState& st, ImageEntry& entry)
{
    if (!needRaster(st, entry))
        return false;
    int aperture = medianAperture(cellArgument(st, 0));
    // The median needs a separate source; the result replaces the raster only when complete.
    return runImageWork(st, [&] {
        cv::Mat smoothed;
        cv::medianBlur(entry.raster, smoothed, aperture);
        entry.raster = smoothed;
    });
}

// The words of one argument, the iteration count.
bool erodeWord(InterpState& st, ImageEntry& entry)
{
    return needRaster(st, entry) && morph(st, entry.raster, cv::MORPH_ERODE, cellArgument(st, 0));
}

bool dilateWord(InterpState& st, ImageEntry& entry)
{
    return needRaster(st, entry) && morph(st, entry.raster, cv::MORPH_DILATE, cellArgument(st, 0));
}

// The operation codes open (2) to black hat (6), as the tab and recorded scripts number them.
bool morphologyWord(InterpState& st, ImageEntry& entry)
{
    if (!needRaster(st, entry))
        return false;
    Cell op = cellArgument(st, 1);
    if (!isCompositeMorphology(op)) {
        stopWord(st, "Unknown morphology operation");
        return false;
    }
    return morph(st, entry.raster, op, cellArgument(st, 0));
}

bool meanShiftWord(InterpState& st, ImageEntry& entry)
{
    if (!needRaster(st, entry))
        return false;
    Cell r = cellArgument(st, 0);
    // Filtered in a copy, so a failure leaves the raster whole.
    return runImageWork(st, [&] { filterMeanShift(entry.raster, r); });
}

// White from the seed over its 8-connected region of pixels within t of the seed's own value
// in every channel.
bool floodFillWord(InterpState& st, ImageEntry& entry)
{
    if (!needRaster(st, entry))
        return false;
    Cell x = cellArgument(st, 2), y = cellArgument(st, 1), t = cellArgument(st, 0);
    cv::Mat& raster = entry.raster;
    if (x < 0 || y < 0 || x >= raster.cols || y >= raster.rows) {
        stopWord(st, "Seed outside the image");
        return false;
    }
    if (t < 0) {
        stopWord(st, "Negative tolerance");
        return false;
    }
    cv::Scalar tolerance = cv::Scalar::all(t);
    return runImageWork(st, [&] {
        cv::floodFill(raster, cv::Point(x, y), cv::Scalar::all(255), nullptr, tolerance, tolerance,
                      8 | cv::FLOODFILL_FIXED_RANGE);
    });
}

}  // namespace

std::vector<ImageWordRow> filterWordRows()
{
    return {
        imageWord<dilateWord, 1>(183, "0CVDILATE", "( entry n -- entry )", "Dilates n times with a 3x3 square."),
        imageWord<erodeWord, 1>(184, "0CVERODE", "( entry n -- entry )", "Erodes n times with a 3x3 square."),
        imageWord<floodFillWord, 3>(185, "0CVFLOODFILL", "( entry x y t -- entry )",
                                    "Fills with white what is connected to the point (x, y) within a tolerance of t."),
        imageWord<morphologyWord, 2>(
            188, "0CVMORPHOLOGYEX", "( entry op n -- entry )",
            "Morphology op (2 open, 3 close, 4 gradient, 5 top hat, 6 black hat), n iterations."),
        imageWord<meanShiftWord, 1>(189, "0CVMSHIFTFILTERING", "( entry r -- entry )",
                                    "Pyramid mean-shift filtering with spatial and colour radius r."),
        imageWord<smoothWord, 1>(190, "0CVSMOOTH", "( entry n -- entry )",
                                 "Median filter with an aperture from n (3, 5, 7 or 11)."),
    };
}

}  // namespace tarkel
