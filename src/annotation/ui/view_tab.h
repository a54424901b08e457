// The "View" tab (VIEWDLG): the zoom factor and its tracking strip, finding a label, placing a
// label, the contour-number labels and printing.
#pragma once

#include <QWidget>

#include <vector>

#include "annotation/annotation.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace tarkel {

struct EnableState;
class Workstation;

class ViewTab : public QWidget {
    Q_OBJECT
public:
    ViewTab(Workstation& workstation, QWidget* parent);

    // The label list of combo 1002, each item carrying its label's index.
    void showLabels(const std::vector<Label>& labels);
    // A placed label waits for its text: the label edit is enabled and takes the focus.
    void focusLabelEdit();
    // Edit 1000 shows a zoom changed on the canvas (wheel, keys).
    void showZoom(double zoom);
    void applyEnabling(const EnableState& state);

private:
    void findLabel(int item);
    void postLabel();
    void numberLabels(bool on);

    Workstation& ws_;
    QLineEdit* zoom_;
    QPushButton* tracking_;
    QComboBox* labels_;
    QLineEdit* text_;
    QPushButton* post_;
    QCheckBox* numbers_;
    QPushButton* print_;
};

}  // namespace tarkel
