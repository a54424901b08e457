// The controls of the dialogs, placed at their template positions: a control's object name is its
// id, its tooltip the dialog table's text. Group boxes lie behind the controls they frame, as
// siblings, so that a control is found directly under its dialog.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;

namespace tarkel {

class UpDownControl;

// Dialog units in pixels. The main window's template uses its own 11-point font; the pages carry
// no font, so theirs are the system font's.
enum class Units { Main, Page };
QRect dialogRect(Units units, int x, int y, int width, int height);
// The font the dialog units are measured for; the main window and its pages show all their text
// in it.
QFont dialogFont();

QPushButton* addButton(QWidget* dialog, int id, const QString& caption, QRect at, const QString& tip = {});
QCheckBox* addCheckBox(QWidget* dialog, int id, const QString& caption, QRect at, const QString& tip = {});
QGroupBox* addGroup(QWidget* dialog, const QString& caption, QRect at);
QLabel* addText(QWidget* dialog, const QString& text, QRect at);
QSlider* addTrackbar(QWidget* dialog, int id, QRect at, int minimum, int maximum, const QString& tip = {});
// Arrows with the range and its lowest position; `buddy`, when given, shows the position.
UpDownControl* addUpDown(QWidget* dialog, int id, QRect at, int minimum, int maximum, QLineEdit* buddy,
                         const QString& tip = {});

enum class EditKind { Text, Number, ReadOnly };
// A number edit accepts digits only (makeNumberEdit); numberEditValue reads it.
QLineEdit* addEdit(QWidget* dialog, int id, QRect at, EditKind kind, const QString& tip = {});
// An editable combo box takes typed text as well (connection strings, table names).
QComboBox* addCombo(QWidget* dialog, int id, QRect at, const QString& tip = {}, bool editable = false);
// A recent file combo box: it shows the end of a long path (PathCombo).
QComboBox* addPathCombo(QWidget* dialog, int id, QRect at, const QString& tip);

// A combo box's selected position, or 0 when nothing is selected.
int selectedOrFirst(const QComboBox* combo);
// The text of the selected item, or of item 0 when none is selected; empty without items.
QString selectedOrFirstText(const QComboBox* combo);

}  // namespace tarkel
