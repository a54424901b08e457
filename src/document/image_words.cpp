/*
 * Installs the image words' rows into the interpreter and gives their routines shared ways to
 * demand pixels and to stop a line with an error code.
 */
#include "document/image_words.h"

#include <algorithm>
#include <cassert>

namespace tarkel {

void installImageWords(InterpState& st, const std::vector<ImageWordRow>& rows)
{
    // Rows must come in table order; this check runs only when NDEBUG is not defined.
    assert(std::is_sorted(rows.begin(), rows.end(),
                          [](const ImageWordRow& a, const ImageWordRow& b) { return a.tableRow < b.tableRow; }));
    st.applicationRows.clear();
    for (const ImageWordRow& row : rows)
        st.applicationRows.push_back({row.flaggedName, row.routine});
}

bool needRaster(InterpState& st, const ImageEntry& entry)
{
    if (!entry.raster.empty())
        return true;
    raiseError(st, kNoImage);
    return false;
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
