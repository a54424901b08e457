#include "detection/ui/haar_tab.h"

#include <QComboBox>

#include "document/ui/dialog_controls.h"

namespace tarkel {

HaarTab::HaarTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HAARDLG"));
    const Units u = Units::Page;
    auto number = [&](int id, int x, int y, const char* tip) {
        addEdit(this, id, dialogRect(u, x, y, 20, 9), EditKind::Number, QString::fromUtf8(tip));
    };
    addGroup(this, QStringLiteral("Training"), dialogRect(u, 1, 1, 83, 17));
    addButton(this, 1001, QStringLiteral("Start"), dialogRect(u, 1, 7, 20, 10), QStringLiteral("Train Haar classifier"));
    number(1004, 22, 8, "Min hit rate (x1000)");
    number(1005, 43, 8, "Max false alarm (x100)");
    number(1006, 64, 8, "Number of stages");
    addGroup(this, QStringLiteral("Sample size"), dialogRect(u, 1, 19, 41, 17));
    number(1011, 1, 26, "Width");
    number(1012, 22, 26, "Height");
    addGroup(this, QStringLiteral("Training"), dialogRect(u, 43, 19, 41, 17));
    QComboBox* boosting = addCombo(this, 1013, dialogRect(u, 43, 25, 20, 9), QStringLiteral("Boosting algorithm"));
    boosting->addItems({QStringLiteral("Gentle"), QStringLiteral("Logit"), QStringLiteral("Real"), QStringLiteral("Discrete")});
    boosting->setCurrentIndex(-1);
    number(1014, 64, 26, "Number of splits");
    addGroup(this, QStringLiteral("Detection"), dialogRect(u, 1, 37, 83, 17));
    addButton(this, 1007, QStringLiteral("Detect"), dialogRect(u, 1, 43, 20, 10), QStringLiteral("Detect objects"));
    number(1009, 22, 44, "Min neighbors");
    number(1008, 43, 44, "Scale factor (x100)");
    number(1010, 64, 44, "Min size");
}

}  // namespace tarkel
