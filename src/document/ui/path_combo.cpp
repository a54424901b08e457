/*
 * Paints the combo box in two passes so that its label can be elided from the left.
 */
#include "document/ui/path_combo.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace tarkel {

void PathCombo::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The frame and arrow are drawn first; then the text is cut to the field's width, keeping its
    // end, and only the label is drawn.
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideLeft, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace tarkel
