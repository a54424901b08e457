// The "Haar" tab (HAARDLG): training and detection parameters. Its buttons stay disabled until
// the detection words are wired to them; the edits and the boosting combo are settings already,
// and the contour tab's "Put" reads and writes the sample size through the workstation.
#pragma once

#include <QWidget>

#include <opencv2/core.hpp>

#include <vector>

class QLineEdit;

namespace tarkel {

struct EnableState;

class HaarTab : public QWidget {
    Q_OBJECT
public:
    explicit HaarTab(QWidget* parent);

    // The "Sample size" edits; 0 for an empty or unreadable one.
    cv::Size sampleSize() const;
    void setSampleSize(cv::Size size);
    void applyEnabling(const EnableState& state);

    // Whether "Start" and "Detect" do anything yet: the refresh enables the tab only then.
    static constexpr bool kActionsWired = false;

private:
    std::vector<QWidget*> training_;   // enabled with several images open
    std::vector<QWidget*> detection_;  // enabled with a raster
    QLineEdit* sampleWidth_;
    QLineEdit* sampleHeight_;
};

}  // namespace tarkel
