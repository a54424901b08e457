#include "annotation/ui/contour_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSlider>

#include "annotation/contour_colour.h"
#include "annotation/contour_commands.h"
#include "annotation/gesture.h"
#include "annotation/samples.h"
#include "annotation/ui/colour_button.h"
#include "document/app_state.h"
#include "document/ui/dialog_controls.h"
#include "document/ui/number_edit.h"
#include "document/ui/sample_size_dialog.h"
#include "document/ui/workstation.h"

namespace tarkel {

namespace {

// The picking mode of "Trans" for each entry of the transform combo.
constexpr MouseMode kTransformModes[] = {MouseMode::FlipPick, MouseMode::RotatePick, MouseMode::Rot90Pick,
                                         MouseMode::MovePick};

// The page's word buttons: control id and the operation each runs.
struct WordButton {
    int id;
    ContourOp op;
};
constexpr WordButton kWordButtons[] = {
    {1010, ContourOp::RemoveDuplicates}, {1011, ContourOp::SizeRange}, {1014, ContourOp::Coarse},
    {1015, ContourOp::Smooth},           {1018, ContourOp::DivideBlobs},
};

}  // namespace

ContourTab::ContourTab(Workstation& workstation, QWidget* parent) : QWidget(parent), ws_(workstation)
{
    setObjectName(QStringLiteral("CONTDLG"));
    const Units u = Units::Page;
    auto button = [&](int id, const char* caption, int x, int y, const char* tip) {
        return addButton(this, id, QString::fromUtf8(caption), dialogRect(u, x, y, 20, 9), QString::fromUtf8(tip));
    };
    auto number = [&](int id, int x, int y, const char* tip) {
        return addEdit(this, id, dialogRect(u, x, y, 20, 9), EditKind::Number, QString::fromUtf8(tip));
    };

    addGroup(this, QStringLiteral("Draw"), dialogRect(u, 0, 0, 85, 17));
    QPushButton* line = button(1001, "Line", 1, 7, "Draw line");
    QPushButton* rect = button(1002, "Rect", 22, 7, "Draw rectangle");
    QPushButton* oval = button(1003, "Oval", 43, 7, "Drop sample size oval");
    QPushButton* pen = button(1004, "Pen", 64, 7, "Pen drawing");
    addGroup(this, QStringLiteral("Manual"), dialogRect(u, 0, 18, 85, 17));
    QPushButton* del = button(1005, "Del", 1, 25, "Delete a curve");
    QPushButton* trans = button(1006, "Trans", 22, 25, "Select curve to transform");
    QComboBox* transform = addCombo(this, 1007, dialogRect(u, 43, 25, 20, 9), QStringLiteral("Set transformation mode"));
    transform->addItems({QStringLiteral("Flip"), QStringLiteral("Rotate"), QString::fromUtf8("Rot90°"), QStringLiteral("Move")});
    transform->setCurrentIndex(-1);
    QPushButton* select = button(1008, "Select", 64, 25, "Select a contour");
    addTrackbar(this, 1009, dialogRect(u, 1, 36, 83, 10), 1, 100, QStringLiteral("Contour operation strength"));

    addGroup(this, QStringLiteral("Remove"), dialogRect(u, 0, 47, 22, 17));
    button(1010, "Dupli", 1, 54, "Remove duplicate of all contours");
    addGroup(this, QStringLiteral("Size min-max"), dialogRect(u, 22, 47, 63, 17));
    button(1011, "Size", 23, 54, "Accepted size range");
    number(1012, 44, 54, "Min size or with of fixed size ellipse");
    number(1013, 64, 54, "Max size or height of fixed size ellipse");
    addGroup(this, QStringLiteral("Shape"), dialogRect(u, 0, 65, 43, 17));
    button(1014, "Coarse", 1, 72, "Coarse contours");
    button(1015, "Smooth", 22, 72, "Smooth contours");
    addGroup(this, QStringLiteral("Samples"), dialogRect(u, 43, 65, 42, 17));
    QPushButton* put = button(1016, "Put", 44, 72, "Put samples into sequence");
    addCheckBox(this, 1017, QStringLiteral("Fit"), dialogRect(u, 65, 72, 19, 9), QStringLiteral("For Haar training"));
    addGroup(this, QStringLiteral("Blob"), dialogRect(u, 0, 83, 64, 17));
    button(1018, "Divide", 1, 90,
                                 "Blob separation,select track as eccentricity, Min-max Size and Min-max convexity defect");
    number(1019, 22, 90, "Min convexity defect");
    number(1020, 43, 90, "Max convexity defect");
    addGroup(this, QStringLiteral("Color"), dialogRect(u, 64, 83, 21, 17));
    auto* colour = new ColourButton(ws_.app().currentColour, this);
    colour->setObjectName(QStringLiteral("1021"));
    colour->setGeometry(dialogRect(u, 66, 90, 17, 9));
    colour->setToolTip(QStringLiteral("Select current color"));

    connect(line, &QPushButton::clicked, this, [this] { arm(MouseMode::LineArmed, false); });
    connect(rect, &QPushButton::clicked, this, [this] { arm(MouseMode::RectArmed, false); });
    connect(pen, &QPushButton::clicked, this, [this] { arm(MouseMode::PenArmed, false); });
    connect(del, &QPushButton::clicked, this, [this] { arm(MouseMode::DeletePick, true); });
    connect(select, &QPushButton::clicked, this, [this] { arm(MouseMode::SelectPick, true); });
    connect(trans, &QPushButton::clicked, this, [this, transform] { arm(kTransformModes[selectedOrFirst(transform)], true); });
    connect(oval, &QPushButton::clicked, this, &ContourTab::dropSampleOval);
    for (const WordButton& word : kWordButtons)
        connect(control<QPushButton>(this, word.id), &QPushButton::clicked, this, [this, op = word.op] { runWord(op); });
    connect(put, &QPushButton::clicked, this, &ContourTab::putSamples);
    connect(colour, &QAbstractButton::clicked, this, &ContourTab::toggleColour);
}

void ContourTab::arm(MouseMode mode, bool picksContour)
{
    armMouseMode(ws_.gesture(), mode);
    ws_.setAppCursor(picksContour ? AppCursor::Ref : AppCursor::Arrow);
}

void ContourTab::runWord(ContourOp op)
{
    ContourTabValues values;
    values.strength = control<QSlider>(this, 1009)->value();
    values.sizeMin = numberEditValue(control<QLineEdit>(this, 1012));
    values.sizeMax = numberEditValue(control<QLineEdit>(this, 1013));
    values.defectMin = numberEditValue(control<QLineEdit>(this, 1019));
    values.defectMax = numberEditValue(control<QLineEdit>(this, 1020));
    ws_.runCommand(contourCommand(op, values));
    ws_.refreshView();
}

void ContourTab::dropSampleOval()
{
    auto* widthEdit = control<QLineEdit>(this, 1012);
    auto* heightEdit = control<QLineEdit>(this, 1013);
    cv::Size size(numberEditValue(widthEdit), numberEditValue(heightEdit));
    if (!ovalSizeAsked_) {
        std::optional<cv::Size> asked = askSampleSize(ws_.mainWindow(), size);
        if (!asked || asked->width == 0 || asked->height == 0) {
            ws_.refreshView();
            return;
        }
        ovalSizeAsked_ = true;
        size = *asked;
        widthEdit->setText(QString::number(size.width));
        heightEdit->setText(QString::number(size.height));
    }
    // The oval now follows the mouse until a click drops it; a side of 0 arms nothing.
    if (!dropOval(ws_.app(), ws_.gesture(), size.width, size.height))
        ws_.refreshView();
}

void ContourTab::putSamples()
{
    QWidget* haar = findDialog(ws_.mainWindow(), "HAARDLG");
    auto* widthEdit = control<QLineEdit>(haar, 1011);
    auto* heightEdit = control<QLineEdit>(haar, 1012);
    if (!widthEdit || !heightEdit)
        return;
    cv::Size size(numberEditValue(widthEdit), numberEditValue(heightEdit));
    bool fit = control<QCheckBox>(this, 1017)->isChecked();
    if (!sampleSizeAsked_) {
        if (fit) {
            std::optional<cv::Size> asked = askSampleSize(ws_.mainWindow(), size);
            if (!asked)
                return;
            size = *asked;
        }
        if (size.width && size.height) {
            sampleSizeAsked_ = true;
            widthEdit->setText(QString::number(size.width));
            heightEdit->setText(QString::number(size.height));
        }
    }
    // Only fitted samples need a size; the others are the contours' bounding rectangles.
    if (fit && (!size.width || !size.height))
        return;
    tarkel::putSamples(ws_.app(), fit, size, QRandomGenerator::global()->generate());
    ws_.refreshView();
}

void ContourTab::toggleColour()
{
    toggleContourColour(ws_.app());
    control<QWidget>(this, 1021)->update();
    ws_.refreshView();
}

}  // namespace tarkel
