#include "document/ui/dialog_controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "document/ui/number_edit.h"
#include "document/ui/path_combo.h"
#include "document/ui/up_down_control.h"

namespace tarkel {

namespace {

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

QRect dialogRect(Units units, int x, int y, int width, int height)
{
    // Heights: 18-pixel main characters (2.25 per unit), 16-pixel system ones on the pages (2).
    // Widths are 2.4 pixels a unit for both, wider than the templates' 2: our sans-serif captions
    // need it ("Smooth" in a 20-unit button), and the Bitmap tracker gets its 200 pixels.
    const int left = x * 12 / 5, right = (x + width) * 12 / 5;
    if (units == Units::Main)
        return QRect(left, y * 9 / 4, right - left, height * 9 / 4);
    return QRect(left, y * 2, right - left, height * 2);
}

QFont dialogFont()
{
    // Sized in pixels like the units themselves: a point size would grow with the screen's
    // resolution and no longer fit a 9-unit button.
    QFont font = QApplication::font();
    font.setPixelSize(11);
    return font;
}

QPushButton* addButton(QWidget* dialog, int id, const QString& caption, QRect at, const QString& tip)
{
    auto* button = place(new QPushButton(caption, dialog), id, at, tip);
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
    arrows->setPosition(minimum);
    if (buddy)
        arrows->setBuddy(buddy);
    return arrows;
}

QLineEdit* addEdit(QWidget* dialog, int id, QRect at, EditKind kind, const QString& tip)
{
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

QComboBox* addPathCombo(QWidget* dialog, int id, QRect at, const QString& tip)
{
    return place(new PathCombo(dialog), id, at, tip);
}

int selectedOrFirst(const QComboBox* combo) { return combo->currentIndex() < 0 ? 0 : combo->currentIndex(); }

QString selectedOrFirstText(const QComboBox* combo)
{
    if (combo->count() == 0)
        return {};
    return combo->itemText(selectedOrFirst(combo));
}

}  // namespace tarkel
