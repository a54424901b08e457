// The borderless popup "BMPTBDLG" holding one trackbar (1016), on which the bitmap tracker and
// the zoom strip run. While it is open every mouse and key event of the program comes to it,
// wherever the pointer is.
#pragma once

#include <QPoint>
#include <QWidget>

#include <optional>

class QMouseEvent;
class QSlider;

namespace tarkel {

class TrackbarPopup : public QWidget {
public:
    TrackbarPopup(int minimum, int maximum);

    // Shows the popup at `geometry`, takes the mouse and the keyboard and puts the cursor on it
    // at `cursorX`.
    void open(QRect geometry, int cursorX);

protected:
    // Putting the cursor there moves the mouse; that move is not the user's and must not change
    // the value (200 pixels cannot give back every value they show).
    bool movedByUser(const QMouseEvent* event);
    void releaseInput();

    QSlider* trackbar_;

private:
    std::optional<QPoint> cursorPutAt_;  // until the mouse first leaves the point it was put at
};

}  // namespace tarkel
