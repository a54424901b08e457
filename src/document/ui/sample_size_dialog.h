// The "Sample Size" dialog: a width and a height, confirmed with OK.
#pragma once

#include <opencv2/core.hpp>

#include <optional>

class QWidget;

namespace tarkel {

// Shows the dialog with the two fields preset; the confirmed values (either may be 0), or
// nothing on Cancel.
std::optional<cv::Size> askSampleSize(QWidget* parent, cv::Size preset);

}  // namespace tarkel
