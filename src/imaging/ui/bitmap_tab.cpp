#include "imaging/ui/bitmap_tab.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "annotation/gesture.h"
#include "annotation/ui/canvas_widget.h"
#include "document/app_state.h"
#include "imaging/bitmap_tracker.h"
#include "imaging/direct_edits.h"
#include "imaging/ui/tracker_popup.h"
#include "document/ui/dialog_controls.h"
#include "document/ui/enable_state.h"
#include "document/ui/number_edit.h"
#include "document/ui/sample_size_dialog.h"
#include "document/ui/workstation.h"

namespace tarkel {

namespace {

// The page's table: each button's control id, the operation it runs (after the canvas gesture
// it arms, if any), caption and tooltip.
struct ButtonRow {
    int id;
    const BitmapOperation* op;
    const char* caption;
    const char* tooltip;
    MouseMode arms = MouseMode::None;
};

// Two buttons in each group box, the groups in two columns of four rows (page dialog units).
struct GroupRow {
    const char* title;
    ButtonRow buttons[2];
};

// Two groups to a row; "Contouring" follows with its check box and button.
const GroupRow kGroups[] = {
    {"Shading",
     {{1001, &kLinearShading, "Linear", "Linear correction. Set start-end points for the angle and the tracker)",
       MouseMode::DirectionArmed},
      {1002, &kRadialShading, "Radial", "Radial correction. Set the tracker for gradient strength"}}},
    {"Convert",
     {{1003, &kInvert, "Invert", "Invert pixel value. No params"},
      {1004, &kToGray, "ToGray", "Convert to gray scale. No params"}}},
    {"Blur",
     {{1005, &kMedian, "Median", "Median blur. Set the tracker for neighborhood size"},
      {1006, &kMeanShift, "Pyramd", "Pyramid filtering. Set the tracker for spatial window radius"}}},
    {"Adjust",
     {{1007, &kBright, "Bright", "Adjust brightness. Set the tracker for brightness bias"},
      {1011, &kContrast, "Contrs", "Distance map. Set the tracker to fit extent"}}},
    {"Morphology",
     {{1009, &kClose, "Close", "Morphological close. Set the tracker for iteration number"},
      {1010, &kErode, "Erode", "Erosion. Set the tracker for iteration number"}}},
    {"Fill",
     {{1008, &kFlood, "Flood", "Flood fill. Set image point for the seed and the tracker for connected range",
       MouseMode::SeedPick},
      {1012, &kPoster, "Poster", "Posterize. Set the tracker for the number of grades"}}},
    {"Threshold",
     {{1013, &kHat, "Hat", "Threshold. Set the tracker for min gray level"},
      {1014, &kMask, "Mask", "Threshold. Set the tracker for max gray level"}}},
};
const ButtonRow kTraceButton = {1017, &kTrace, "Trace", "Edge detection tracing. Set the tracker to find initial edge"};

// The tracker popup maps 200 pixels onto 1 .. 255 and covers the tab's tracker exactly.
constexpr int kTrackerWidth = 200;

// A group's place in the two columns of rows 18 units apart, and its controls' places inside.
QRect groupAt(int cell) { return dialogRect(Units::Page, cell % 2 * 43, cell / 2 * 18, 42, 17); }
QRect controlAt(int cell, int slot)
{
    return dialogRect(Units::Page, cell % 2 * 43 + 1 + slot * 20, cell / 2 * 18 + 7, 20, 9);
}

}  // namespace

BitmapTab::BitmapTab(Workstation& workstation, QWidget* parent) : QWidget(parent), ws_(workstation)
{
    setObjectName("BMPDLG");
    const Units u = Units::Page;
    auto button = [this](const ButtonRow& b, QRect at) {
        QPushButton* pushed = addButton(this, b.id, b.caption, at, b.tooltip);
        connect(pushed, &QPushButton::clicked, this, [this, &b] { press(b.op, b.arms); });
        return pushed;
    };
    int cell = 0;
    for (const GroupRow& g : kGroups) {
        addGroup(this, g.title, groupAt(cell));
        for (int slot = 0; slot < 2; ++slot)
            operations_.push_back(button(g.buttons[slot], controlAt(cell, slot)));
        ++cell;
    }
    addGroup(this, "Contouring", groupAt(cell));
    all_ = addCheckBox(this, 1015, "All", controlAt(cell, 0), "Select all or only external outer contours");
    trace_ = button(kTraceButton, controlAt(cell, 1));

    QRect trackerAt = dialogRect(u, 1, 72, 0, 10);
    trackerAt.setWidth(kTrackerWidth);
    tracker_ = addTrackbar(this, 1016, trackerAt, 1, 255, "Bitmap operation strength");

    addGroup(this, "Image", dialogRect(u, 0, 83, 85, 17));
    resize_ = addButton(this, 1018, "Resize", dialogRect(u, 1, 90, 20, 9), "Resize a bitmap");
    connect(resize_, &QPushButton::clicked, this, &BitmapTab::resize);
    width_ = addEdit(this, 1019, dialogRect(u, 22, 90, 20, 9), EditKind::Number);
    height_ = addEdit(this, 1021, dialogRect(u, 43, 90, 20, 9), EditKind::Number);
    crop_ = addButton(this, 1023, "Crop", dialogRect(u, 64, 90, 20, 9), "Crop a bitmap. Set the rectangle");
    connect(crop_, &QPushButton::clicked, this, [this] { armGesture(MouseMode::CropArmed); });
}

// Every operation and the direct edits need a raster; "All" and "Trace" work on the mask.
void BitmapTab::applyEnabling(const EnableState& s)
{
    for (QPushButton* b : operations_)
        b->setEnabled(s.raster);
    for (QWidget* w : std::initializer_list<QWidget*>{tracker_, resize_, width_, height_, crop_})
        w->setEnabled(s.raster);
    all_->setEnabled(s.mask);
    trace_->setEnabled(s.mask);
}

void BitmapTab::openTracker(const BitmapTool& tool) { openTrackerPopup(ws_, tracker_, tool); }

void BitmapTab::press(const BitmapOperation* op, MouseMode arms)
{
    if (arms != MouseMode::None)
        return armGesture(arms);
    if (op == &kTrace) {
        runTrace(ws_.app(), tracker_->value(), all_->isChecked());
        return ws_.refreshView();
    }
    if (op->tracker)
        return ws_.openBitmapTracker(BitmapTool{.op = op});
    ws_.runCommand(bitmapButtonCommand(*op, tracker_->value(), all_->isChecked()));
    ws_.refreshView();
}

// The gesture ends on the canvas; until then the pointer and the prompt beside it say what
// the canvas waits for.
void BitmapTab::armGesture(MouseMode mode)
{
    armMouseMode(ws_.gesture(), mode);
    ws_.setAppCursor(mode == MouseMode::SeedPick ? AppCursor::Ref : AppCursor::Cross);
    if (CanvasWidget* canvas = ws_.canvas())
        canvas->setTrackingTip(true);
}

void BitmapTab::resize()
{
    cv::Size size(numberEditValue(width_), numberEditValue(height_));
    if (!sizeConfirmed_) {
        std::optional<cv::Size> asked = askSampleSize(this, size);
        if (!asked || asked->width == 0 || asked->height == 0)
            return;
        sizeConfirmed_ = true;
        size = *asked;
        width_->setText(QString::number(size.width));
        height_->setText(QString::number(size.height));
    }
    AppState& app = ws_.app();
    if (app.current)
        resizeRaster(*app.current, size.width, size.height);
    ws_.refreshView();
}

}  // namespace tarkel
