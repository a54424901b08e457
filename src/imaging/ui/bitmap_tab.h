// The "Bitmap" tab: buttons that run a bitmap word at once, open the tracker, arm a canvas
// gesture, or edit the raster directly (Resize, Crop).
#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QSlider;

namespace tarkel {

class Workstation;

class BitmapTab : public QWidget {
    Q_OBJECT
public:
    BitmapTab(Workstation& workstation, QWidget* parent);

    // Opens the tracker popup over the tab's tracker for AppState::bitmapOp.
    void openTracker();

private:
    void press(int id);
    void armGesture(uint32_t mode);
    void resize();

    Workstation& ws_;
    QSlider* tracker_;
    QCheckBox* all_;
    QLineEdit* width_;
    QLineEdit* height_;
    bool sizeConfirmed_ = false;  // once a size was confirmed, Resize asks no more this run
};

}  // namespace tarkel
