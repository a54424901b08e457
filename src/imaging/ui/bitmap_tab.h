// The "Bitmap" tab: buttons that run a bitmap word at once, open the tracker, arm a canvas
// gesture, or edit the raster directly (Resize, Crop).
#pragma once

#include <QWidget>

#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;

namespace tarkel {

class Workstation;
struct BitmapOperation;
struct BitmapTool;
struct EnableState;
enum class MouseMode;

class BitmapTab : public QWidget {
    Q_OBJECT
public:
    BitmapTab(Workstation& workstation, QWidget* parent);

    // Opens the tracker popup over the tab's tracker for the tool's operation.
    void openTracker(const BitmapTool& tool);
    void applyEnabling(const EnableState& state);

private:
    // Arms the canvas gesture the operation waits for, or opens its tracker, or runs it.
    void press(const BitmapOperation* op, MouseMode arms);
    void armGesture(MouseMode mode);
    void resize();

    Workstation& ws_;
    std::vector<QPushButton*> operations_;  // the buttons of the operation groups
    QSlider* tracker_;
    QCheckBox* all_;
    QPushButton* trace_;
    QPushButton* resize_;
    QLineEdit* width_;
    QLineEdit* height_;
    QPushButton* crop_;
    bool sizeConfirmed_ = false;  // once a size was confirmed, Resize asks no more this run
};

}  // namespace tarkel
