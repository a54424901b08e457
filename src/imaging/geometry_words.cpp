/*
 * Wraps the shading correction and mask tracing routines as interpreter words, each listed with
 * its number, name, stack effect and help text. Every word first checks what its routine needs
 * from the entry (a raster, an 8-bit raster or a mask) and reads its arguments where they lie on
 * the stack. It then runs the routine through runImageWork, so an OpenCV exception or a failed
 * allocation stops the line instead of escaping the interpreter.
 */
#include "imaging/geometry_words.h"

#include "document/image_words.h"
#include "imaging/mask_trace.h"
#include "imaging/shading.h"

namespace tarkel {

namespace {

// The shading loops are our own and read 8-bit pixels only.
bool needShadingRaster(InterpState& st, const ImageEntry& entry)
{
    if (!needRaster(st, entry))
        return false;
    // A raster of any other depth is reported with the same "no image" code as a missing raster.
    if (entry.raster.depth() != CV_8U) {
        raiseError(st, kNoImage);
        return false;
    }
    return true;
}

bool linearWord(InterpState& st, ImageEntry& entry)
{
    if (!needShadingRaster(st, entry))
        return false;
    // Argument 0 is the top of the stack: for "( entry angle v -- entry )" the strength is v and
    // the angle is the cell below it.
    const int angle = cellArgument(st, 1), strength = cellArgument(st, 0);
    return runImageWork(st, [&] { linearShading(entry.raster, angle, strength); });
}

bool radialWord(InterpState& st, ImageEntry& entry)
{
    if (!needShadingRaster(st, entry))
        return false;
    const int strength = cellArgument(st, 0);
    return runImageWork(st, [&] { radialShading(entry.raster, strength); });
}

bool traceWord(InterpState& st, ImageEntry& entry)
{
    // Tracing reads only the mask, so no raster is required; a missing mask stops the word before
    // any argument is read.
    if (entry.mask.empty()) {
        raiseError(st, kNoMask);
        return false;
    }
    const int threshold = cellArgument(st, 1);
    // Any non-zero value counts as true, not only 1.
    const bool all = cellArgument(st, 0) != 0;
    return runImageWork(st, [&] { traceMask(entry, threshold, all); });
}

bool outlineWord(InterpState& st, ImageEntry& entry)
{
    if (!needRaster(st, entry))
        return false;
    // Unlike tracing, outlining requires both a raster and a mask.
    if (entry.mask.empty()) {
        raiseError(st, kNoMask);
        return false;
    }
    const int minimumPixels = cellArgument(st, 0);
    return runImageWork(st, [&] { outlineMaskParts(entry, minimumPixels); });
}

}  // namespace

std::vector<ImageWordRow> geometryWordRows()
{
    return {
        imageWord<linearWord, 2>(168, "0_LINEAR", "( entry angle v -- entry )",
                                 "Evens out shading that grows along the direction angle (degrees), with strength v."),
        imageWord<radialWord, 1>(169, "0_RADIAL", "( entry v -- entry )",
                                 "Evens out shading that grows from the centre outwards, with strength v."),
        imageWord<traceWord, 2>(
            176, "0_TRACE", "( entry t all -- entry )",
            "Outlines the objects of the mask as a new contour chain; t is the upper edge threshold, all 1 keeps inner outlines too."),
        imageWord<outlineWord, 1>(191, "0_OUTLINE", "( entry n -- entry )",
                                  "Outlines each connected part of the mask's objects of n pixels or more as one contour, in place of the chain."),
    };
}

}  // namespace tarkel
