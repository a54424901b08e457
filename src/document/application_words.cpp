#include "document/application_words.h"

#include "imaging/geometry_words.h"

namespace tarkel {

std::vector<PrimitiveRow> applicationWordRows()
{
    // Table order: _LINEAR _RADIAL _TOGRAY _BRIGHT _CONTRS _POSTER _HAT _MASK _TRACE
    // _REMDUP _SMOOTH _COARSE _DIVBLOB _RANGE CVCONVERTSCALEABS CVDILATE CVERODE CVFLOODFILL
    // CVHAARDETECTOBJECTS CVCREATETREECLASSIFIER CVMORPHOLOGYEX CVMSHIFTFILTERING CVSMOOTH.
    // Each row joins with the subsystem that builds its word, in this order.
    return {
        {"0_LINEAR", Op::Count, &linearWord},
        {"0_RADIAL", Op::Count, &radialWord},
        {"0_TRACE", Op::Count, &traceWord},
    };
}

void installApplicationWords(InterpState& st) { st.applicationRows = applicationWordRows(); }

}  // namespace tarkel
