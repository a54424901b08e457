#include "annotation/box_content.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace tarkel {

cv::Mat boxContent(const cv::Mat& raster, const cv::RotatedRect& box, cv::Size size)
{
    const cv::Size patchSize(static_cast<int>(box.size.width), static_cast<int>(box.size.height));
    if (patchSize.width <= 0 || patchSize.height <= 0)
        return cv::Mat::zeros(size, raster.type());
    // The quadrangle map [-sin A, cos A, cx; -cos A, -sin A, cy] is measured from the patch
    // centre; warpAffine measures from the patch's top-left pixel, so shift the offset.
    const double a = box.angle * CV_PI / 180 + CV_PI;
    const double m11 = -std::sin(a), m12 = std::cos(a), m21 = -std::cos(a), m22 = -std::sin(a);
    const double hx = (patchSize.width - 1) * 0.5, hy = (patchSize.height - 1) * 0.5;
    const cv::Matx23d map(m11, m12, box.center.x - m11 * hx - m12 * hy, m21, m22, box.center.y - m21 * hx - m22 * hy);
    cv::Mat patch;
    cv::warpAffine(raster, patch, map, patchSize, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    if (patchSize == size)
        return patch;
    cv::Mat sample;
    const bool shrinking = patchSize.width > size.width && patchSize.height > size.height;
    cv::resize(patch, sample, size, 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
    return sample;
}

}  // namespace tarkel
