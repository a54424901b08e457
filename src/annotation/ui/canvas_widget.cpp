/*
 * Shows the current image in a scrolling viewport at the view state's zoom, with its mask and the
 * rubber band of the gesture in progress drawn over it, or a video frame instead of all that while
 * one is held. The scroll positions live in the workstation's view state. updateView sets each
 * bar's range from the zoomed image and clamps the positions, and scrollContentsBy copies the bar
 * values back unless settingBars_ is set. Left clicks become image points for gestureClick, whose
 * outcome followClick carries out; moves go to gestureMove and right clicks to gestureCancel. The
 * middle button, or the left one with Space held, drags the view by setting bar values, and while
 * a drag lasts the wheel and clicks do nothing else.
 */
#include "annotation/ui/canvas_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <vector>

#include "annotation/canvas_view.h"
#include "annotation/display_render.h"
#include "annotation/gesture.h"
#include "document/app_state.h"
#include "document/user_interface.h"
#include "document/ui/workstation.h"

namespace tarkel {

namespace {

// Painted over the whole client area before anything else, so it shows wherever the image or video
// frame does not reach.
const QColor kBackground(192, 192, 192);  // the light grey stock brush

// A view of the pixels, not a copy: the image lives only while it is drawn.
QImage wrapMat(const cv::Mat& m)
{
    // The row stride is passed so that padded rows are read correctly; one channel is read as
    // grey, any other count as BGR bytes.
    return QImage(m.data, m.cols, m.rows, static_cast<qsizetype>(m.step),
                  m.channels() == 1 ? QImage::Format_Grayscale8 : QImage::Format_BGR888);
}

// The mask as an indexed image whose entry 255 is transparent and the others opaque greys.
QImage maskOverlay(const cv::Mat& mask)
{
    // Built once and shared by every overlay: entries 0..254 are the grey of their own value, so a
    // mask value of 100 paints grey 100 over the image.
    static const QList<QRgb> table = [] {
        QList<QRgb> t(256);
        for (int i = 0; i < 255; ++i)
            t[i] = qRgb(i, i, i);
        t[255] = qRgba(0, 0, 0, 0);
        return t;
    }();
    // Wraps the mask's bytes without copying, so the overlay is only valid while the mask is alive
    // and unchanged.
    QImage overlay(mask.data, mask.cols, mask.rows, static_cast<qsizetype>(mask.step), QImage::Format_Indexed8);
    overlay.setColorTable(table);
    return overlay;
}

bool hasRaster(const AppState& app) { return app.current && !app.current->raster.empty(); }

cv::Point toCv(QPoint p) { return {p.x(), p.y()}; }

// The bar's action becomes the canvas's own scroll request, so that scrollDelta decides the step;
// any action not listed becomes Other.
ScrollRequest scrollRequest(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return ScrollRequest::LineUp;
    case QAbstractSlider::SliderSingleStepAdd: return ScrollRequest::LineDown;
    case QAbstractSlider::SliderPageStepSub: return ScrollRequest::PageUp;
    case QAbstractSlider::SliderPageStepAdd: return ScrollRequest::PageDown;
    case QAbstractSlider::SliderMove: return ScrollRequest::Thumb;
    default: return ScrollRequest::Other;
    }
}

}  // namespace

CanvasWidget::CanvasWidget(Workstation& workstation, QWidget* parent) : QAbstractScrollArea(parent), ws_(workstation)
{
    // Both bars always there: a bar that is not needed is disabled rather than hidden.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tracking delivers moves with no button held, which the rubber band, the pixel readout and
    // the tooltip need.
    viewport()->setMouseTracking(true);
    // Clicked or wheeled, the canvas takes the keys: Space for dragging.
    setFocusPolicy(Qt::WheelFocus);
    // paintView fills the whole client area first, so Qt need not clear the viewport before
    // painting.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        bar->setSingleStep(5);
        // Each action the bar triggers is replaced by the canvas's step; with no image the slider
        // is put back to its value, so the action moves nothing.
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) {
            bool horizontal = bar == horizontalScrollBar();
            const AppState& app = ws_.app();
            if (!hasRaster(app)) {
                bar->setSliderPosition(bar->value());
                return;
            }
            cv::Size zoomed = zoomedSize(app.current->raster.size(), ws_.viewState().zoom);
            QSize client = viewport()->size();
            scrollAction(bar, action, horizontal ? zoomed.width : zoomed.height,
                         horizontal ? client.width() : client.height());
        });
    }
    updateView();
}

// The range is the zoomed length beyond the page: zoomed 1000 with page 300 gives 0..700, while an
// image no longer than the page gives 0..0 and a disabled bar. The clamped position is written
// back through the reference into the view state.
void CanvasWidget::setScrollBar(QScrollBar* bar, int& position, int zoomed, int page)
{
    position = clampScrollPosition(position, zoomed, page);
    bar->setRange(0, std::max(0, zoomed - page));
    bar->setPageStep(std::max(1, page));  // the thumb's share of the bar
    bar->setValue(position);
    bar->setEnabled(zoomed > page);
}

// The bar's own steps give way to the canvas's: 5 a line, 50 a page, limited as the canvas
// limits them.
void CanvasWidget::scrollAction(QScrollBar* bar, int action, int zoomed, int client)
{
    // The delta is added to the bar's value, not to the slider position the action has already
    // moved, so the bar's own step is overridden.
    int d = scrollDelta(scrollRequest(action), bar->sliderPosition(), bar->value(), zoomed, client);
    bar->setSliderPosition(bar->value() + d);
}

void CanvasWidget::updateView()
{
    AppState& app = ws_.app();
    QSize client = viewport()->size();
    // setRange and setValue below can call scrollContentsBy; the flag stops it from storing values
    // and scrolling pixels while the positions are still being set.
    settingBars_ = true;
    if (hasRaster(app)) {
        ViewState& view = ws_.viewState();
        cv::Size zoomed = zoomedSize(app.current->raster.size(), view.zoom);
        setScrollBar(horizontalScrollBar(), view.hScrollPos, zoomed.width, client.width());
        setScrollBar(verticalScrollBar(), view.vScrollPos, zoomed.height, client.height());
    } else {
        // The positions are kept for the next image (and the next run).
        for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
            bar->setRange(0, 0);
            bar->setEnabled(false);
        }
    }
    settingBars_ = false;
    viewport()->update();
}

void CanvasWidget::repaintNow() { viewport()->repaint(); }

// The same picture as on screen, painted into an offscreen image the size of the viewport.
QImage CanvasWidget::renderView()
{
    QImage image(viewport()->size(), QImage::Format_RGB32);
    QPainter painter(&image);
    paintView(painter, image.size());
    return image;
}

void CanvasWidget::showVideoFrame(const QImage& frame)
{
    // While this frame is not null, paintView draws only it, with neither the image nor the
    // overlay.
    videoFrame_ = frame;
    viewport()->update();
}

void CanvasWidget::endVideo()
{
    // A null frame gives painting back to the current image.
    videoFrame_ = QImage();
    viewport()->update();
}

void CanvasWidget::setTrackingTip(bool on)
{
    trackingTip_ = on;
    if (!on)
        QToolTip::hideText();
}

// Reads app.current without checking it, so callers check hasRaster first.
cv::Point CanvasWidget::imageOrigin() const
{
    const AppState& app = ws_.app();
    const ViewState& view = ws_.viewState();
    QSize client = viewport()->size();
    return canvasOrigin(app.current->raster.size(), view.zoom, {client.width(), client.height()},
                        {view.hScrollPos, view.vScrollPos});
}

void CanvasWidget::paintView(QPainter& painter, QSize client)
{
    painter.fillRect(QRect(QPoint(0, 0), client), kBackground);
    if (!videoFrame_.isNull()) {
        // From the top-left corner, shrunk to the client area where it is larger.
        QSize shown = videoFrame_.size();
        if (shown.width() > client.width() || shown.height() > client.height())
            shown.scale(client, Qt::KeepAspectRatio);
        painter.drawImage(QRect(QPoint(0, 0), shown), videoFrame_);
        return;
    }
    const AppState& app = ws_.app();
    if (!hasRaster(app))
        return;
    const ImageEntry& entry = *app.current;
    cv::Size image = entry.raster.size();
    const ViewState& view = ws_.viewState();
    cv::Point origin =
        canvasOrigin(image, view.zoom, {client.width(), client.height()}, {view.hScrollPos, view.vScrollPos});
    cv::Size zoomed = zoomedSize(image, view.zoom);
    // The display image is stretched to this rectangle whatever its size; the mask is drawn only
    // when it has the raster's size.
    QRect target(origin.x, origin.y, zoomed.width, zoomed.height);
    if (!view.display.empty())
        painter.drawImage(target, wrapMat(view.display));
    // Only the mask's 255 lets the image through; every other value paints its own grey, so
    // its 0 paints black.
    if (!entry.mask.empty() && entry.mask.size() == image)
        painter.drawImage(target, maskOverlay(entry.mask));

    // No inverting pen on every backend: the rubber band is drawn afresh on each repaint in
    // white under black dashes, which shows on any image. The pen stroke is solid black.
    GestureOverlay overlay = gestureOverlay(app, ws_.gesture());
    std::vector<QPen> pens = {QPen(Qt::black, overlay.width)};
    if (!overlay.solidBlack)
        pens = {QPen(Qt::white, overlay.width), QPen(Qt::black, overlay.width, Qt::DashLine)};
    for (const auto& line : overlay.polylines) {
        QPolygon polygon;
        for (const cv::Point2f& p : line) {
            // Overlay points are truncated toward zero to whole image pixels before they are
            // mapped to the canvas.
            cv::Point c = imageToCanvas(cv::Point(static_cast<int>(p.x), static_cast<int>(p.y)), view.zoom, origin);
            polygon << QPoint(c.x, c.y);
        }
        // Each pen draws the same shape in turn, so the black dashes land on top of the solid
        // white line.
        for (const QPen& pen : pens) {
            painter.setPen(pen);
            if (overlay.closed)
                painter.drawPolygon(polygon);
            else
                painter.drawPolyline(polygon);
        }
    }
}

void CanvasWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    paintView(painter, viewport()->size());
}

void CanvasWidget::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateView();
}

void CanvasWidget::scrollContentsBy(int dx, int dy)
{
    // Positions set by updateView are already in the view state, and the full update that follows
    // repaints everything.
    if (settingBars_)
        return;
    ws_.viewState().hScrollPos = horizontalScrollBar()->value();
    ws_.viewState().vScrollPos = verticalScrollBar()->value();
    viewport()->scroll(dx, dy);  // only the uncovered strip is painted
}

void CanvasWidget::setZoom(double zoom, QPoint anchor)
{
    AppState& app = ws_.app();
    ViewState& view = ws_.viewState();
    if (!hasRaster(app) || zoom == view.zoom)
        return;
    const QSize client = viewport()->size();
    // The new positions are computed while view.zoom still holds the old zoom, so the image point
    // under the anchor stays under it.
    const cv::Point scroll =
        anchoredScrollPosition(app.current->raster.size(), view.zoom, zoom, {client.width(), client.height()},
                               {view.hScrollPos, view.vScrollPos}, toCv(anchor));
    view.zoom = zoom;
    view.hScrollPos = scroll.x;
    view.vScrollPos = scroll.y;
    updateView();  // clamps the positions to the new range
    emit zoomChanged(zoom);
}

void CanvasWidget::zoomAtMiddle(double zoom)
{
    setZoom(zoom, QPoint(viewport()->width() / 2, viewport()->height() / 2));
}

void CanvasWidget::stepZoom(int steps) { zoomAtMiddle(steppedZoom(ws_.viewState().zoom, steps)); }

void CanvasWidget::fitZoom()
{
    const AppState& app = ws_.app();
    if (!hasRaster(app))
        return;
    const QSize client = viewport()->size();
    zoomAtMiddle(fittingZoom(app.current->raster.size(), {client.width(), client.height()}));
}

// One notch (120 eighths of a degree) is one step of the View tab's zoom.
void CanvasWidget::wheelEvent(QWheelEvent* event)
{
    // Accepted even when nothing happens, so the base class never scrolls the bars with the wheel.
    event->accept();
    if (!hasRaster(ws_.app()) || dragging_)
        return;
    // Deltas add up, so a wheel with fine steps still zooms: three deltas of 50 make 150, one
    // notch, with 30 carried over. Division truncates toward zero, so backward turns work the same
    // way.
    wheelAngle_ += event->angleDelta().y();
    const int notches = wheelAngle_ / 120;
    if (notches == 0)
        return;
    wheelAngle_ -= notches * 120;
    setZoom(steppedZoom(ws_.viewState().zoom, notches), event->position().toPoint());
}

void CanvasWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        spaceHeld_ = true;
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CanvasWidget::keyReleaseEvent(QKeyEvent* event)
{
    // Auto-repeat sends a release before each repeated press; ignoring those keeps Space held
    // while the key is down.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        spaceHeld_ = false;
    QAbstractScrollArea::keyReleaseEvent(event);
}

void CanvasWidget::focusOutEvent(QFocusEvent* event)
{
    spaceHeld_ = false;  // the release goes elsewhere
    QAbstractScrollArea::focusOutEvent(event);
}

// The middle button, or the left one while Space is held, drags the image; the mouse modes of
// the tabs keep the left button otherwise.
bool CanvasWidget::startsDrag(const QMouseEvent* event) const
{
    return event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && spaceHeld_);
}

void CanvasWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // The drag ends only when neither dragging button is still down, so releasing one of the two
    // keeps it going.
    if (dragging_ && !(event->buttons() & (Qt::MiddleButton | Qt::LeftButton))) {
        dragging_ = false;
        viewport()->setCursor(cursorBeforeDrag_);
    }
}

void CanvasWidget::mousePressEvent(QMouseEvent* event)
{
    AppState& app = ws_.app();
    if (!hasRaster(app))
        return;
    if (startsDrag(event)) {
        dragging_ = true;
        dragFrom_ = event->position().toPoint();
        // Moves offset the bars from these values, not from the last move, so the image follows
        // the mouse exactly.
        dragScroll_ = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
        cursorBeforeDrag_ = viewport()->cursor();
        viewport()->setCursor(Qt::ClosedHandCursor);
        return;
    }
    // While a drag lasts, every other button press is ignored.
    if (dragging_)
        return;
    if (event->button() == Qt::RightButton) {
        if (gestureCancel(app, ws_.gesture()))
            ws_.refreshView();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // canvasToImage is given the raster's size, so the point arrives clamped into the image as the
    // gesture code expects.
    cv::Point point = canvasToImage(toCv(event->position().toPoint()), ws_.viewState().zoom, imageOrigin(),
                                    app.current->raster.size());
    followClick(gestureClick(app, ws_.gesture(), point, ws_.pixelLength()));
}

void CanvasWidget::followClick(const GestureOutcome& outcome)
{
    AppState& app = ws_.app();
    // The warning is shown only when a user interface is attached to the app.
    if (!outcome.warning.empty() && app.ui)
        app.ui->warn(kProductCaption, outcome.warning);
    if (!outcome.status.empty())
        ws_.setStatus(1052, QString::fromStdString(outcome.status));
    if (outcome.sampleSizeSet)
        ws_.setSampleSizeEdits(outcome.sampleSize);
    if (outcome.tipOff)
        setTrackingTip(false);
    using Then = GestureOutcome::Then;
    switch (outcome.then) {
    case Then::Nothing: return;
    case Then::Repaint: break;
    case Then::RedrawDisplay: redrawDisplay(*app.current, ws_.viewState().display, app.currentColour); break;
    // Refresh and the tracker return here and skip the cursor check and the repaint below.
    case Then::Refresh: ws_.refreshView(); return;
    case Then::OpenTracker: ws_.openBitmapTracker(outcome.tracker); return;
    case Then::EditLabel:
        ws_.setAppCursor(AppCursor::Arrow);
        ws_.focusLabelEdit();
        break;
    }
    // A pick that ended its mode (a selection) gives the pointer back.
    if (ws_.gesture().mode == MouseMode::None)
        ws_.setAppCursor(AppCursor::Arrow);
    viewport()->update();
}

void CanvasWidget::mouseMoveEvent(QMouseEvent* event)
{
    AppState& app = ws_.app();
    if (dragging_) {
        // The bars move the view and keep the positions, as a drag of their thumbs does.
        const QPoint moved = event->position().toPoint() - dragFrom_;
        // Dragging to the right lowers the values and shows more of the left side; setValue keeps
        // each value within the bar's range, and scrollContentsBy stores it.
        horizontalScrollBar()->setValue(dragScroll_.x() - moved.x());
        verticalScrollBar()->setValue(dragScroll_.y() - moved.y());
        return;
    }
    if (!hasRaster(app) || ws_.gesture().mode == MouseMode::None)
        return;
    const cv::Mat& raster = app.current->raster;
    cv::Point point =
        canvasToImage(toCv(event->position().toPoint()), ws_.viewState().zoom, imageOrigin(), raster.size());
    if (gestureMove(app, ws_.gesture(), point))
        viewport()->update();
    // The pixel readout follows the mouse on every move while a mode is active.
    ws_.setStatus(1052, QString::fromStdString(pixelReadout(raster, point)));
    // The tooltip sits 15 pixels off the cursor; an empty prompt hides it.
    if (trackingTip_)
        QToolTip::showText(event->globalPosition().toPoint() + QPoint(15, 15),
                           QString::fromStdString(modePrompt(ws_.gesture().mode, point)), viewport());
}

}  // namespace tarkel
