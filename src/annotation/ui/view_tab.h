// The "View" tab (VIEWDLG): the zoom factor and its tracking strip, finding a label, placing a
// label, the contour-number labels and printing.
#pragma once

#include <QWidget>

#include <vector>

#include "annotation/annotation.h"

namespace tarkel {

class Workstation;

class ViewTab : public QWidget {
    Q_OBJECT
public:
    ViewTab(Workstation& workstation, QWidget* parent);

    // The label list of combo 1002, each item carrying its label's index.
    void showLabels(const std::vector<Label>& labels);

private:
    void findLabel(int item);
    void postLabel();
    void numberLabels(bool on);

    Workstation& ws_;
};

}  // namespace tarkel
