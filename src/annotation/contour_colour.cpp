/*
 * Flips the outline colour of the current image's contours between black and white, keeping the
 * shared current colour and each contour in step.
 */
#include "annotation/contour_colour.h"

#include "document/app_state.h"

namespace tarkel {

bool toggleContourColour(AppState& app)
{
    ImageEntry* entry = app.current;
    if (!entry || entry->raster.empty() || (entry->contours.empty() && entry->labels.empty()))
        return false;
    app.currentColour = app.currentColour == 0 ? 16777215 : 0;
    for (Contour& contour : entry->contours)
        contour.colour = app.currentColour;
    return true;
}

}  // namespace tarkel
