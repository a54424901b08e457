#include "imaging/ui/bitmap_tab.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "annotation/gesture.h"
#include "annotation/ui/canvas_widget.h"
#include "document/app_state.h"
#include "imaging/bitmap_tracker.h"
#include "imaging/direct_edits.h"
#include "imaging/ui/tracker_popup.h"
#include "shell/ui/number_edit.h"
#include "shell/ui/sample_size_dialog.h"
#include "shell/ui/workstation.h"

namespace tarkel {

namespace {

struct ButtonRow {
    int id;
    const char* caption;
    const char* tooltip;
};

struct GroupRow {
    const char* title;
    ButtonRow buttons[2];
};

const GroupRow kGroups[] = {
    {"Shading",
     {{1001, "Linear", "Linear correction. Set start-end points for the angle and the tracker)"},
      {1002, "Radial", "Radial correction. Set the tracker for gradient strength"}}},
    {"Convert",
     {{1003, "Invert", "Invert pixel value. No params"}, {1004, "ToGray", "Convert to gray scale. No params"}}},
    {"Blur",
     {{1005, "Median", "Median blur. Set the tracker for neighborhood size"},
      {1006, "Pyramd", "Pyramid filtering. Set the tracker for spatial window radius"}}},
    {"Adjust",
     {{1007, "Bright", "Adjust brightness. Set the tracker for brightness bias"},
      {1011, "Contrs", "Distance map. Set the tracker to fit extent"}}},
    {"Morphology",
     {{1009, "Close", "Morphological close. Set the tracker for iteration number"},
      {1010, "Erode", "Erosion. Set the tracker for iteration number"}}},
    {"Fill",
     {{1008, "Flood", "Flood fill. Set image point for the seed and the tracker for connected range"},
      {1012, "Poster", "Posterize. Set the tracker for the number of grades"}}},
    {"Theshold",
     {{1013, "Hat", "Threshold. Set the tracker for min gray level"},
      {1014, "Mask", "Threshold. Set the tracker for max gray level"}}},
};

// The tracker popup maps 200 pixels onto 1 .. 255 and covers the tab's tracker exactly.
constexpr int kTrackerWidth = 200;

}  // namespace

BitmapTab::BitmapTab(Workstation& workstation, QWidget* parent) : QWidget(parent), ws_(workstation)
{
    setObjectName("BMPDLG");
    auto* layout = new QVBoxLayout(this);
    auto* groups = new QGridLayout;
    layout->addLayout(groups);
    auto addButton = [this](QGroupBox* box, QBoxLayout* row, const ButtonRow& b) {
        auto* button = new QPushButton(b.caption, box);
        button->setObjectName(QString::number(b.id));
        button->setToolTip(b.tooltip);
        connect(button, &QPushButton::clicked, this, [this, id = b.id] { press(id); });
        row->addWidget(button);
    };
    int cell = 0;
    for (const GroupRow& g : kGroups) {
        auto* box = new QGroupBox(g.title, this);
        auto* row = new QHBoxLayout(box);
        for (const ButtonRow& b : g.buttons)
            addButton(box, row, b);
        groups->addWidget(box, cell / 2, cell % 2);
        ++cell;
    }
    auto* contouring = new QGroupBox("Contouring", this);
    auto* contouringRow = new QHBoxLayout(contouring);
    all_ = new QCheckBox("All", contouring);
    all_->setObjectName("1015");
    all_->setToolTip("Select all or only external outer contours");
    contouringRow->addWidget(all_);
    addButton(contouring, contouringRow, {1017, "Trace", "Edge detection tracing. Set the tracker to find initial edge"});
    groups->addWidget(contouring, cell / 2, cell % 2);

    tracker_ = new QSlider(Qt::Horizontal, this);
    tracker_->setObjectName("1016");
    tracker_->setToolTip("Bitmap operation strength");
    tracker_->setRange(1, 255);
    tracker_->setFixedWidth(kTrackerWidth);
    layout->addWidget(tracker_);

    auto* image = new QGroupBox("Image", this);
    auto* imageRow = new QHBoxLayout(image);
    addButton(image, imageRow, {1018, "Resize", "Resize a bitmap"});
    width_ = makeNumberEdit(image, 1019);
    height_ = makeNumberEdit(image, 1021);
    imageRow->addWidget(width_);
    imageRow->addWidget(height_);
    addButton(image, imageRow, {1023, "Crop", "Crop a bitmap. Set the rectangle"});
    layout->addWidget(image);
    layout->addStretch();
}

void BitmapTab::openTracker() { openTrackerPopup(ws_, tracker_); }

void BitmapTab::press(int id)
{
    switch (id) {
    case 1001:
        return armGesture(kDirectionArmed);
    case 1008:
        return armGesture(kSeedPick);
    case 1023:
        return armGesture(kCropArmed);
    case 1018:
        return resize();
    }
    if (id == 1017) {
        runTrace(ws_.app(), tracker_->value(), all_->isChecked());
        return ws_.refreshView();
    }
    std::string line = bitmapButtonCommand(id, tracker_->value(), all_->isChecked());
    if (line.empty()) {
        ws_.app().bitmapOp = id;
        return openTracker();
    }
    ws_.runCommand(line);
    ws_.refreshView();
}

// The gesture ends on the canvas; until then the pointer and the prompt beside it say what
// the canvas waits for.
void BitmapTab::armGesture(uint32_t mode)
{
    armMouseMode(ws_.app(), ws_.gesture(), mode);
    ws_.setAppCursor(mode == kSeedPick ? AppCursor::Ref : AppCursor::Cross);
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
