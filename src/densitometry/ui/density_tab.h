// The "Density" tab (STATDLG): "Calc" measures every open image into the result fields;
// "Results" saves the table of every object and the table of every image; "Measure on" chooses
// a stack whose pages give the grey levels instead of the images' own (16-bit and float pages
// in their own values); the pixel length edit and the histogram box.
#pragma once

#include <QWidget>

#include <vector>

class QLineEdit;
class QPushButton;

#include <string>

#include "densitometry/grey_source.h"
#include "densitometry/histogram.h"

namespace tarkel {

struct EnableState;
class HistogramBox;
class Workstation;

class DensityTab : public QWidget {
    Q_OBJECT
public:
    DensityTab(Workstation& workstation, QWidget* parent);

    void showHistogram(const Histogram& bins);
    // Edit 1008 read as a real number; 0 when empty or unreadable.
    double pixelLength() const;
    void applyEnabling(const EnableState& state);

private:
    void calc();
    void saveResults();
    void chooseMeasuredFile();
    // The chosen stack when it fits the open images; false (after a warning) when it does not.
    bool usableSource();

    Workstation& ws_;
    QPushButton* calc_;
    std::vector<QLineEdit*> resultFields_;
    QPushButton* results_;
    QPushButton* measureOn_;
    QLineEdit* measuredFile_;
    std::string measuredPath_;
    GreySource grey_;
    int measuredFilter_ = 0;
    QLineEdit* lengthEdit_;
    HistogramBox* histogram_;
};

}  // namespace tarkel
