// The "Bitmap" tab: buttons that run a bitmap word at once, open the tracker, arm a canvas
// gesture, or edit the raster directly (Resize, Crop).
#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QSlider;

namespace tarkel {

class Workstation;
struct BitmapTool;
enum class BitmapOp;
enum class MouseMode;

class BitmapTab : public QWidget {
    Q_OBJECT
public:
    BitmapTab(Workstation& workstation, QWidget* parent);

    // Opens the tracker popup over the tab's tracker for the tool's operation.
    void openTracker(const BitmapTool& tool);

private:
    void press(BitmapOp op);
    void armGesture(MouseMode mode);
    void resize();

    Workstation& ws_;
    QSlider* tracker_;
    QCheckBox* all_;
    QLineEdit* width_;
    QLineEdit* height_;
    bool sizeConfirmed_ = false;  // once a size was confirmed, Resize asks no more this run
};

}  // namespace tarkel
