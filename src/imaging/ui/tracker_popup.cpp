#include "imaging/ui/tracker_popup.h"

#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSlider>
#include <QWidget>

#include <optional>

#include "annotation/ui/canvas_widget.h"
#include "document/app_state.h"
#include "imaging/bitmap_tracker.h"
#include "shell/ui/workstation.h"

namespace tarkel {

namespace {

// A popup: while it is open every mouse and key event of the program comes here, wherever the
// pointer is.
class TrackerPopup : public QWidget {
public:
    TrackerPopup(Workstation& workstation, QSlider* tabTracker)
        : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), ws_(workstation), tabTracker_(tabTracker)
    {
        setObjectName("BMPTBDLG");
        setAttribute(Qt::WA_DeleteOnClose);
        setMouseTracking(true);
        slider_ = new QSlider(Qt::Horizontal, this);
        slider_->setObjectName("1016");
        slider_->setRange(1, 255);
        slider_->setAttribute(Qt::WA_TransparentForMouseEvents);
        slider_->setFocusPolicy(Qt::NoFocus);
    }

    bool start()
    {
        int position = tabTracker_->value();
        if (!openTracker(ws_.app(), session_, position))
            return false;
        setGeometry(QRect(tabTracker_->mapToGlobal(QPoint(0, 0)), tabTracker_->size()));
        slider_->setGeometry(rect());
        show();
        grabMouse();
        grabKeyboard();
        showPreview(position);
        warpedTo_ = mapToGlobal(QPoint(trackerCursorX(position), height() / 2));
        QCursor::setPos(*warpedTo_);
        return true;
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Putting the cursor at the opening value moves the mouse, but 200 pixels cannot hit
        // every value of 1 .. 255: that move must not turn 127 into 126 before the user moved.
        if (warpedTo_ && event->globalPosition().toPoint() == *warpedTo_)
            return;
        warpedTo_.reset();
        int w = trackerValueAt(event->position().toPoint().x());
        if (!closed_ && previewTracker(ws_.app(), session_, w))
            showPreview(w);
    }
    void mousePressEvent(QMouseEvent* event) override { finish(event->button() == Qt::LeftButton); }
    void keyPressEvent(QKeyEvent*) override { finish(false); }
    // Closed from outside (the window system took the popup away): a cancel, so the raster
    // never stays in a preview.
    void closeEvent(QCloseEvent* event) override
    {
        if (!closed_) {
            closed_ = true;
            closeTracker(ws_.app(), session_, false);
            ws_.refreshView();
        }
        QWidget::closeEvent(event);
    }

private:
    // The preview is shown straight from the raster: no annotation drawing, no full refresh.
    void showPreview(int w)
    {
        tabTracker_->setValue(w);
        slider_->setValue(w);
        ws_.setStatus(1052, QString::number(w));
        session_.entry->raster.copyTo(ws_.app().display);
        if (CanvasWidget* canvas = ws_.canvas())
            canvas->repaintNow();
    }

    void finish(bool commit)
    {
        if (closed_)
            return;
        closed_ = true;
        closeTracker(ws_.app(), session_, commit);
        releaseMouse();
        releaseKeyboard();
        ws_.refreshView();
        close();
    }

    Workstation& ws_;
    QSlider* tabTracker_;
    QSlider* slider_;
    TrackerSession session_;
    std::optional<QPoint> warpedTo_;  // until the mouse first leaves the point it was put at
    bool closed_ = false;
};

}  // namespace

void openTrackerPopup(Workstation& workstation, QSlider* tabTracker)
{
    auto* popup = new TrackerPopup(workstation, tabTracker);
    if (!popup->start())
        delete popup;
}

}  // namespace tarkel
