/*
 * Runs a borderless popup strip whose mouse x sets the zoom live. Each move updates the strip's
 * trackbar, the zoom edit and the canvas scroll positions; a key or mouse press ends tracking and
 * refreshes the view.
 */
#include "annotation/ui/zoom_strip.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>

#include "annotation/canvas_view.h"
#include "annotation/ui/canvas_widget.h"
#include "document/app_state.h"
#include "document/ui/trackbar_popup.h"
#include "document/ui/workstation.h"

namespace tarkel {

namespace {

class ZoomStrip : public TrackbarPopup {
public:
    ZoomStrip(Workstation& workstation, QLineEdit* zoomEdit)
        : TrackbarPopup(1, 100), ws_(workstation), zoomEdit_(zoomEdit)
    {
        // The slider starts at the current zoom, so the strip opens showing the zoom already in
        // use.
        trackbar_->setValue(zoomSteps(ws_.viewState().zoom));
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!movedByUser(event))
            return;
        double zoom = zoomFromStrip(event->position().toPoint().x());
        trackbar_->setValue(zoomSteps(zoom));
        if (zoomEdit_)
            zoomEdit_->setText(QString::fromStdString(zoomText(zoom)));
        CanvasWidget* canvas = ws_.canvas();
        // An unchanged zoom or an absent canvas leaves the view untouched; only the trackbar and
        // edit were updated.
        if (zoom == ws_.viewState().zoom || !canvas)
            return;
        // The view stays centred on the same image point.
        QSize page = canvas->viewport()->size();
        ViewState& view = ws_.viewState();
        // Both scroll positions are rescaled from the old view.zoom, so view.zoom must be assigned
        // only after these two lines.
        view.hScrollPos = rezoomScrollPosition(view.zoom, zoom, page.width(), view.hScrollPos);
        view.vScrollPos = rezoomScrollPosition(view.zoom, zoom, page.height(), view.vScrollPos);
        view.zoom = zoom;
        canvas->updateView();
    }
    void mousePressEvent(QMouseEvent*) override { finish(); }
    void keyPressEvent(QKeyEvent*) override { finish(); }

private:
    void finish()
    {
        // Input is released before the view refresh and the close.
        releaseInput();
        ws_.refreshView();
        close();
    }

    Workstation& ws_;
    QLineEdit* zoomEdit_;
};

}  // namespace

void startZoomTracking(Workstation& workstation, QWidget* button, QLineEdit* zoomEdit)
{
    auto* strip = new ZoomStrip(workstation, zoomEdit);
    QPoint underRightEdge = button->mapToGlobal(QPoint(button->width(), button->height()));
    strip->open(QRect(underRightEdge, QSize(200, 20)), stripPosition(workstation.viewState().zoom));
}

}  // namespace tarkel
