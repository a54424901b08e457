// Number edits: integers typed into edit boxes are read as unsigned decimal numbers, and an
// empty or non-numeric edit counts as 0.
#pragma once

class QLineEdit;
class QWidget;

namespace tarkel {

// An edit that takes digits only, named by its control id.
QLineEdit* makeNumberEdit(QWidget* parent, int id);

// The edit's number; values beyond the int range read as its largest value.
int numberEditValue(const QLineEdit* edit);

}  // namespace tarkel
