/*
 * Pairs a digits-only validator with a reader that turns the text into an int clamped to the int
 * range.
 */
#include "document/ui/number_edit.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <climits>

namespace tarkel {

QLineEdit* makeNumberEdit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    return edit;
}

int numberEditValue(const QLineEdit* edit)
{
    bool ok = false;
    qulonglong value = edit->text().trimmed().toULongLong(&ok);
    // Empty text reads 0, "99999999999" reads 2147483647, and text too large for unsigned long
    // long fails conversion and reads 0.
    return ok ? static_cast<int>(std::min<qulonglong>(value, INT_MAX)) : 0;
}

}  // namespace tarkel
