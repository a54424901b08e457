#include "imaging/geometry_words.h"

#include "document/app_state.h"
#include "imaging/mask_trace.h"
#include "imaging/raster_word.h"
#include "imaging/shading.h"

namespace tarkel {

namespace {
// The shading loops are our own and read 8-bit pixels only.
ImageEntry* shadingEntryForWord(InterpState& st, int argumentCells)
{
    ImageEntry* entry = rasterEntryForWord(st, argumentCells);
    if (entry && entry->raster.depth() != CV_8U) {
        raiseError(st, kNoImage);
        return nullptr;
    }
    return entry;
}
}  // namespace

void linearWord(InterpState& st)
{
    ImageEntry* entry = shadingEntryForWord(st, 2);
    if (!entry)
        return;
    const int angle = st.stackPointer[-2], strength = st.stackPointer[-1];
    if (runImageWork(st, [&] { linearShading(entry->raster, angle, strength); }))
        st.stackPointer -= 2;
}

void radialWord(InterpState& st)
{
    ImageEntry* entry = shadingEntryForWord(st, 1);
    if (!entry)
        return;
    const int strength = st.stackPointer[-1];
    if (runImageWork(st, [&] { radialShading(entry->raster, strength); }))
        st.stackPointer -= 1;
}

void traceWord(InterpState& st)
{
    ImageEntry* entry = imageForWord(st, 2);
    if (!entry)
        return;
    if (entry->mask.empty()) {
        raiseError(st, kNoMask);
        return;
    }
    const int threshold = st.stackPointer[-2];
    const bool all = st.stackPointer[-1] != 0;
    if (runImageWork(st, [&] { traceMask(*entry, threshold, all); }))
        st.stackPointer -= 2;
}

}  // namespace tarkel
