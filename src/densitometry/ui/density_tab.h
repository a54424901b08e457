// The "Density" tab (STATDLG): "Calc" measures every open image into the result fields;
// "Results" saves the table of every object and the table of every image; the pixel length
// edit and the histogram box.
#pragma once

#include <QWidget>

#include <vector>

class QLineEdit;
class QPushButton;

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

    Workstation& ws_;
    QPushButton* calc_;
    std::vector<QLineEdit*> resultFields_;
    QPushButton* results_;
    QLineEdit* lengthEdit_;
    HistogramBox* histogram_;
};

}  // namespace tarkel
