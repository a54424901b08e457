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

void outlineMaskParts(ImageEntry& entry, int minimumPixels)
{
    assert(!entry.mask.empty());
    // A ground frame around the mask: the border pixels of a part are then boundary pixels.
    cv::Mat objects;
    cv::copyMakeBorder(entry.mask == 0, objects, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat labels, stats, centres;
    cv::connectedComponentsWithStats(objects, labels, stats, centres, 8, CV_32S);
    // Two levels: outer boundaries of the parts, and their holes; a part inside a hole is outer again.
    std::vector<std::vector<cv::Point>> outlines;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(objects, outlines, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE, cv::Point(-1, -1));

    std::vector<Contour> chain;
    for (size_t i = 0; i < outlines.size(); ++i) {
        if (hierarchy[i][3] >= 0)
            continue;  // a hole
        const cv::Point first = outlines[i].front() + cv::Point(1, 1);
        if (stats.at<int>(labels.at<int>(first), cv::CC_STAT_AREA) < minimumPixels)
            continue;
        chain.push_back(Contour{std::move(outlines[i]), 0});
    }
    entry.contours = std::move(chain);
    entry.selectedContour = 0;
    entry.mask.release();
}

}  // namespace tarkel
