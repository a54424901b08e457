/*
 * Runs the Database tab. Choosing a connection string connects the session's link and fills the
 * master-table combo, and choosing a table fills the record combo with its tags. Load and Save
 * pass the link, table and tag to loadImages and saveAllImages, with a Stop box counting the
 * images. A typed string is listed without its password, and the whole string is kept in
 * typedWithPassword_, so choosing the shown item connects with the full string. linkReady connects
 * the selected string when nothing was chosen yet, so Load and Save work without an explicit
 * choice, and the link is disconnected when the tab is destroyed.
 */
#include "database/ui/database_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "database/connection_string.h"
#include "database/database_actions.h"
#include "database/image_records.h"
#include "document/ui/dialog_controls.h"
#include "document/ui/enable_state.h"
#include "document/ui/stop_progress.h"
#include "document/ui/workstation.h"

namespace tarkel {

DatabaseTab::DatabaseTab(Workstation& workstation, QWidget* parent) : QWidget(parent), ws_(workstation)
{
    setObjectName(QStringLiteral("DBDLG"));
    session_.link.ui = ws_.app().ui;
    const Units u = Units::Page;
    addGroup(this, QStringLiteral("Connect"), dialogRect(u, 1, 1, 200, 18));
    connection_ = addCombo(this, 1000, dialogRect(u, 1, 7, 114, 9), QStringLiteral("Select connection"), true);
    table_ = addCombo(this, 1001, dialogRect(u, 115, 7, 44, 9), QStringLiteral("Select master table"), true);
    record_ = addCombo(this, 1002, dialogRect(u, 159, 7, 42, 9), QStringLiteral("Select master record"), true);
    load_ = addButton(this, 1003, QStringLiteral("Load"), dialogRect(u, 202, 7, 20, 9), QStringLiteral("Load db"));
    save_ = addButton(this, 1004, QStringLiteral("Save"), dialogRect(u, 223, 7, 20, 9), QStringLiteral("Save into db"));
    // Added over Load and Save, the page's one free room (right of the group's caption): Save
    // stores each image's results with it.
    withResults_ = addCheckBox(this, 1005, QStringLiteral("with results"), dialogRect(u, 202, 0, 41, 7),
                               QStringLiteral("Save the table of objects and the table of images with each image"));
    // The combos never add typed text on their own: connectionTyped places a typed string itself,
    // without its password.
    for (QComboBox* combo : {connection_, table_, record_})
        combo->setInsertPolicy(QComboBox::NoInsert);

    connect(connection_, &QComboBox::activated, this, [this] { connectionChosen(); });
    // Return in the editable connection combo adds and connects the typed string; picking an
    // existing item only connects it.
    connect(connection_->lineEdit(), &QLineEdit::returnPressed, this, [this] { connectionTyped(); });
    connect(table_, &QComboBox::activated, this, [this] { tableChosen(); });
    connect(load_, &QPushButton::clicked, this, [this] { load(); });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
}

DatabaseTab::~DatabaseTab() { disconnectDatabase(session_.link); }

void DatabaseTab::offerDefaultConnection()
{
    const QString embedded = QString::fromStdString(defaultConnectionString());
    // The embedded string is added once, and selected only when it is the sole item, so a string
    // restored from the settings stays selected.
    if (connection_->findText(embedded) < 0)
        connection_->addItem(embedded);
    if (connection_->count() == 1)
        connection_->setCurrentIndex(0);
}

void DatabaseTab::applyEnabling(const EnableState& s)
{
    // Saving needs a raster; nothing else here depends on the enable state.
    save_->setEnabled(s.raster);
}

void DatabaseTab::connectionChosen()
{
    const QString item = selectedOrFirstText(connection_);
    // With an empty combo no connection is chosen, and the tables are listed from whatever link
    // the session already has.
    if (!item.isEmpty()) {
        auto typed = typedWithPassword_.find(item);
        // The shown item lacks any password; a full string typed during this run is used in its
        // place.
        chooseConnection(session_, typed != typedWithPassword_.end() ? typed->second : item.toStdString());
    }
    auto tables = listTables(session_.link);
    if (!tables)
        return;
    auto masters = findMasterTables(session_.link, *tables);
    if (!masters)
        return;
    table_->clear();
    for (const std::string& name : *masters)
        table_->addItem(QString::fromStdString(name));
}

// A newly typed string becomes the first item (without its password) and is connected; the
// oldest typed one goes when more than kKeptConnections are kept.
void DatabaseTab::connectionTyped()
{
    const std::string typed = connection_->currentText().trimmed().toStdString();
    if (typed.empty())
        return;
    const QString shown = QString::fromStdString(withoutPassword(typed));
    if (hasPassword(typed))
        typedWithPassword_[shown] = typed;
    const int at = connection_->findText(shown);
    if (at >= 0)
        connection_->removeItem(at);
    connection_->insertItem(0, shown);
    const QString embedded = QString::fromStdString(defaultConnectionString());
    // Removal runs from the end and skips the embedded string. With 10 items and the embedded
    // string last, index 9 is skipped and index 8 removed, leaving 9 items: 8 typed strings and
    // the embedded one.
    for (int i = connection_->count() - 1; i >= 0 && connection_->count() > kKeptConnections + 1; --i)
        if (connection_->itemText(i) != embedded)
            connection_->removeItem(i);
    connection_->setCurrentIndex(0);
    connectionChosen();
}

void DatabaseTab::tableChosen()
{
    const QString master = selectedOrFirstText(table_);
    if (master.isEmpty() || !linkReady())
        return;
    // When listing fails, the record combo keeps its previous tags.
    if (auto tags = listTags(session_.link, master.toStdString())) {
        record_->clear();
        for (const std::string& tag : *tags)
            record_->addItem(QString::fromStdString(tag));
    }
}

bool DatabaseTab::linkReady()
{
    if (!session_.chosen) {
        const QString item = selectedOrFirstText(connection_);
        auto typed = typedWithPassword_.find(item);
        chooseConnection(session_, typed != typedWithPassword_.end() ? typed->second : item.toStdString());
    }
    return isConnected(session_.link);
}

// A transfer shows its Stop box only once it has run this long: a quick save shows none.
constexpr int kShowTransferAfterMs = 500;

void DatabaseTab::load()
{
    // Its result is not checked: loadImages gets the link in whatever state it is.
    linkReady();
    std::vector<std::string> listed;
    for (int i = 0; i < record_->count(); ++i)
        listed.push_back(record_->itemText(i).toStdString());
    const std::string tag = record_->currentText().toStdString();
    // An empty tag loads every listed record, so the Stop box counts all of them; a named tag
    // loads just one.
    const int count = tag.empty() ? static_cast<int>(listed.size()) : 1;
    StopProgress progress(ws_.mainWindow(), QStringLiteral("Loading from the database"), count, kShowTransferAfterMs);
    WorkNotice notice(ws_, QStringLiteral("Loading from the database"));
    loadImages(ws_.app(), session_.link, table_->currentText().toStdString(), tag, listed,
               [&](size_t done, size_t) { return progress.goOn(static_cast<int>(done)); });
    ws_.refreshView();
}

void DatabaseTab::save()
{
    const std::string master = table_->currentText().toStdString();
    // Without a master table, no connection is attempted.
    if (!master.empty())
        linkReady();
    {
        StopProgress progress(ws_.mainWindow(), QStringLiteral("Saving into the database"),
                              static_cast<int>(ws_.app().images.size()), kShowTransferAfterMs);
        WorkNotice notice(ws_, QStringLiteral("Saving into the database"));
        saveAllImages(ws_.app(), session_.link, master,
                      withResults_->isChecked() ? SaveWhat::RecordsAndResults : SaveWhat::Records,
                      [&](size_t done, size_t) { return progress.goOn(static_cast<int>(done)); });
    }
    ws_.refreshView();
}

}  // namespace tarkel
