/*
 * Scales samples of any depth linearly onto 8-bit values and words the result for the console.
 * widenToFiniteRange grows a caller-held low/high over finite values, so that a caller can pool
 * several pages before mapRangeToEightBits applies one map to each. mapToEightBits does both steps
 * for one Mat and stores the range in the DepthMapping that depthMappingLine later prints.
 */
#include "document/depth_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace tarkel {

namespace {

template <typename T>
void widenFinite(const cv::Mat& samples, double& low, double& high)
{
    // Channels are interleaved, so one row holds cols × channels values of T; the Mat's depth must
    // match T.
    const std::size_t perRow = static_cast<std::size_t>(samples.cols) * samples.channels();
    for (int y = 0; y < samples.rows; ++y) {
        const T* row = samples.ptr<T>(y);
        for (std::size_t i = 0; i < perRow; ++i) {
            const double v = row[i];
            if (std::isfinite(v)) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
    }
}

// Values that are not finite take the value `low`, so that they map to 0.
template <typename T>
cv::Mat finiteOnly(const cv::Mat& samples, double low)
{
    // Works on a copy, so the caller's samples keep their NaNs and infinities.
    cv::Mat out = samples.clone();
    const std::size_t perRow = static_cast<std::size_t>(out.cols) * out.channels();
    for (int y = 0; y < out.rows; ++y) {
        T* row = out.ptr<T>(y);
        for (std::size_t i = 0; i < perRow; ++i)
            if (!std::isfinite(row[i]))
                row[i] = static_cast<T>(low);
    }
    return out;
}

}  // namespace

void widenToFiniteRange(const cv::Mat& samples, double& low, double& high)
{
    const int depth = samples.depth();
    if (depth == CV_32F) {
        widenFinite<float>(samples, low, high);
    } else if (depth == CV_64F) {
        widenFinite<double>(samples, low, high);
    } else {  // whole numbers: cv::minMaxLoc is exact and quick, and there is no NaN to skip
        double a = 0, b = 0;
        // reshape(1) views all channels as one, since minMaxLoc takes single-channel input.
        cv::minMaxLoc(samples.reshape(1), &a, &b);
        low = std::min(low, a);
        high = std::max(high, b);
    }
}

cv::Mat mapRangeToEightBits(const cv::Mat& samples, double low, double high)
{
    // Also true for an empty range (low > high) or a NaN bound.
    if (!(high > low))
        return cv::Mat(samples.size(), CV_8UC(samples.channels()), cv::Scalar::all(0));
    // Example: low 112 and high 3870 give a scale of about 0.0679, so 112 maps to 0 and 3870 to
    // 255; convertTo rounds and saturates.
    const double scale = 255.0 / (high - low);
    cv::Mat out;
    const int depth = samples.depth();
    if (depth == CV_32F)
        finiteOnly<float>(samples, low).convertTo(out, CV_8U, scale, -low * scale);
    else if (depth == CV_64F)
        finiteOnly<double>(samples, low).convertTo(out, CV_8U, scale, -low * scale);
    else
        samples.convertTo(out, CV_8U, scale, -low * scale);
    return out;
}

cv::Mat mapToEightBits(const cv::Mat& samples, DepthMapping& mapping)
{
    double low = std::numeric_limits<double>::infinity(), high = -low;
    widenToFiniteRange(samples, low, high);
    // The bounds are still +inf and -inf here; 0..0 then makes an all-zero page.
    if (low > high)
        low = high = 0;  // nothing finite
    mapping.low = low;
    mapping.high = high;
    return mapRangeToEightBits(samples, low, high);
}

std::string depthMappingLine(const std::string& path, const DepthMapping& mapping)
{
    // Float depths print with %g, whole-number depths with no decimals.
    const bool floats = mapping.depth.find("float") != std::string::npos;
    char range[96];
    if (floats)
        std::snprintf(range, sizeof range, "%g..%g", mapping.low, mapping.high);
    else
        std::snprintf(range, sizeof range, "%.0f..%.0f", mapping.low, mapping.high);
    // Page 3 with pages 4 reads "pages 3 to 6".
    const std::string pages = mapping.pages > 1 ? " pages " + std::to_string(mapping.page) + " to " +
                                                      std::to_string(mapping.page + mapping.pages - 1)
                                                : " page " + std::to_string(mapping.page);
    return std::filesystem::path(path).filename().string() + ": " + mapping.depth + pages + " mapped " + range +
           " to 0..255";
}

}  // namespace tarkel
