// The "Contours" tab (CONTDLG): buttons that arm the drawing and picking gestures, the contour
// words with their tracker and edits, the sample-size oval, sample collection and the colour
// toggle.
#pragma once

#include <QWidget>

namespace tarkel {

class Workstation;
enum class ContourOp;
enum class MouseMode;

class ContourTab : public QWidget {
    Q_OBJECT
public:
    ContourTab(Workstation& workstation, QWidget* parent);

private:
    void arm(MouseMode mode, bool picksContour);
    void runWord(ContourOp op);
    void dropSampleOval();
    void putSamples();
    void toggleColour();

    Workstation& ws_;
    // Once the "Sample Size" dialog was answered for a purpose, it is not shown again this run.
    bool ovalSizeAsked_ = false;
    bool sampleSizeAsked_ = false;
};

}  // namespace tarkel
