#include "detection/ui/haar_tab.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "document/ui/dialog_controls.h"
#include "document/ui/enable_state.h"
#include "document/ui/number_edit.h"

namespace tarkel {

HaarTab::HaarTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HAARDLG"));
    const Units u = Units::Page;
    auto number = [&](int id, int x, int y, const char* tip) {
        return addEdit(this, id, dialogRect(u, x, y, 20, 9), EditKind::Number, QString::fromUtf8(tip));
    };
    addGroup(this, QStringLiteral("Training"), dialogRect(u, 1, 1, 83, 17));
    training_.push_back(addButton(this, 1001, QStringLiteral("Start"), dialogRect(u, 1, 7, 20, 10),
                                  QStringLiteral("Train Haar classifier")));
    training_.push_back(number(1004, 22, 8, "Min hit rate (x1000)"));
    training_.push_back(number(1005, 43, 8, "Max false alarm (x100)"));
    training_.push_back(number(1006, 64, 8, "Number of stages"));
    addGroup(this, QStringLiteral("Sample size"), dialogRect(u, 1, 19, 41, 17));
    sampleWidth_ = number(1011, 1, 26, "Width");
    sampleHeight_ = number(1012, 22, 26, "Height");
    addGroup(this, QStringLiteral("Training"), dialogRect(u, 43, 19, 41, 17));
    QComboBox* boosting = addCombo(this, 1013, dialogRect(u, 43, 25, 20, 9), QStringLiteral("Boosting algorithm"));
    boosting->addItems(
        {QStringLiteral("Gentle"), QStringLiteral("Logit"), QStringLiteral("Real"), QStringLiteral("Discrete")});
    boosting->setCurrentIndex(-1);
    training_.push_back(boosting);
    training_.push_back(number(1014, 64, 26, "Number of splits"));
    addGroup(this, QStringLiteral("Detection"), dialogRect(u, 1, 37, 83, 17));
    detection_.push_back(addButton(this, 1007, QStringLiteral("Detect"), dialogRect(u, 1, 43, 20, 10),
                                   QStringLiteral("Detect objects")));
    detection_.push_back(number(1009, 22, 44, "Min neighbors"));
    detection_.push_back(number(1008, 43, 44, "Scale factor (x100)"));
    detection_.push_back(number(1010, 64, 44, "Min size"));
}

cv::Size HaarTab::sampleSize() const { return {numberEditValue(sampleWidth_), numberEditValue(sampleHeight_)}; }

void HaarTab::setSampleSize(cv::Size size)
{
    sampleWidth_->setText(QString::number(size.width));
    sampleHeight_->setText(QString::number(size.height));
}

void HaarTab::applyEnabling(const EnableState& s)
{
    for (QWidget* w : training_)
        w->setEnabled(s.haarActions && s.several);
    for (QWidget* w : detection_)
        w->setEnabled(s.haarActions && s.raster);
    sampleWidth_->setEnabled(s.haarActions && s.outline);
    sampleHeight_->setEnabled(s.haarActions && s.outline);
}

}  // namespace tarkel
