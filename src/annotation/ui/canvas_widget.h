// The canvas: the current image's display image zoomed and scrolled, the mask laid over it,
// the rubber bands of the gesture in progress, and the mouse driving the gestures.
#pragma once

#include <QAbstractScrollArea>
#include <QCursor>
#include <QImage>

#include <opencv2/core.hpp>

class QPainter;
class QScrollBar;

namespace tarkel {

class Workstation;
struct GestureOutcome;

class CanvasWidget : public QAbstractScrollArea {
    Q_OBJECT
public:
    CanvasWidget(Workstation& workstation, QWidget* parent);

    // Sets the scroll bars from AppState's zoom and positions and repaints (erasing the
    // background): the last step of the full refresh, also after a zoom change.
    void updateView();
    // Repaints at once from the display image, without the full refresh (tracker previews).
    void repaintNow();
    // What a repaint of the whole client area paints, at the client size (printing).
    QImage renderView();
    // The live picture of a video preview covers the client area until the preview ends.
    void showVideoFrame(const QImage& frame);
    void endVideo();
    bool showsVideo() const { return !videoFrame_.isNull(); }
    // The tracking tooltip that follows the mouse with the mode prompt.
    void setTrackingTip(bool on);
    bool trackingTip() const { return trackingTip_; }

    // A new zoom that keeps the image point under `anchor` (a viewport point) in place where
    // the view can scroll; the zoom edit follows through zoomChanged.
    void setZoom(double zoom, QPoint anchor);
    // About the middle of the view: a zoom, `steps` steps of the View tab's zoom, the largest
    // step at which the whole image fits.
    void zoomAtMiddle(double zoom);
    void stepZoom(int steps);
    void fitZoom();

signals:
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void paintView(QPainter& painter, QSize client);
    cv::Point imageOrigin() const;
    void setScrollBar(QScrollBar* bar, int& position, int zoomed, int page);
    void scrollAction(QScrollBar* bar, int action, int zoomed, int client);
    void followClick(const GestureOutcome& outcome);
    bool startsDrag(const QMouseEvent* event) const;

    Workstation& ws_;
    QImage videoFrame_;
    bool trackingTip_ = false;
    bool settingBars_ = false;  // the bars are being set from AppState, not moved by the user
    int wheelAngle_ = 0;        // turned but not yet a whole notch (fine-grained wheels)
    bool spaceHeld_ = false;    // Space with the left button drags the image
    bool dragging_ = false;
    QPoint dragFrom_;  // where the drag started, and the scroll positions then
    QPoint dragScroll_;
    QCursor cursorBeforeDrag_;
};

}  // namespace tarkel
