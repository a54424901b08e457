#include "imaging/intensity_words.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "imaging/lab_colour.h"
#include "imaging/raster_word.h"

namespace tarkel {

namespace {

using LookupTable = std::array<uchar, 256>;

uchar clampLevel(double v) { return static_cast<uchar>(std::clamp(v, 0.0, 255.0)); }

bool isIdentity(const LookupTable& table)
{
    for (int k = 0; k < 256; ++k)
        if (table[k] != k)
            return false;
    return true;
}

LookupTable brightnessTable(Cell v)
{
    LookupTable table;
    for (int k = 0; k < 256; ++k)
        table[k] = clampLevel(static_cast<double>(k) + v - 127);
    return table;
}

// The gain acts about 0, so black stays black; halves round to even.
LookupTable contrastTable(Cell v)
{
    double factor = (static_cast<double>(v) - 127) * 0.00390625 + 1;
    LookupTable table;
    for (int k = 0; k < 256; ++k)
        table[k] = clampLevel(std::nearbyint(std::clamp(k * factor, 0.0, 255.0)));
    return table;
}

// n levels between the plane's minimum and maximum, as n binary thresholds of the plane added
// to its minimum: pass i adds the rounded step where the value lies above the floor of
// min + i * step. The threshold is taken as i * (max - min) / n, exact where it is a whole
// number, so the last pass always sits at the maximum and adds nothing. A rounded step of 0
// adds nothing at all, so a large n costs nothing.
LookupTable posterTable(const cv::Mat& plane, Cell n)
{
    double low, high;
    cv::minMaxLoc(plane, &low, &high);
    std::array<int, 256> level;
    level.fill(static_cast<int>(low));
    double step = n >= 1 ? (high - low) / n : 0.0;
    int added = static_cast<int>(std::min(std::nearbyint(step), 255.0));
    for (Cell i = 1; added > 0 && i <= n; ++i) {
        double threshold = std::floor(low + i * (high - low) / n);
        for (int k = static_cast<int>(threshold) + 1; k < 256; ++k)
            level[k] += added;
    }
    LookupTable table;
    for (int k = 0; k < 256; ++k)
        table[k] = static_cast<uchar>(std::min(level[k], 255));
    return table;
}

// Every value below `level` becomes 255, in one pass: a value ORed with its own "below" mask.
void whitenBelow(cv::Mat& plane, uchar level)
{
    cv::parallel_for_(cv::Range(0, plane.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            uchar* p = plane.ptr<uchar>(y);
            int x = 0;
#if CV_SIMD
            const cv::v_uint8 limit = cv::vx_setall_u8(level);
            for (; x <= plane.cols - cv::v_uint8::nlanes; x += cv::v_uint8::nlanes) {
                cv::v_uint8 v = cv::vx_load(p + x);
                cv::v_store(p + x, v | (v < limit));
            }
#endif
            for (; x < plane.cols; ++x)
                if (p[x] < level)
                    p[x] = 255;
        }
    });
}

// Maps the lightness plane in place through `map`, which returns false when it changes
// nothing: a grey raster directly, a colour raster through its L*a*b* form with a and b kept.
// No 8-bit round trip is lossless, so a map that changes nothing leaves the colour raster as it
// is; words that know this from their argument alone skip the conversion too.
template <class PlaneMap>
void mapLightness(cv::Mat& raster, PlaneMap map)
{
    if (raster.channels() == 1) {
        map(raster);
        return;
    }
    cv::Mat lab, lightness;
    bgrToLab8(raster, lab);
    cv::extractChannel(lab, lightness, 0);
    if (!map(lightness))
        return;
    cv::insertChannel(lightness, lab, 0);
    lab8ToBgr(lab, raster);
}

bool applyTable(cv::Mat& plane, const LookupTable& table)
{
    if (isIdentity(table))
        return false;
    cv::LUT(plane, cv::Mat(1, 256, CV_8U, const_cast<uchar*>(table.data())), plane);
    return true;
}

// The words of one integer argument that remap the lightness through a table of that argument.
void fixedTableWord(InterpState& st, LookupTable (*tableFor)(Cell))
{
    ImageEntry* entry = rasterEntryForWord(st, 1);
    if (!entry)
        return;
    LookupTable table = tableFor(cellArgument(st, 0));
    bool done = isIdentity(table) ||
                runImageWork(st, [&] { mapLightness(entry->raster, [&](cv::Mat& plane) { return applyTable(plane, table); }); });
    if (done)
        dropArguments(st, 1);
}

}  // namespace

void toGrayWord(InterpState& st)
{
    ImageEntry* entry = rasterEntryForWord(st, 0);
    if (!entry || entry->raster.channels() == 1)
        return;
    runImageWork(st, [&] {
        cv::Mat grey;
        cv::cvtColor(entry->raster, grey, cv::COLOR_BGR2GRAY);
        entry->raster = grey;
    });
}

void brightWord(InterpState& st) { fixedTableWord(st, brightnessTable); }
void contrastWord(InterpState& st) { fixedTableWord(st, contrastTable); }

void posterWord(InterpState& st)
{
    ImageEntry* entry = rasterEntryForWord(st, 1);
    if (!entry)
        return;
    Cell n = cellArgument(st, 0);
    bool done = runImageWork(st, [&] {
        mapLightness(entry->raster, [n](cv::Mat& plane) { return applyTable(plane, posterTable(plane, n)); });
    });
    if (done)
        dropArguments(st, 1);
}

// Values below v become 255, the others stay; v of 0 or less changes nothing.
void hatWord(InterpState& st)
{
    ImageEntry* entry = rasterEntryForWord(st, 1);
    if (!entry)
        return;
    Cell v = cellArgument(st, 0);
    bool done = v <= 0 || runImageWork(st, [&] {
        mapLightness(entry->raster, [v](cv::Mat& plane) {
            if (v > 255)
                plane.setTo(255);
            else
                whitenBelow(plane, static_cast<uchar>(v));
            return true;
        });
    });
    if (done)
        dropArguments(st, 1);
}

// The objects are the darker pixels: 0 in the mask, the rest 255.
void maskWord(InterpState& st)
{
    ImageEntry* entry = rasterEntryForWord(st, 1);
    if (!entry)
        return;
    Cell v = cellArgument(st, 0);
    bool done = runImageWork(st, [&] {
        cv::Mat grey;
        if (entry->raster.channels() == 1)
            grey = entry->raster.clone();
        else
            cv::cvtColor(entry->raster, grey, cv::COLOR_BGR2GRAY);
        cv::threshold(grey, grey, v, 255, cv::THRESH_BINARY);
        entry->mask = grey;
    });
    if (done)
        dropArguments(st, 1);
}

void convertScaleAbsWord(InterpState& st)
{
    ImageEntry* entry = rasterEntryForWord(st, 4);
    if (!entry)
        return;
    double scale = realArgument(st, 2), shift = realArgument(st, 0);
    if (runImageWork(st, [&] { cv::convertScaleAbs(entry->raster, entry->raster, scale, shift); }))
        dropArguments(st, 4);
}

}  // namespace tarkel
