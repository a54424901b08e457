// The "Bitmap" tab: buttons that run a bitmap word at once, open the tracker, arm a canvas
// gesture, or edit the raster directly (Resize, Crop).
#pragma once

#include <QWidget>

namespace tarkel {

class Workstation;

class BitmapTab : public QWidget {
    Q_OBJECT
public:
    BitmapTab(Workstation& workstation, QWidget* parent);

    // Opens the tracker popup over the tab's tracker for AppState::bitmapOp.
    void openTracker();

private:
    Workstation& ws_;
};

}  // namespace tarkel
