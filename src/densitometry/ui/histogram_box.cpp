/*
 * Draws the density tab's histogram: setHistogram keeps a copy of the bin counts and asks for a
 * repaint, and paintEvent draws a framed grid and a curve through plotHistogram, scaled by the
 * pixel count of the image that the shared AppState marks current. Before the first counts arrive,
 * with no current image or with an empty raster, only the background is filled.
 */
#include "densitometry/ui/histogram_box.h"

#include <QPainter>

#include "densitometry/histogram_plot.h"
#include "document/app_state.h"

namespace tarkel {

HistogramBox::HistogramBox(const AppState& app, QWidget* parent) : QWidget(parent), app_(app) {}

void HistogramBox::setHistogram(const Histogram& bins)
{
    bins_ = bins;
    // From here on computed_ stays true, so later paints keep drawing these counts against
    // whichever image is current then.
    computed_ = true;
    update();
}

void HistogramBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The last pixel column and row, so for a 200 by 100 box right is 199 and bottom 99 and the
    // frame lies inside the widget.
    const int right = width() - 1, bottom = height() - 1;
    const ImageEntry* entry = app_.current;
    if (!computed_ || !entry || entry->raster.empty()) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    painter.setPen(Qt::white);
    painter.setBrush(QColor(0xD2, 0xD2, 0xD2));
    painter.drawRect(0, 0, right, bottom);
    for (int y : histogramGridRows(bottom))
        painter.drawLine(1, y, right - 1, y);
    HistogramPlot plot = plotHistogram(bins_, static_cast<int>(entry->raster.total()), right, bottom);
    // With no curve the frame and grid stay drawn, but the bin lines and the two axis labels are
    // skipped.
    if (plot.curve.empty())
        return;
    for (int x : plot.binLines)
        painter.drawLine(x, 1, x, bottom - 1);
    painter.setPen(QColor(0, 0, 0xFF));  // 0xFF0000 as the blue-green-red colour value
    QPolygon curve;
    for (const cv::Point& p : plot.curve)
        curve << QPoint(p.x, p.y);
    painter.drawPolyline(curve);
    painter.drawText(QRect(2, bottom - 15, right, 15), Qt::AlignLeft | Qt::AlignTop, QString::number(plot.firstBin));
    painter.drawText(QRect(right - 20, bottom - 15, 40, 15), Qt::AlignLeft | Qt::AlignTop,
                     QString::number(plot.lastLabel));
}

}  // namespace tarkel
