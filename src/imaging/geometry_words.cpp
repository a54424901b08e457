#include "imaging/geometry_words.h"

#include <new>

#include "document/app_state.h"
#include "imaging/mask_trace.h"
#include "imaging/shading.h"

namespace tarkel {

namespace {

// The entry under `argumentCells` arguments when it holds an 8-bit raster to work on.
ImageEntry* rasterForWord(InterpState& st, int argumentCells)
{
    ImageEntry* entry = imageForWord(st, argumentCells);
    if (entry && (entry->raster.empty() || entry->raster.depth() != CV_8U)) {
        raiseError(st, kNoImage);
        return nullptr;
    }
    return entry;
}

// Runs the work of a word; what OpenCV throws (a raster too large to warp, say) stops the line.
template <class Work>
bool guarded(InterpState& st, Work work)
{
    try {
        work();
        return true;
    } catch (const cv::Exception&) {
    } catch (const std::bad_alloc&) {
    }
    raiseError(st, kImageOperationFailed);
    return false;
}

}  // namespace

void linearWord(InterpState& st)
{
    ImageEntry* entry = rasterForWord(st, 2);
    if (!entry)
        return;
    const int angle = st.stackPointer[-2], strength = st.stackPointer[-1];
    if (guarded(st, [&] { linearShading(entry->raster, angle, strength); }))
        st.stackPointer -= 2;
}

void radialWord(InterpState& st)
{
    ImageEntry* entry = rasterForWord(st, 1);
    if (!entry)
        return;
    const int strength = st.stackPointer[-1];
    if (guarded(st, [&] { radialShading(entry->raster, strength); }))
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
    if (guarded(st, [&] { traceMask(*entry, threshold, all); }))
        st.stackPointer -= 2;
}

}  // namespace tarkel
