#include "database/ui/database_tab.h"

#include <QComboBox>
#include <QPushButton>

#include "document/ui/dialog_controls.h"
#include "document/ui/enable_state.h"

namespace tarkel {

DatabaseTab::DatabaseTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DBDLG"));
    const Units u = Units::Page;
    addGroup(this, QStringLiteral("Connect"), dialogRect(u, 1, 1, 200, 18));
    connection_ = addCombo(this, 1000, dialogRect(u, 1, 7, 114, 9), QStringLiteral("Select connection"), true);
    table_ = addCombo(this, 1001, dialogRect(u, 115, 7, 44, 9), QStringLiteral("Select master table"), true);
    record_ = addCombo(this, 1002, dialogRect(u, 159, 7, 42, 9), QStringLiteral("Select master record"), true);
    load_ = addButton(this, 1003, QStringLiteral("Load"), dialogRect(u, 202, 7, 20, 9), QStringLiteral("Load db"));
    save_ = addButton(this, 1004, QStringLiteral("Save"), dialogRect(u, 223, 7, 20, 9), QStringLiteral("Save into db"));
}

void DatabaseTab::applyEnabling(const EnableState& s)
{
    for (QWidget* w : std::initializer_list<QWidget*>{connection_, table_, record_, load_})
        w->setEnabled(s.databaseActions);
    save_->setEnabled(s.databaseActions && s.raster);
}

}  // namespace tarkel
