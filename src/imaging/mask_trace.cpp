#include "imaging/mask_trace.h"

#include <opencv2/imgproc.hpp>

#include <cassert>

#include "document/app_state.h"

namespace tarkel {

void traceMask(ImageEntry& entry, int upperThreshold, bool all)
{
    assert(!entry.mask.empty());
    cv::Mat edges = entry.mask.clone();
    // A frame on the border closes objects that touch the edge of the image.
    cv::rectangle(edges, cv::Point(1, 1), cv::Point(edges.cols - 1, edges.rows - 1), cv::Scalar(255), 3, cv::LINE_8);
    cv::Canny(edges, edges, 1, upperThreshold, 3);
    cv::dilate(edges, edges, cv::Mat());
    std::vector<std::vector<cv::Point>> outlines;
    cv::findContours(edges, outlines, all ? cv::RETR_LIST : cv::RETR_EXTERNAL, cv::CHAIN_APPROX_TC89_KCOS);

    std::vector<Contour> chain;
    chain.reserve(outlines.size());
    for (auto& points : outlines)
        chain.push_back(Contour{std::move(points), 0});
    entry.contours = std::move(chain);
    entry.selectedContour = 0;  // a new chain: no number names what was selected
    entry.mask.release();
}

}  // namespace tarkel
