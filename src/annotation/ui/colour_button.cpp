/*
 * Paints the contour tab's colour toggle from a reference to the live drawing colour, so a plain
 * update() shows a changed colour.
 */
#include "annotation/ui/colour_button.h"

#include <QPainter>

namespace tarkel {

ColourButton::ColourButton(const int& colour, QWidget* parent) : QAbstractButton(parent), colour_(colour) {}

void ColourButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.setPen(Qt::gray);
    painter.drawRect(frame);
    painter.setPen(Qt::white);
    painter.drawRect(frame.adjusted(1, 1, -1, -1));
    if (isEnabled()) {
        uint32_t v = static_cast<uint32_t>(colour_);
        // The low byte is red and the third byte blue, so 0x0000FF fills pure red.
        painter.fillRect(frame.adjusted(2, 2, -1, -1), QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF));
    }
}

}  // namespace tarkel
