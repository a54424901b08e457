// The "Haar" tab (HAARDLG): "Start" writes the sample file of the open images and trains a
// cascade with the tab's values; "Detect" runs a cascade over the current image. Both go
// through the recorded command line. The contour tab's "Put" reads and writes the sample size
// through the workstation.
#pragma once

#include <QWidget>

#include <opencv2/core.hpp>

#include <vector>

class QComboBox;
class QLineEdit;

namespace tarkel {

struct EnableState;
class Workstation;

class HaarTab : public QWidget {
    Q_OBJECT
public:
    HaarTab(Workstation& ws, QWidget* parent);

    // The "Sample size" edits; 0 for an empty or unreadable one.
    cv::Size sampleSize() const;
    void setSampleSize(cv::Size size);
    void applyEnabling(const EnableState& state);


private:
    void showFirstValues();
    void start();
    void detect();

    Workstation& ws_;
    std::vector<QWidget*> training_;   // enabled with several images open
    std::vector<QWidget*> detection_;  // enabled with a raster
    QLineEdit* sampleWidth_;
    QLineEdit* sampleHeight_;
    QComboBox* boosting_;
};

}  // namespace tarkel
