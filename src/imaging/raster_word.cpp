/*
 * Finds the entry for a raster word, and stops the interpreter line with a message and an error
 * code, either for a bad argument or for failed library work.
 */
#include "imaging/raster_word.h"

namespace tarkel {

ImageEntry* rasterEntryForWord(InterpState& st, int argumentCells)
{
    ImageEntry* entry = imageForWord(st, argumentCells);
    // A null entry is passed back unchanged; only an entry without a raster is reported here.
    if (entry && entry->raster.empty()) {
        raiseError(st, kNoImage);
        return nullptr;
    }
    return entry;
}

void stopWord(InterpState& st, const std::string& message)
{
    reportError(st, message.c_str());
    st.errorCode = kBadArgument;
}

void stopFailedWork(InterpState& st, const std::string& why)
{
    reportError(st, ("Image operation failed: " + why).c_str());
    st.errorCode = kImageOperationFailed;
}

}  // namespace tarkel
