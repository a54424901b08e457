/*
 * Builds the contour page from page-unit rectangles and wires each control to an action. Line,
 * Rect, Pen, Del, Select and Trans arm a mouse mode and set the cursor. The word buttons gather
 * the tracker and the four number edits into a command that the workstation runs. Oval, Put and
 * the colour button each have their own handler. Controls are kept in two lists so that
 * applyEnabling switches the drawing buttons with a raster and all the others with an outline.
 * Word and colour actions end with a view refresh, and Put refreshes once it runs; arming a
 * gesture refreshes nothing.
 */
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
#include "document/ui/enable_state.h"
#include "document/ui/number_edit.h"
#include "document/ui/sample_size_dialog.h"
#include "document/ui/workstation.h"

namespace tarkel {

namespace {

// The picking mode of "Trans" for each entry of the transform combo.
constexpr MouseMode kTransformModes[] = {MouseMode::FlipPick, MouseMode::RotatePick, MouseMode::Rot90Pick,
                                         MouseMode::MovePick};

}  // namespace

ContourTab::ContourTab(Workstation& workstation, QWidget* parent) : QWidget(parent), ws_(workstation)
{
    setObjectName(QStringLiteral("CONTDLG"));
    const Units u = Units::Page;
    // Every control after the drawing buttons works on outlines.
    auto button = [&](int id, const char* caption, int x, int y, const char* tip) {
        QPushButton* b =
            addButton(this, id, QString::fromUtf8(caption), dialogRect(u, x, y, 20, 9), QString::fromUtf8(tip));
        (id <= 1004 ? drawing_ : outlineControls_).push_back(b);
        return b;
    };
    // Number edits always join the outline list and take the same 20 by 9 unit size as the
    // buttons.
    auto number = [&](int id, int x, int y, const char* tip) {
        QLineEdit* edit = addEdit(this, id, dialogRect(u, x, y, 20, 9), EditKind::Number, QString::fromUtf8(tip));
        outlineControls_.push_back(edit);
        return edit;
    };

    addGroup(this, QStringLiteral("Draw"), dialogRect(u, 0, 0, 85, 17));
    QPushButton* line = button(1001, "Line", 1, 7, "Draw line");
    QPushButton* rect = button(1002, "Rect", 22, 7, "Draw rectangle");
    QPushButton* oval = button(1003, "Oval", 43, 7, "Drop sample size oval");
    QPushButton* pen = button(1004, "Pen", 64, 7, "Pen drawing");
    addGroup(this, QStringLiteral("Manual"), dialogRect(u, 0, 18, 85, 17));
    QPushButton* del = button(1005, "Del", 1, 25, "Delete a curve");
    QPushButton* trans = button(1006, "Trans", 22, 25, "Select curve to transform");
    QComboBox* transform =
        addCombo(this, 1007, dialogRect(u, 43, 25, 20, 9), QStringLiteral("Set transformation mode"));
    transform->addItems(
        {QStringLiteral("Flip"), QStringLiteral("Rotate"), QString::fromUtf8("Rot90°"), QStringLiteral("Move")});
    // Index -1 leaves the combo with no entry shown at first.
    transform->setCurrentIndex(-1);
    outlineControls_.push_back(transform);
    QPushButton* select = button(1008, "Select", 64, 25, "Select a contour");
    // The tracker's 1 to 100 value reaches the contour words only through runWord, read at click
    // time.
    strength_ =
        addTrackbar(this, 1009, dialogRect(u, 1, 36, 83, 10), 1, 100, QStringLiteral("Contour operation strength"));
    outlineControls_.push_back(strength_);

    addGroup(this, QStringLiteral("Remove"), dialogRect(u, 0, 47, 22, 17));
    QPushButton* dupli = button(1010, "Dupli", 1, 54, "Remove duplicate of all contours");
    addGroup(this, QStringLiteral("Size min-max"), dialogRect(u, 22, 47, 63, 17));
    QPushButton* size = button(1011, "Size", 23, 54, "Accepted size range");
    sizeMin_ = number(1012, 44, 54, "Min size or with of fixed size ellipse");
    sizeMax_ = number(1013, 64, 54, "Max size or height of fixed size ellipse");
    addGroup(this, QStringLiteral("Shape"), dialogRect(u, 0, 65, 43, 17));
    QPushButton* coarse = button(1014, "Coarse", 1, 72, "Coarse contours");
    QPushButton* smooth = button(1015, "Smooth", 22, 72, "Smooth contours");
    addGroup(this, QStringLiteral("Samples"), dialogRect(u, 43, 65, 42, 17));
    QPushButton* put = button(1016, "Put", 44, 72, "Put samples into sequence");
    fit_ = addCheckBox(this, 1017, QStringLiteral("Fit"), dialogRect(u, 65, 72, 19, 9),
                       QStringLiteral("For Haar training"));
    outlineControls_.push_back(fit_);
    addGroup(this, QStringLiteral("Blob"), dialogRect(u, 0, 83, 64, 17));
    QPushButton* divide =
        button(1018, "Divide", 1, 90,
               "Blob separation,select track as eccentricity, Min-max Size and Min-max convexity defect");
    defectMin_ = number(1019, 22, 90, "Min convexity defect");
    defectMax_ = number(1020, 43, 90, "Max convexity defect");
    addGroup(this, QStringLiteral("Color"), dialogRect(u, 64, 83, 21, 17));
    // The button holds a reference to AppState's current colour, which toggleColour changes before
    // it repaints the button.
    colour_ = new ColourButton(ws_.app().currentColour, this);
    colour_->setObjectName(QStringLiteral("1021"));
    colour_->setGeometry(dialogRect(u, 66, 90, 17, 9));
    colour_->setToolTip(QStringLiteral("Select current color"));
    outlineControls_.push_back(colour_);

    // The page's word buttons and the operation each runs.
    const std::pair<QPushButton*, ContourOp> words[] = {
        {dupli, ContourOp::RemoveDuplicates}, {size, ContourOp::SizeRange},     {coarse, ContourOp::Coarse},
        {smooth, ContourOp::Smooth},          {divide, ContourOp::DivideBlobs},
    };
    connect(line, &QPushButton::clicked, this, [this] { arm(MouseMode::LineArmed, false); });
    connect(rect, &QPushButton::clicked, this, [this] { arm(MouseMode::RectArmed, false); });
    connect(pen, &QPushButton::clicked, this, [this] { arm(MouseMode::PenArmed, false); });
    connect(del, &QPushButton::clicked, this, [this] { arm(MouseMode::DeletePick, true); });
    connect(select, &QPushButton::clicked, this, [this] { arm(MouseMode::SelectPick, true); });
    // The combo index selects from kTransformModes, so that array's order must match the four
    // combo entries Flip, Rotate, Rot90° and Move.
    connect(trans, &QPushButton::clicked, this,
            [this, transform] { arm(kTransformModes[selectedOrFirst(transform)], true); });
    connect(oval, &QPushButton::clicked, this, &ContourTab::dropSampleOval);
    // The init-capture copies op into each lambda, so every word button keeps its own operation
    // after the loop ends.
    for (auto [word, op] : words)
        connect(word, &QPushButton::clicked, this, [this, op = op] { runWord(op); });
    connect(put, &QPushButton::clicked, this, &ContourTab::putSamples);
    connect(colour_, &QAbstractButton::clicked, this, &ContourTab::toggleColour);
}

// Width goes to the min edit and height to the max edit, the same pair that dropSampleOval reads
// back as the oval's width and height.
void ContourTab::setSampleSize(cv::Size size)
{
    sizeMin_->setText(QString::number(size.width));
    sizeMax_->setText(QString::number(size.height));
}

// Drawing buttons follow s.raster and every other control on the page follows s.outline.
void ContourTab::applyEnabling(const EnableState& s)
{
    for (QWidget* w : drawing_)
        w->setEnabled(s.raster);
    for (QWidget* w : outlineControls_)
        w->setEnabled(s.outline);
}

// Picking modes get the Ref cursor and drawing modes the arrow; no refresh happens here.
void ContourTab::arm(MouseMode mode, bool picksContour)
{
    armMouseMode(ws_.gesture(), mode);
    ws_.setAppCursor(picksContour ? AppCursor::Ref : AppCursor::Arrow);
}

// All five inputs are read when the button is clicked, so edits made since the last run take
// effect. The view is refreshed unconditionally after the command.
void ContourTab::runWord(ContourOp op)
{
    ContourTabValues values;
    values.strength = strength_->value();
    values.sizeMin = numberEditValue(sizeMin_);
    values.sizeMax = numberEditValue(sizeMax_);
    values.defectMin = numberEditValue(defectMin_);
    values.defectMax = numberEditValue(defectMax_);
    ws_.runCommand(contourCommand(op, values));
    ws_.refreshView();
}

void ContourTab::dropSampleOval()
{
    // The edits are read as width and height, so 24 and 48 give a 24 by 48 oval.
    cv::Size size(numberEditValue(sizeMin_), numberEditValue(sizeMax_));
    // Only the first oval of a run shows the dialog; later drops use the edits as they stand.
    if (!ovalSizeAsked_) {
        std::optional<cv::Size> asked = askSampleSize(ws_.mainWindow(), size);
        // Cancel or a zero side abandons the drop without setting the flag, so the dialog appears
        // again on the next click.
        if (!asked || asked->width == 0 || asked->height == 0) {
            ws_.refreshView();
            return;
        }
        ovalSizeAsked_ = true;
        size = *asked;
        // The answer is written back into the edits, so later drops and the Size word use it.
        setSampleSize(size);
    }
    // The oval now follows the mouse until a click drops it; a side of 0 arms nothing.
    if (!dropOval(ws_.app(), ws_.gesture(), size.width, size.height))
        ws_.refreshView();
}

void ContourTab::putSamples()
{
    // The size starts from the workstation's stored Haar sample size. The dialog is shown only
    // with Fit checked, and only until a size with two non-zero sides has been stored.
    cv::Size size = ws_.haarSampleSize();
    bool fit = fit_->isChecked();
    if (!sampleSizeAsked_) {
        if (fit) {
            std::optional<cv::Size> asked = askSampleSize(ws_.mainWindow(), size);
            // Cancel stops here, with nothing stored and no refresh.
            if (!asked)
                return;
            size = *asked;
        }
        // A size with a zero side is never stored and the flag stays clear. For example, answering
        // 24 by 0 with Fit stores nothing and returns below without samples.
        if (size.width && size.height) {
            sampleSizeAsked_ = true;
            ws_.setHaarSampleSize(size);
        }
    }
    // Only fitted samples need a size; the others are the contours' bounding rectangles.
    if (fit && (!size.width || !size.height))
        return;
    // Each Put passes a fresh random value from Qt's global generator.
    tarkel::putSamples(ws_.app(), fit, size, QRandomGenerator::global()->generate());
    ws_.refreshView();
}

// The colour in AppState changes first, so the button's repaint, which reads it by reference,
// already shows the new value.
void ContourTab::toggleColour()
{
    toggleContourColour(ws_.app());
    colour_->update();
    ws_.refreshView();
}

}  // namespace tarkel
