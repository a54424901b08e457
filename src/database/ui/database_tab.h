// The "Database" tab (DBDLG): the connection string combo (the embedded SQLite database among
// its items, the last few strings typed kept), the master tables of the connected database, the
// tags of the chosen master table, Load and Save, and "with results" beside Save.
#pragma once

#include <QString>
#include <QWidget>

#include <map>
#include <string>

#include "database/database_session.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace tarkel {

struct EnableState;
class Workstation;

class DatabaseTab : public QWidget {
    Q_OBJECT
public:
    DatabaseTab(Workstation& workstation, QWidget* parent);
    ~DatabaseTab() override;

    // After the settings were read: the embedded database is offered among the strings.
    void offerDefaultConnection();
    void applyEnabling(const EnableState& state);

    // Typed strings kept in the combo (and the settings) besides the embedded database.
    static constexpr int kKeptConnections = 8;

private:
    void connectionChosen();
    void connectionTyped();
    void tableChosen();
    void load();
    void save();
    // The link for Load and Save: the selected string is connected when none was chosen yet.
    bool linkReady();

    Workstation& ws_;
    DatabaseSession session_;
    // A typed string with a password is shown and kept without it; the whole string serves this
    // run only.
    std::map<QString, std::string> typedWithPassword_;
    QComboBox* connection_;
    QComboBox* table_;
    QComboBox* record_;
    QPushButton* load_;
    QPushButton* save_;
    QCheckBox* withResults_;
};

}  // namespace tarkel
