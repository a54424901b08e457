#include "capture/ui/video_tab.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "document/ui/dialog_controls.h"
#include "document/ui/enable_state.h"
#include "document/ui/up_down_control.h"

namespace tarkel {

namespace {

// List position p selects the analogue standard flag 1 << p; two positions have no name.
const char* const kTvStandards[] = {
    "NTSC(USA)",
    "NTSC(Japan)",
    "NTSC433",
    "",
    "PalB(Germany)",
    "PalD(China)",
    "",
    "PalH",
    "PalI(UK)",
    "PalM(Brazil)",
    "PalN(Argentina)",
    "Pal60",
    "SecamB(Saudi Arabia)",
    "SecamD(Russia)",
    "SecamG(Monaco)",
    "SecamH",
    "SecamK(Martinique)",
    "SecamK1",
    "SecamL(France)",
    "SecamL1",
    "PalNCombo",
};

const char* const kVideoInputs[] = {"S-video", "TVAntenna", "Camera", "TVCable"};

QComboBox* filled(QComboBox* combo, const auto& items)
{
    for (const char* item : items)
        combo->addItem(QString::fromLatin1(item));
    combo->setCurrentIndex(-1);
    return combo;
}

}  // namespace

VideoTab::VideoTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VIDEODLG"));
    const Units u = Units::Page;
    addGroup(this, QStringLiteral("Setup"), dialogRect(u, 1, 0, 186, 18));
    device_ = addCombo(this, 1000, dialogRect(u, 1, 7, 70, 9), QStringLiteral("Select video device"));
    input_ =
        filled(addCombo(this, 1001, dialogRect(u, 71, 7, 39, 9), QStringLiteral("Select video pin")), kVideoInputs);
    standard_ =
        filled(addCombo(this, 1002, dialogRect(u, 110, 7, 56, 9), QStringLiteral("TV standards")), kTvStandards);
    set_ = addButton(this, 1003, QStringLiteral("Set"), dialogRect(u, 167, 7, 20, 9),
                     QStringLiteral("Start video preview"));
    addGroup(this, QStringLiteral("*"), dialogRect(u, 189, 0, 11, 18));
    channel_ = addUpDown(this, 1004, dialogRect(u, 190, 7, 8, 9), 1, 1000, nullptr, QStringLiteral("Tune TV channels"));
    addGroup(this, QStringLiteral("Capture"), dialogRect(u, 202, 0, 41, 17));
    start_ = addButton(this, 1005, QStringLiteral("Start"), dialogRect(u, 202, 7, 20, 9),
                       QStringLiteral("Grab video frames"));
    frames_ =
        addEdit(this, 1006, dialogRect(u, 223, 7, 20, 9), EditKind::ReadOnly, QStringLiteral("Grab frames number"));
    frames_->setText(QStringLiteral("10"));
}

bool VideoTab::hasDevices() const { return device_->count() > 0; }

void VideoTab::applyEnabling(const EnableState& s)
{
    for (QWidget* w : std::initializer_list<QWidget*>{device_, input_, standard_, set_})
        w->setEnabled(s.videoDevices);
    channel_->setEnabled(s.videoDevices && s.tuner);
    start_->setEnabled(s.videoDevices && s.preview);
    frames_->setEnabled(s.videoDevices && s.preview);
}

}  // namespace tarkel
