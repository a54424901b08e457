/*
 * Creates dialog controls as children of the dialog, at rectangles measured in dialog units. Every
 * add function goes through place(), which names the control with its id in decimal and sets its
 * tooltip. The combo helpers read a selection that falls back to the first item.
 */
#include "shell/ui/dialog_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "shell/ui/number_edit.h"
#include "shell/ui/up_down_control.h"

namespace tarkel {

namespace {

// A negative id leaves the object name unset, and an empty tip sets no tooltip. The control is
// returned as its own type, so the caller can go on configuring it.
template <class T>
T* place(T* control, int id, QRect at, const QString& tip)
{
    if (id >= 0)
        control->setObjectName(QString::number(id));
    control->setGeometry(at);
    if (!tip.isEmpty())
        control->setToolTip(tip);
    return control;
}

}  // namespace

// Example for Main: (10, 8, 50, 14) becomes (20, 18, 100, 31), because 14 * 9 / 4 is cut to 31 by
// integer division.
QRect dialogRect(Units units, int x, int y, int width, int height)
{
    // Main: 8 x 18 pixel characters (2 x 2.25 per unit); pages: the 8 x 16 system font (2 x 2).
    if (units == Units::Main)
        return QRect(x * 2, y * 9 / 4, width * 2, height * 9 / 4);
    return QRect(x * 2, y * 2, width * 2, height * 2);
}

QPushButton* addButton(QWidget* dialog, int id, const QString& caption, QRect at, const QString& tip)
{
    auto* button = place(new QPushButton(caption, dialog), id, at, tip);
    // Not auto-default, so Enter in a field of the dialog does not press whichever button has
    // focus.
    button->setAutoDefault(false);
    return button;
}

QCheckBox* addCheckBox(QWidget* dialog, int id, const QString& caption, QRect at, const QString& tip)
{
    return place(new QCheckBox(caption, dialog), id, at, tip);
}

QGroupBox* addGroup(QWidget* dialog, const QString& caption, QRect at)
{
    auto* group = place(new QGroupBox(caption, dialog), -1, at, {});
    // Lowered below the controls created before it, so the frame does not cover controls placed
    // inside its rectangle.
    group->lower();
    return group;
}

QLabel* addText(QWidget* dialog, const QString& text, QRect at)
{
    return place(new QLabel(text, dialog), -1, at, {});
}

QSlider* addTrackbar(QWidget* dialog, int id, QRect at, int minimum, int maximum, const QString& tip)
{
    auto* slider = place(new QSlider(Qt::Horizontal, dialog), id, at, tip);
    slider->setRange(minimum, maximum);
    return slider;
}

UpDownControl* addUpDown(QWidget* dialog, int id, QRect at, int minimum, int maximum, QLineEdit* buddy,
                         const QString& tip)
{
    auto* arrows = place(new UpDownControl(dialog), id, at, tip);
    arrows->setRange(minimum, maximum);
    // The arrows start at the lowest value of their range.
    arrows->setPosition(minimum);
    if (buddy)
        arrows->setBuddy(buddy);
    return arrows;
}

QLineEdit* addEdit(QWidget* dialog, int id, QRect at, EditKind kind, const QString& tip)
{
    // Only EditKind::Number gets the edit made by makeNumberEdit; every other kind gets a plain
    // QLineEdit. Only ReadOnly makes the edit read-only.
    auto* edit = place(kind == EditKind::Number ? makeNumberEdit(dialog, id) : new QLineEdit(dialog), id, at, tip);
    edit->setReadOnly(kind == EditKind::ReadOnly);
    return edit;
}

QComboBox* addCombo(QWidget* dialog, int id, QRect at, const QString& tip, bool editable)
{
    auto* combo = place(new QComboBox(dialog), id, at, tip);
    combo->setEditable(editable);
    return combo;
}

// currentIndex is -1 when nothing is selected or the combo is empty. Both cases give 0, which
// names no item in an empty combo; selectedOrFirstText therefore checks the count first.
int selectedOrFirst(const QComboBox* combo) { return combo->currentIndex() < 0 ? 0 : combo->currentIndex(); }

QString selectedOrFirstText(const QComboBox* combo)
{
    if (combo->count() == 0)
        return {};
    return combo->itemText(selectedOrFirst(combo));
}

}  // namespace tarkel
