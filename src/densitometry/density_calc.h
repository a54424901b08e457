// "Calc" of the density tab: every open image measured, the records averaged, the optical
// density and the outline length in user units derived, and the fields' texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "densitometry/grey_source.h"

namespace tarkel {

struct AppState;

struct DensityCalc {
    int64_t count = 0;     // objects of all images together
    double areaRatio = 0;  // the rest are means over the images
    double bgMean = 0;
    double fgMean = 0;
    double opticalDensity = 0;  // log10(fgMean / bgMean), 0 when either mean is (near) zero
    double curveLength = 0;     // mean outline length times the pixel length
};

// A pixel length below 1.1920929e-7 (0 and negative ones included) or not finite counts as 1,
// so that the length comes out in pixels.
double usablePixelLength(double pixelLength);

// Grey levels from the source, which must fit the open images. Without images the result is
// all zeros.
DensityCalc calcDensity(const AppState& app, double pixelLength, const GreySource& source = {});

struct DensityField {
    const char* name;  // the field's tooltip
    std::string text;  // what the field shows
};

// The six result fields of the tab, in their order on the tab.
std::vector<DensityField> densityFields(const DensityCalc& calc);

}  // namespace tarkel
