#include "document/ui/dialog_controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QSlider>

#include "document/ui/number_edit.h"
#include "document/ui/path_combo.h"
#include "document/ui/up_down_control.h"

namespace tarkel {

namespace {

// A 20-unit combo box keeps room for its items ("Discrete", "Rot90°"): the drop-down arrow takes
// 10 pixels instead of the style's 19.
class CompactComboStyle final : public QProxyStyle {
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override
    {
        QRect r = QProxyStyle::subControlRect(control, option, part, widget);
        if (control != CC_ComboBox)
            return r;
        constexpr int kArrow = 10;
        if (part == SC_ComboBoxArrow)
            return QRect(option->rect.right() - kArrow + 1, option->rect.top(), kArrow, option->rect.height());
        if (part == SC_ComboBoxEditField)
            r.setRight(option->rect.right() - kArrow);
        return r;
    }
};

QComboBox* compact(QComboBox* combo)
{
    static auto* style = [] {
        auto* s = new CompactComboStyle;
        s->setParent(qApp);  // goes with the application, after every window
        return s;
    }();
    combo->setStyle(style);
    return combo;
}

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
    // Widths are 3 pixels a unit for both, wider than the templates' 2: our sans-serif captions
    // and values need it ("Smooth" in a 20-unit button, a curve length "1234.56" in a 20-unit
    // field, "Discrete" in a 20-unit combo box).
    const int left = x * 3, right = (x + width) * 3;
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

QLabel* addText(QWidget* dialog, const QString& text, QRect at) { return place(new QLabel(text, dialog), -1, at, {}); }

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
    auto* combo = place(compact(new QComboBox(dialog)), id, at, tip);
    combo->setEditable(editable);
    return combo;
}

QComboBox* addPathCombo(QWidget* dialog, int id, QRect at, const QString& tip)
{
    return place(compact(new PathCombo(dialog)), id, at, tip);
}

int selectedOrFirst(const QComboBox* combo) { return combo->currentIndex() < 0 ? 0 : combo->currentIndex(); }

QString selectedOrFirstText(const QComboBox* combo)
{
    if (combo->count() == 0)
        return {};
    return combo->itemText(selectedOrFirst(combo));
}

}  // namespace tarkel
