#include "imaging/ui/tracker_popup.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSlider>

#include "annotation/ui/canvas_widget.h"
#include "annotation/canvas_view.h"
#include "document/app_state.h"
#include "imaging/bitmap_tracker.h"
#include "document/ui/line_interrupt.h"
#include "document/ui/trackbar_popup.h"
#include "document/ui/workstation.h"

namespace tarkel {

namespace {

// The values are laid over 200 pixels; the popup covers the tab's tracker, whose width the
// page decides, so its pixels are scaled to those 200 and the thumb stays under the pointer.
constexpr int kStripWidth = 200;

class TrackerPopup : public TrackbarPopup {
public:
    TrackerPopup(Workstation& workstation, QSlider* tabTracker)
        : TrackbarPopup(1, 255), ws_(workstation), tabTracker_(tabTracker)
    {
    }

    bool start(const BitmapTool& tool)
    {
        int position = tabTracker_->value();
        if (!openTracker(ws_.app(), session_, tool, position))
            return false;
        open(QRect(tabTracker_->mapToGlobal(QPoint(0, 0)), tabTracker_->size()),
             trackerCursorX(position) * tabTracker_->width() / kStripWidth);
        showPreview(position);
        return true;
    }

protected:
    // A preview must follow the mouse: its line runs straight, without the watch that lets Esc
    // stop a committed one (starting that watch costs more than many previews take).
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!movedByUser(event) || closed_)
            return;
        int w = trackerValueAt(event->position().toPoint().x() * kStripWidth / width());
        if (previewTracker(ws_.app(), session_, w))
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
            deleteConsoleSelection();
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
        trackbar_->setValue(w);
        ws_.setStatus(1052, QString::number(w));
        session_.entry->raster.copyTo(ws_.viewState().display);
        if (CanvasWidget* canvas = ws_.canvas())
            canvas->repaintNow();
    }

    // Text the user selected in the console goes when the tracker closes, as typed output
    // would have replaced it.
    void deleteConsoleSelection()
    {
        if (auto* console = control<QPlainTextEdit>(ws_.mainWindow(), 1070))
            console->textCursor().removeSelectedText();
    }

    void finish(bool commit)
    {
        if (closed_ || InterruptibleLine::running())
            return;
        closed_ = true;
        deleteConsoleSelection();
        {
            // The committed line runs as a tab's command does: Esc stops a long one.
            InterruptibleLine running(*ws_.app().interp);
            closeTracker(ws_.app(), session_, commit);
        }
        releaseInput();
        ws_.refreshView();
        close();
    }

    Workstation& ws_;
    QSlider* tabTracker_;
    TrackerSession session_;
    bool closed_ = false;
};

}  // namespace

void openTrackerPopup(Workstation& workstation, QSlider* tabTracker, const BitmapTool& tool)
{
    auto* popup = new TrackerPopup(workstation, tabTracker);
    if (!popup->start(tool))
        delete popup;
}

}  // namespace tarkel
