// The per-object results table and the per-image summary table of the open images: each
// object's measurements, and each image's density record before the density tab averages them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "densitometry/grey_source.h"
#include "densitometry/measurement.h"
#include "densitometry/object_measures.h"

namespace tarkel {

struct AppState;

struct ObjectRow {
    int image = 0;    // index in the open images, from 0
    int contour = 0;  // number in the image's chain, from 1
    int colour = 0;
    ObjectMeasure measure;
    double opticalDensity = 0;  // of the object's mean against its image's background mean
};

struct ImageRow {
    int image = 0;
    DensityRecord record;
    double opticalDensity = 0;
};

struct ResultsTables {
    std::vector<std::string> paths;  // of every open image, by index
    std::vector<ObjectRow> objects;  // every contour of every image, in image and chain order
    std::vector<ImageRow> images;
    double pixelLength = 1;  // user units per pixel (1 when the given one counts as none)
};

// Called after each image with the images done and the total; returning false stops the work.
using ResultsProgress = std::function<bool(size_t done, size_t total)>;

// Measures every open image on the source, which must fit. False when the progress
// callback stopped it; the tables then hold the images done so far.
bool buildResultsTables(const AppState& app, const GreySource& source, double pixelLength, ResultsTables& tables,
                        const ResultsProgress& progress = {});

}  // namespace tarkel
