#include "densitometry/object_filters.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "densitometry/object_measures.h"
#include "document/app_state.h"

namespace tarkel {

namespace {

bool keeps(const Contour& contour, cv::Size size, ObjectFilter filter, const KeepRange& range)
{
    auto within = [&](double value) { return value >= range.low && value <= range.high; };
    switch (filter) {
    case ObjectFilter::Area:
        return within(coveredArea(contour, size));
    case ObjectFilter::Circularity:
        return within(circularity(contour));
    case ObjectFilter::Edges:
        return !touchesEdge(contour, size);
    }
    return true;
}

}  // namespace

bool parseKeepRange(const std::string& text, KeepRange& range)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    double low = std::strtod(begin, &end);
    if (end == begin || *end != '-' || errno)
        return false;
    const char* second = end + 1;
    double high = std::strtod(second, &end);
    if (end == second || *end || errno || std::isnan(low) || std::isnan(high) || low > high)
        return false;
    range = {low, high};
    return true;
}

size_t filterObjects(AppState& app, ObjectFilter filter, const KeepRange& range)
{
    size_t removed = 0;
    for (const auto& entry : app.images) {
        std::vector<Contour> kept;
        kept.reserve(entry->contours.size());
        for (const Contour& contour : entry->contours)
            if (keeps(contour, entry->raster.size(), filter, range))
                kept.push_back(contour);
        if (kept.size() == entry->contours.size())
            continue;
        removed += entry->contours.size() - kept.size();
        replaceChain(*entry, std::move(kept));
    }
    return removed;
}

}  // namespace tarkel
