/*
 * Parses MIN-MAX ranges and removes the contours whose object falls outside a filter. Each
 * contour's object is rebuilt with objectPixels, from its fill and the image's mask, for every
 * test. Chains that lose nothing are left untouched.
 */
#include "densitometry/object_filters.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "densitometry/object_measures.h"
#include "document/app_state.h"

namespace tarkel {

namespace {

bool keeps(const ImageEntry& entry, const Contour& contour, ObjectFilter filter, const KeepRange& range)
{
    // The object is recomputed for every contour on each filter run; nothing is cached.
    const ObjectPixels object = objectPixels(contour, entry.mask, entry.raster);
    auto within = [&](double value) { return value >= range.low && value <= range.high; };
    switch (filter) {
    // The area is the pixel count after masking, not the outline's full fill.
    case ObjectFilter::Area: return within(object.area);
    case ObjectFilter::Circularity: return within(circularity(object));
    case ObjectFilter::Edges: return !touchesEdge(object, entry.raster.size());
    }
    // Reached only for a value outside the three listed filters.
    return true;
}

}  // namespace

// Read without the locale, so that "0.5-1" means the same in every language.
bool parseKeepRange(const std::string& text, KeepRange& range)
{
    const char* end = text.data() + text.size();
    double low = 0, high = 0;
    // from_chars accepts a leading minus and "inf", but not a leading plus or space. For "0.5-1",
    // low is 0.5 and dash points at the '-'.
    auto [dash, lowError] = std::from_chars(text.data(), end, low);
    if (lowError != std::errc() || dash == end || *dash != '-')
        return false;
    auto [last, highError] = std::from_chars(dash + 1, end, high);
    // NaN is refused, so every range compares normally. "30-inf" gives high = infinity, and "5-3"
    // is refused.
    if (highError != std::errc() || last != end || std::isnan(low) || std::isnan(high) || low > high)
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
            if (keeps(*entry, contour, filter, range))
                kept.push_back(contour);
        // Unchanged chains are skipped, so only images that lost contours have their chain
        // replaced.
        if (kept.size() == entry->contours.size())
            continue;
        removed += entry->contours.size() - kept.size();
        replaceChain(*entry, std::move(kept));
    }
    return removed;
}

}  // namespace tarkel
