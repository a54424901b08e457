/*
 * Measures every open image with measureImage and combines the records into the density tab's
 * figures, then formats them. The object count is summed across images, while the area ratio and
 * the grey means are averaged per image. Optical density is derived from the averaged means, not
 * averaged itself.
 */
#include "densitometry/density_calc.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "densitometry/measurement.h"
#include "densitometry/object_measures.h"
#include "document/app_state.h"
#include "script/text_format.h"

namespace tarkel {

double usablePixelLength(double pixelLength)
{
    // FLT_EPSILON equals 1.1920929e-7. NaN fails both tests, so 0, -2 and NaN all give 1.
    return pixelLength >= FLT_EPSILON && std::isfinite(pixelLength) ? pixelLength : 1.0;
}

DensityCalc calcDensity(const AppState& app, double pixelLength, const GreySource& source)
{
    DensityCalc calc;
    if (app.images.empty())
        return calc;
    double meanLength = 0;
    for (size_t i = 0; i < app.images.size(); ++i) {
        const ImageEntry& entry = *app.images[i];
        // measuredRaster takes page i of the source when one is set. Callers must have checked
        // that the source fits.
        DensityRecord r = measureImage(measuredRaster(app, source, i), entry.contours, entry.mask);
        calc.count += r.count;
        calc.areaRatio += r.areaRatio;
        calc.fgMean += r.fgMean;
        calc.bgMean += r.bgMean;
        meanLength += r.meanLength;
    }
    // Every image weighs the same, however many objects it holds.
    const double images = static_cast<double>(app.images.size());
    calc.areaRatio /= images;
    calc.fgMean /= images;
    calc.bgMean /= images;
    meanLength /= images;
    calc.opticalDensity = opticalDensity(calc.fgMean, calc.bgMean);
    // For example, a mean length of 40 pixels with a pixel length of 0.5 gives 20.
    calc.curveLength = meanLength * usablePixelLength(pixelLength);
    return calc;
}

std::vector<DensityField> densityFields(const DensityCalc& calc)
{
    return {
        {"Objects processed", formatted("%llu", static_cast<unsigned long long>(calc.count))},
        {"Objects area ratio", formatted("%5.3f", calc.areaRatio)},
        {"Background mean gray level", formatted("%5.1f", calc.bgMean)},
        {"Foreground mean gray level", formatted("%5.1f", calc.fgMean)},
        {"Optical density(log10(Fg/Bg)", formatted("%5.3f", calc.opticalDensity)},
        {"Curve length in au", formatted("%g", calc.curveLength)},
    };
}

}  // namespace tarkel
