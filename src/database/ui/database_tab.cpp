#include "database/ui/database_tab.h"

#include "document/ui/dialog_controls.h"

namespace tarkel {

DatabaseTab::DatabaseTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DBDLG"));
    const Units u = Units::Page;
    addGroup(this, QStringLiteral("Connect"), dialogRect(u, 1, 1, 200, 18));
    addCombo(this, 1000, dialogRect(u, 1, 7, 114, 9), QStringLiteral("Select connection"), true);
    addCombo(this, 1001, dialogRect(u, 115, 7, 44, 9), QStringLiteral("Select master table"), true);
    addCombo(this, 1002, dialogRect(u, 159, 7, 42, 9), QStringLiteral("Select master record"), true);
    addButton(this, 1003, QStringLiteral("Load"), dialogRect(u, 202, 7, 20, 9), QStringLiteral("Load db"));
    addButton(this, 1004, QStringLiteral("Save"), dialogRect(u, 223, 7, 20, 9), QStringLiteral("Save into db"));
}

}  // namespace tarkel
