/*
 * Gathers every subsystem's image-word rows into one list ordered by tableRow and installs them
 * next to the core words. startDocument then runs the line "0" and, only when it succeeds, ties
 * the document to the interpreter.
 */
#include "shell/startup.h"

#include <algorithm>

#include "annotation/contour_filter_words.h"
#include "annotation/contour_shape_words.h"
#include "detection/detection_words.h"
#include "imaging/filter_words.h"
#include "imaging/geometry_words.h"
#include "imaging/intensity_words.h"

namespace tarkel {

std::vector<ImageWordRow> applicationWordRows()
{
    std::vector<ImageWordRow> rows;
    for (std::vector<ImageWordRow> part :
         {geometryWordRows(), intensityWordRows(), filterWordRows(), contourFilterWordRows(), contourShapeWordRows(),
          detectionWordRows()})
        rows.insert(rows.end(), part.begin(), part.end());
    // The sort is stable, so rows with the same tableRow keep the order of the subsystems listed
    // above.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ImageWordRow& a, const ImageWordRow& b) { return a.tableRow < b.tableRow; });
    return rows;
}

void installApplicationWords(InterpState& st) { installImageWords(st, applicationWordRows()); }

bool startDocument(AppState& app, InterpState& st)
{
    installApplicationWords(st);
    // A true result from evaluateLine means the line failed. attachInterpreter is then skipped.
    if (evaluateLine(st, "0"))
        return false;
    attachInterpreter(app, st);
    return true;
}

}  // namespace tarkel
