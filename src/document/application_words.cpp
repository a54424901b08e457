#include "document/application_words.h"

#include "annotation/contour_filter_words.h"
#include "annotation/contour_shape_words.h"
#include "imaging/filter_words.h"
#include "imaging/geometry_words.h"
#include "imaging/intensity_words.h"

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
        {"0_TOGRAY", Op::Count, &toGrayWord},
        {"0_BRIGHT", Op::Count, &brightWord},
        {"0_CONTRS", Op::Count, &contrastWord},
        {"0_POSTER", Op::Count, &posterWord},
        {"0_HAT", Op::Count, &hatWord},
        {"0_MASK", Op::Count, &maskWord},
        {"0_TRACE", Op::Count, &traceWord},
        {"0_REMDUP", Op::Count, &remdupWord},
        {"0_SMOOTH", Op::Count, &smoothContoursWord},
        {"0_COARSE", Op::Count, &coarseWord},
        {"0_DIVBLOB", Op::Count, &divideBlobsWord},
        {"0_RANGE", Op::Count, &rangeWord},
        {"0CVCONVERTSCALEABS", Op::Count, &convertScaleAbsWord},
        {"0CVDILATE", Op::Count, &dilateWord},
        {"0CVERODE", Op::Count, &erodeWord},
        {"0CVFLOODFILL", Op::Count, &floodFillWord},
        {"0CVMORPHOLOGYEX", Op::Count, &morphologyWord},
        {"0CVMSHIFTFILTERING", Op::Count, &meanShiftWord},
        {"0CVSMOOTH", Op::Count, &smoothWord},
    };
}

void installApplicationWords(InterpState& st) { st.applicationRows = applicationWordRows(); }

}  // namespace tarkel
