// The "Database" tab (DBDLG): connection string, master table and record combos, Load and Save.
// Its controls stay disabled until the database link is wired to them; the connection string and
// the table name are settings already.
#pragma once

#include <QWidget>

class QComboBox;
class QPushButton;

namespace tarkel {

struct EnableState;

class DatabaseTab : public QWidget {
    Q_OBJECT
public:
    explicit DatabaseTab(QWidget* parent);

    void applyEnabling(const EnableState& state);

    // Whether Load and Save do anything yet: the refresh enables the tab only then.
    static constexpr bool kActionsWired = false;

private:
    QComboBox* connection_;
    QComboBox* table_;
    QComboBox* record_;
    QPushButton* load_;
    QPushButton* save_;
};

}  // namespace tarkel
