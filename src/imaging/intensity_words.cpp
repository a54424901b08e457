#include "imaging/intensity_words.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

#include "document/image_words.h"
#include "imaging/lab_colour.h"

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

// Every value below v becomes 255, the others stay.
LookupTable hatTable(Cell v)
{
    LookupTable table;
    for (int k = 0; k < 256; ++k)
        table[k] = k < v ? 255 : static_cast<uchar>(k);
    return table;
}

// Maps the lightness through `table`: a grey raster directly, a colour raster through its
// L*a*b* form with a and b kept. No 8-bit round trip is lossless, so an identity table leaves
// the raster as it is.
void mapLightness(cv::Mat& raster, const LookupTable& table)
{
    if (isIdentity(table))
        return;
    if (raster.channels() == 1)
        cv::LUT(raster, cv::Mat(1, 256, CV_8U, const_cast<uchar*>(table.data())), raster);
    else
        mapLabLightness(raster, table.data());
}

// The words of one integer argument that remap the lightness through a table of that argument.
bool fixedTableWord(InterpState& st, ImageEntry& entry, LookupTable (*tableFor)(Cell))
{
    if (!needRaster(st, entry))
        return false;
    LookupTable table = tableFor(cellArgument(st, 0));
    return isIdentity(table) || runImageWork(st, [&] { mapLightness(entry.raster, table); });
}

bool toGrayWord(InterpState& st, ImageEntry& entry)
{
    if (!needRaster(st, entry) || entry.raster.channels() == 1)
        return false;
    return runImageWork(st, [&] {
        cv::Mat grey;
        cv::cvtColor(entry.raster, grey, cv::COLOR_BGR2GRAY);
        entry.raster = grey;
    });
}

bool brightWord(InterpState& st, ImageEntry& entry) { return fixedTableWord(st, entry, brightnessTable); }
bool contrastWord(InterpState& st, ImageEntry& entry) { return fixedTableWord(st, entry, contrastTable); }

bool posterWord(InterpState& st, ImageEntry& entry)
{
    if (!needRaster(st, entry))
        return false;
    Cell n = cellArgument(st, 0);
    return runImageWork(st, [&] {
        cv::Mat lightness = entry.raster;
        if (lightness.channels() != 1) {
            cv::Mat lab;
            bgrToLab8(entry.raster, lab);
            cv::extractChannel(lab, lightness, 0);
        }
        mapLightness(entry.raster, posterTable(lightness, n));
    });
}

// Values below v become 255, the others stay; v of 0 or less changes nothing.
bool hatWord(InterpState& st, ImageEntry& entry)
{
    if (!needRaster(st, entry))
        return false;
    Cell v = cellArgument(st, 0);
    return v <= 0 || runImageWork(st, [&] { mapLightness(entry.raster, hatTable(v)); });
}

// The objects are the darker pixels: 0 in the mask, the rest 255.
bool maskWord(InterpState& st, ImageEntry& entry)
{
    if (!needRaster(st, entry))
        return false;
    Cell v = cellArgument(st, 0);
    return runImageWork(st, [&] {
        cv::Mat grey;
        if (entry.raster.channels() == 1)
            grey = entry.raster.clone();
        else
            cv::cvtColor(entry.raster, grey, cv::COLOR_BGR2GRAY);
        cv::threshold(grey, grey, v, 255, cv::THRESH_BINARY);
        entry.mask = grey;
    });
}

bool convertScaleAbsWord(InterpState& st, ImageEntry& entry)
{
    if (!needRaster(st, entry))
        return false;
    double scale = realArgument(st, 2), shift = realArgument(st, 0);
    return runImageWork(st, [&] { cv::convertScaleAbs(entry.raster, entry.raster, scale, shift); });
}

}  // namespace

std::vector<ImageWordRow> intensityWordRows()
{
    return {
        imageWord<toGrayWord, 0>(170, "0_TOGRAY", "( entry -- entry )", "Converts a colour raster to grey."),
        imageWord<brightWord, 1>(171, "0_BRIGHT", "( entry v -- entry )",
                                 "Adds v - 127 to every value (the lightness of a colour raster)."),
        imageWord<contrastWord, 1>(172, "0_CONTRS", "( entry v -- entry )",
                                   "Multiplies every value by 1 + (v - 127) / 256 (the lightness of a colour raster)."),
        imageWord<posterWord, 1>(173, "0_POSTER", "( entry n -- entry )",
                                 "Reduces to n grey levels between the minimum and the maximum."),
        imageWord<hatWord, 1>(174, "0_HAT", "( entry v -- entry )", "Values below v become 255."),
        imageWord<maskWord, 1>(175, "0_MASK", "( entry v -- entry )",
                               "Makes the mask: the pixels whose grey value is above v."),
        imageWord<convertScaleAbsWord, 4>(182, "0CVCONVERTSCALEABS", "( entry r1 r2 -- entry )",
                                          "Every value becomes the saturated absolute value of value x r1 + r2."),
    };
}

}  // namespace tarkel
