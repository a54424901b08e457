#include "capture/ui/video_tab.h"

#include <QComboBox>
#include <QLineEdit>

#include "document/ui/dialog_controls.h"

namespace tarkel {

namespace {

// List position p selects the analogue standard flag 1 << p; two positions have no name.
const char* const kTvStandards[] = {
    "NTSC(USA)", "NTSC(Japan)", "NTSC433", "", "PalB(Germany)", "PalD(China)", "", "PalH", "PalI(UK)",
    "PalM(Brazil)", "PalN(Argentina)", "Pal60", "SecamB(Saudi Arabia)", "SecamD(Russia)", "SecamG(Monaco)",
    "SecamH", "SecamK(Martinique)", "SecamK1", "SecamL(France)", "SecamL1", "PalNCombo",
};

const char* const kVideoInputs[] = {"S-video", "TVAntenna", "Camera", "TVCable"};

void fill(QComboBox* combo, const auto& items)
{
    for (const char* item : items)
        combo->addItem(QString::fromLatin1(item));
    combo->setCurrentIndex(-1);
}

}  // namespace

VideoTab::VideoTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VIDEODLG"));
    const Units u = Units::Page;
    addGroup(this, QStringLiteral("Setup"), dialogRect(u, 1, 0, 186, 18));
    addCombo(this, 1000, dialogRect(u, 1, 7, 70, 9), QStringLiteral("Select video device"));
    fill(addCombo(this, 1001, dialogRect(u, 71, 7, 39, 9), QStringLiteral("Select video pin")), kVideoInputs);
    fill(addCombo(this, 1002, dialogRect(u, 110, 7, 56, 9), QStringLiteral("TV standards")), kTvStandards);
    addButton(this, 1003, QStringLiteral("Set"), dialogRect(u, 167, 7, 20, 9), QStringLiteral("Start video preview"));
    addGroup(this, QStringLiteral("*"), dialogRect(u, 189, 0, 11, 18));
    addUpDown(this, 1004, dialogRect(u, 190, 7, 8, 9), 1, 1000, nullptr, QStringLiteral("Tune TV channels"));
    addGroup(this, QStringLiteral("Capture"), dialogRect(u, 202, 0, 41, 17));
    addButton(this, 1005, QStringLiteral("Start"), dialogRect(u, 202, 7, 20, 9), QStringLiteral("Grab video frames"));
    QLineEdit* frames = addEdit(this, 1006, dialogRect(u, 223, 7, 20, 9), EditKind::ReadOnly,
                                QStringLiteral("Grab frames number"));
    frames->setText(QStringLiteral("10"));
}

}  // namespace tarkel
