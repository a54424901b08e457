/*
 * Builds the tab's controls under numeric ids and fills them with default training and detection
 * values; the slots read the values back through the same ids. start and detect each ask for
 * files, turn the edits into a values struct and hand a command line to the workstation,
 * refreshing the view once the command returns. applyEnabling switches the training controls, the
 * detection controls and the sample-size edits on three separate flags of the enable state.
 */
#include "detection/ui/haar_tab.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

#include "detection/haar_commands.h"
#include "detection/sample_file.h"
#include "document/app_state.h"
#include "document/ui/dialog_controls.h"
#include "document/ui/enable_state.h"
#include "document/ui/number_edit.h"
#include "document/ui/workstation.h"
#include "document/user_interface.h"

namespace tarkel {

namespace {

int editValue(QWidget* page, int id) { return numberEditValue(control<QLineEdit>(page, id)); }

}  // namespace

HaarTab::HaarTab(Workstation& ws, QWidget* parent) : QWidget(parent), ws_(ws)
{
    setObjectName(QStringLiteral("HAARDLG"));
    const Units u = Units::Page;
    auto number = [&](int id, int x, int y, const char* tip) {
        return addEdit(this, id, dialogRect(u, x, y, 20, 9), EditKind::Number, QString::fromUtf8(tip));
    };
    addGroup(this, QStringLiteral("Training"), dialogRect(u, 1, 1, 83, 17));
    auto* start = addButton(this, 1001, QStringLiteral("Start"), dialogRect(u, 1, 7, 20, 10),
                            QStringLiteral("Train Haar classifier"));
    // Controls pushed into training_ and detection_ are switched together by applyEnabling; the
    // sample-size edits stay out of both lists because they follow their own flag.
    training_.push_back(start);
    training_.push_back(number(1004, 22, 8, "Min hit rate (x1000)"));
    training_.push_back(number(1005, 43, 8, "Max false alarm (x100)"));
    training_.push_back(number(1006, 64, 8, "Number of stages"));
    addGroup(this, QStringLiteral("Sample size"), dialogRect(u, 1, 19, 41, 17));
    sampleWidth_ = number(1011, 1, 26, "Width");
    sampleHeight_ = number(1012, 22, 26, "Height");
    addGroup(this, QStringLiteral("Training"), dialogRect(u, 43, 19, 41, 17));
    boosting_ = addCombo(this, 1013, dialogRect(u, 43, 25, 20, 9), QStringLiteral("Boosting algorithm"));
    boosting_->addItems(
        {QStringLiteral("Gentle"), QStringLiteral("Logit"), QStringLiteral("Real"), QStringLiteral("Discrete")});
    // No algorithm is selected until showFirstValues sets the default position.
    boosting_->setCurrentIndex(-1);
    training_.push_back(boosting_);
    training_.push_back(number(1014, 64, 26, "Number of splits"));
    addGroup(this, QStringLiteral("Detection"), dialogRect(u, 1, 37, 83, 17));
    auto* detect =
        addButton(this, 1007, QStringLiteral("Detect"), dialogRect(u, 1, 43, 20, 10), QStringLiteral("Detect objects"));
    detection_.push_back(detect);
    detection_.push_back(number(1009, 22, 44, "Min neighbors"));
    detection_.push_back(number(1008, 43, 44, "Scale factor (x100)"));
    detection_.push_back(number(1010, 64, 44, "Min size"));
    showFirstValues();
    connect(start, &QPushButton::clicked, this, &HaarTab::start);
    connect(detect, &QPushButton::clicked, this, &HaarTab::detect);
}

// The values `atl` trains and detects with when no option is given, so that a fresh tab can
// "Start" and "Detect" at once; stored settings replace them.
void HaarTab::showFirstValues()
{
    // Default-constructed value structs carry the defaults, so the tab shows whatever those
    // structs start with.
    const TrainingValues training;
    const DetectionValues detection;
    setSampleSize(training.sampleSize);
    // Each pair maps an edit's id to the value shown in it; 1006 shows the stage count and 1008
    // the scale factor.
    const std::pair<int, int> edits[] = {
        {1006, training.stages}, {1004, training.hitRate},     {1005, training.falseAlarm}, {1014, training.splits},
        {1008, detection.scale}, {1009, detection.neighbours}, {1010, detection.minSize}};
    for (auto [id, value] : edits)
        control<QLineEdit>(this, id)->setText(QString::number(value));
    boosting_->setCurrentIndex(training.boostingPosition);
}

cv::Size HaarTab::sampleSize() const { return {numberEditValue(sampleWidth_), numberEditValue(sampleHeight_)}; }

void HaarTab::setSampleSize(cv::Size size)
{
    sampleWidth_->setText(QString::number(size.width));
    sampleHeight_->setText(QString::number(size.height));
}

void HaarTab::applyEnabling(const EnableState& s)
{
    // Training needs several images open, detection a raster, and the sample size follows the
    // outline flag.
    for (QWidget* w : training_)
        w->setEnabled(s.several);
    for (QWidget* w : detection_)
        w->setEnabled(s.raster);
    sampleWidth_->setEnabled(s.outline);
    sampleHeight_->setEnabled(s.outline);
}

void HaarTab::start()
{
    AppState& app = ws_.app();
    TrainingValues v;
    v.sampleSize = sampleSize();
    v.stages = editValue(this, 1006);
    v.hitRate = editValue(this, 1004);
    v.falseAlarm = editValue(this, 1005);
    // With no item selected the combo reports -1, which is sent as position 0.
    v.boostingPosition = std::max(0, boosting_->currentIndex());
    v.splits = editValue(this, 1014);
    int filter = 0;
    // Cancelling either the background file or the folder choice returns before any file is
    // written.
    std::vector<std::string> chosen =
        ws_.fileChooser().openFiles({{QStringLiteral("Background"), QStringLiteral("*.tif")}}, filter, false);
    if (chosen.empty())
        return;
    const std::string background = chosen.front();
    const std::string folder = ws_.fileChooser().chooseFolder(QStringLiteral("Training folder"));
    if (folder.empty())
        return;
    // The sample file lies beside the background file, where the open dialog leaves the
    // current folder on the system the tab was first written for.
    const std::string sampleFile =
        (std::filesystem::path(background).parent_path() / sampleFileNameFor(folder)).string();
    // The rasters of all open images go into the sample file, not only the current one, and the
    // same count is passed to the training command.
    std::vector<cv::Mat> images;
    for (const auto& entry : app.images)
        images.push_back(entry->raster);
    // A non-empty result is the fault text; training then does not run, and without a user
    // interface the fault goes unreported.
    const std::string fault = writeSampleFile(sampleFile, images, v.sampleSize);
    if (!fault.empty()) {
        if (app.ui)
            app.ui->warn(kProductCaption, fault);
        return;
    }
    {
        // The notice lives only for the command's run; its scope closes before the view is
        // refreshed.
        WorkNotice notice(ws_, QStringLiteral("Training a Haar cascade"));
        ws_.runCommand(trainingCommandLine(folder, sampleFile, background, static_cast<int>(app.images.size()), v));
    }
    ws_.refreshView();
}

void HaarTab::detect()
{
    int filter = 0;
    std::vector<std::string> chosen =
        ws_.fileChooser().openFiles({{QStringLiteral("Haar"), QStringLiteral("*.xml")}}, filter, false);
    if (chosen.empty())
        return;
    DetectionValues v;
    v.minSize = editValue(this, 1010);
    v.neighbours = editValue(this, 1009);
    v.scale = editValue(this, 1008);
    // Detection also sends the tab's sample size alongside its three edits.
    v.sampleSize = sampleSize();
    {
        WorkNotice notice(ws_, QStringLiteral("Detecting objects"));
        ws_.runCommand(detectionCommandLine(chosen.front(), v));
    }
    ws_.refreshView();
}

}  // namespace tarkel
