// The "Contours" tab (CONTDLG): buttons that arm the drawing and picking gestures, the contour
// words with their tracker and edits, the sample-size oval, sample collection and the colour
// toggle.
#pragma once

#include <QWidget>

#include <opencv2/core.hpp>

#include <vector>

class QCheckBox;
class QLineEdit;
class QSlider;

namespace tarkel {

class ColourButton;
struct EnableState;
class Workstation;
enum class ContourOp;
enum class MouseMode;

class ContourTab : public QWidget {
    Q_OBJECT
public:
    ContourTab(Workstation& workstation, QWidget* parent);

    // The "Size min-max" edits take the extent of a finished rectangle.
    void setSampleSize(cv::Size size);
    void applyEnabling(const EnableState& state);

private:
    void arm(MouseMode mode, bool picksContour);
    void runWord(ContourOp op);
    void dropSampleOval();
    void putSamples();
    void toggleColour();

    Workstation& ws_;
    std::vector<QWidget*> drawing_;          // enabled with a raster
    std::vector<QWidget*> outlineControls_;  // enabled with an outline
    QSlider* strength_;
    QLineEdit* sizeMin_;
    QLineEdit* sizeMax_;
    QCheckBox* fit_;
    QLineEdit* defectMin_;
    QLineEdit* defectMax_;
    ColourButton* colour_;
    // Once the "Sample Size" dialog was answered for a purpose, it is not shown again this run.
    bool ovalSizeAsked_ = false;
    bool sampleSizeAsked_ = false;
};

}  // namespace tarkel
