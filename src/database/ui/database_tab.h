// The "Database" tab (DBDLG): connection string, master table and record combos, Load and Save.
// Its controls stay disabled until the database link is wired to them; the connection string and
// the table name are settings already.
#pragma once

#include <QWidget>

namespace tarkel {

class DatabaseTab : public QWidget {
    Q_OBJECT
public:
    explicit DatabaseTab(QWidget* parent);

    // Whether Load and Save do anything yet: the refresh enables the tab only then.
    static constexpr bool kActionsWired = false;
};

}  // namespace tarkel
