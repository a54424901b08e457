/*
 * Maps every stored setting to its home through one table: a control, found by dialog name and id,
 * or a field of the document, the view or the filter memory. readSettings walks the table once and
 * hands each row to readRow, which reads text for the combo and folder kinds and an integer for
 * the rest. writeSettings walks it in the same order with writeRow and then syncs. Rows that share
 * a control depend on that order: the database combo's connection row clears the combo before the
 * list row refills it. Numbers are stored as integers, and the length scale as the bits of a
 * float.
 */
#include "shell/ui/settings_store.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QSettings>

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "annotation/canvas_view.h"
#include "database/connection_string.h"
#include "document/app_state.h"
#include "document/ui/dialog_controls.h"
#include "document/ui/file_chooser.h"
#include "document/ui/number_edit.h"
#include "shell/ui/script_combo.h"
#include "document/ui/up_down_control.h"
#include "document/ui/workstation.h"

namespace tarkel {

namespace {

// The kind decides how a row's value is read, checked and placed, and where writeRow takes it
// from.
enum class Kind {
    RecentImage,       // combo 1015 and AppState::recentImage
    RecentAnnotation,  // combo 1025 and AppState::recentAnnotation
    ScriptFolder,
    ImageOpenFilter,
    AnnotationOpenFilter,
    SliderPosition,
    EditNumber,
    ComboSelection,
    Zoom,
    HScroll,
    VScroll,
    UpDownPosition,
    LengthScale,
    OnlyItem,   // the string becomes the combo's only item
    AddedItem,  // the string is added to the combo
    ItemList,   // lines of text, each added to the combo unless it has it already
    ConnectionItem,  // as OnlyItem; the embedded database, offered anyway, is not stored
};

// One setting: its key in the store, its kind and, when it belongs to a control, the dialog's name
// and the control's id in that dialog; a null dialog marks a value kept outside any control.
struct SettingRow {
    const char* name;
    Kind kind;
    const char* dialog;
    int id;
};

// Read and written in this order. Dialogs reuse ids (1000, 1019), so a control is found by the
// pair of dialog and id, never by the id alone. The two DBDLG 1000 rows must stay in this order,
// because reading the connection row clears the combo that the list row then fills.
const SettingRow kSettings[] = {
    {"Files", Kind::RecentImage, "MAINDLG", 1015},
    {"AnnotFiles", Kind::RecentAnnotation, "MAINDLG", 1025},
    {"Script", Kind::ScriptFolder, "MAINDLG", 1042},
    {"OpenFilterIndex", Kind::ImageOpenFilter, nullptr, 0},
    {"LoadFilterIndex", Kind::AnnotationOpenFilter, nullptr, 0},
    {"BmpProcVal", Kind::SliderPosition, "BMPDLG", 1016},
    {"BmpWidth", Kind::EditNumber, "BMPDLG", 1019},
    {"BmpHeight", Kind::EditNumber, "BMPDLG", 1021},
    {"ContProcVal", Kind::SliderPosition, "CONTDLG", 1009},
    {"Transform", Kind::ComboSelection, "CONTDLG", 1007},
    {"SampleMin", Kind::EditNumber, "CONTDLG", 1012},
    {"SampleMax", Kind::EditNumber, "CONTDLG", 1013},
    {"BlobParam1", Kind::EditNumber, "CONTDLG", 1019},
    {"BlobParam2", Kind::EditNumber, "CONTDLG", 1020},
    {"Zoom", Kind::Zoom, "VIEWDLG", 1000},
    {"XPos", Kind::HScroll, nullptr, 0},
    {"YPos", Kind::VScroll, nullptr, 0},
    {"VideoSource", Kind::ComboSelection, "VIDEODLG", 1000},
    {"VideoStandard", Kind::ComboSelection, "VIDEODLG", 1002},
    {"VideoMode", Kind::ComboSelection, "VIDEODLG", 1001},
    {"VideoChannel", Kind::UpDownPosition, "VIDEODLG", 1004},
    {"DetectMin", Kind::EditNumber, "HAARDLG", 1010},
    {"FalseAlarm", Kind::EditNumber, "HAARDLG", 1005},
    {"HitRate", Kind::EditNumber, "HAARDLG", 1004},
    {"StagesNumber", Kind::EditNumber, "HAARDLG", 1006},
    {"DetectScale", Kind::EditNumber, "HAARDLG", 1008},
    {"DetectGroupNum", Kind::EditNumber, "HAARDLG", 1009},
    {"SampleWidth", Kind::EditNumber, "HAARDLG", 1011},
    {"SampleHeight", Kind::EditNumber, "HAARDLG", 1012},
    {"SplitsNumber", Kind::EditNumber, "HAARDLG", 1014},
    {"BoostType", Kind::ComboSelection, "HAARDLG", 1013},
    {"LengthScale", Kind::LengthScale, "STATDLG", 1008},
    {"DbConnect", Kind::ConnectionItem, "DBDLG", 1000},
    {"DbTable", Kind::AddedItem, "DBDLG", 1001},
    // The connection strings typed before, which the combo keeps besides the one selected.
    {"DbConnections", Kind::ItemList, "DBDLG", 1000},
};

// A string value longer than this is ignored, as a value that does not fit the read buffer.
constexpr qsizetype kLongestString = 258;

// The zoom strip's range in steps of 0.04: a stored value beyond it would make the zoomed image
// larger than a canvas can be.
constexpr uint32_t kLargestZoomSteps = 100;

// A missing key yields false and leaves value untouched. Any integer is narrowed to 32 bits, so a
// negative scroll position survives the round trip: -5 is read as -5, cast to 4294967291, and the
// scroll rows cast it back to int32_t as -5.
bool readValue(QSettings& settings, const char* name, uint32_t& value)
{
    bool ok = false;
    qlonglong stored = settings.value(QLatin1String(name)).toLongLong(&ok);
    if (!ok)
        return false;
    value = static_cast<uint32_t>(stored);
    return true;
}

bool readText(QSettings& settings, const char* name, QString& text)
{
    QVariant stored = settings.value(QLatin1String(name));
    if (!stored.isValid() || !stored.canConvert<QString>())
        return false;
    text = stored.toString();
    // The limit counts bytes of the local 8-bit encoding, not characters.
    return text.toLocal8Bit().size() <= kLongestString;
}

QString fromState(const std::string& s) { return QString::fromLocal8Bit(s); }

// The connection string of the embedded database, which the Database tab offers on every run.
QString embeddedConnection() { return QString::fromStdString(defaultConnectionString()); }

// Bundles the places a value can land, so readRow receives them all as one argument.
struct Targets {
    QWidget* mainWindow;
    AppState& app;
    ViewState& view;
    FilterMemory& filters;
};

template <class T>
T* target(QWidget* mainWindow, const SettingRow& row)
{
    // A row with no dialog gets null, and every caller tests the result, so a value whose control
    // is absent is dropped without effect.
    return row.dialog ? control<T>(findDialog(mainWindow, row.dialog), row.id) : nullptr;
}

void readRow(QSettings& settings, const SettingRow& row, Targets& t)
{
    QString text;
    uint32_t value = 0;
    switch (row.kind) {
    case Kind::RecentImage:
    case Kind::RecentAnnotation:
        // Empty text counts as no value, so the recent name and the combo keep what they had.
        if (readText(settings, row.name, text) && !text.isEmpty()) {
            (row.kind == Kind::RecentImage ? t.app.recentImage : t.app.recentAnnotation) =
                text.toLocal8Bit().toStdString();
            if (auto* combo = target<QComboBox>(t.mainWindow, row)) {
                combo->addItem(text);
                // Nothing is left selected after adding, so choosing the restored name later is a
                // change the combo reports.
                combo->setCurrentIndex(-1);
            }
        }
        return;
    case Kind::ScriptFolder:
        if (readText(settings, row.name, text) && !text.isEmpty()) {
            t.app.scriptFolder = text.toLocal8Bit().toStdString();
            if (auto* combo = target<QComboBox>(t.mainWindow, row))
                listScriptsInto(combo, t.app.scriptFolder);
        }
        return;
    case Kind::OnlyItem:
    case Kind::ConnectionItem:
    case Kind::AddedItem:
        if (readText(settings, row.name, text) && !text.isEmpty())
            if (auto* combo = target<QComboBox>(t.mainWindow, row)) {
                // Only the added kind keeps the combo's earlier items; the other two make the
                // stored string the single entry.
                if (row.kind != Kind::AddedItem)
                    combo->clear();
                combo->addItem(text);
                combo->setCurrentIndex(-1);
            }
        return;
    // findText skips duplicates, including the string the DbConnect row has just put into the same
    // combo.
    case Kind::ItemList:
        // Several strings: the one-string length limit does not apply.
        if (QVariant stored = settings.value(QLatin1String(row.name)); stored.canConvert<QString>())
            if (auto* combo = target<QComboBox>(t.mainWindow, row))
                for (const QString& item : stored.toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    if (combo->findText(item) < 0)
                        combo->addItem(item);
        return;
    default: break;
    }
    if (!readValue(settings, row.name, value))
        return;
    switch (row.kind) {
    case Kind::ImageOpenFilter: t.filters.imageOpen = static_cast<int>(value); break;
    case Kind::AnnotationOpenFilter: t.filters.annotationOpen = static_cast<int>(value); break;
    case Kind::SliderPosition:
        if (auto* slider = target<QAbstractSlider>(t.mainWindow, row))
            slider->setValue(static_cast<int>(std::min<uint32_t>(value, INT32_MAX)));
        break;
    case Kind::EditNumber:
        if (auto* edit = target<QLineEdit>(t.mainWindow, row))
            edit->setText(QString::number(value));
        break;
    case Kind::ComboSelection:
        if (auto* combo = target<QComboBox>(t.mainWindow, row))
            if (value < static_cast<uint32_t>(combo->count()))
                combo->setCurrentIndex(static_cast<int>(value));
        break;
    case Kind::Zoom:
        // A stored step count above 100 is taken as 100 before conversion, and the edit then shows
        // the same zoom the view uses.
        t.view.zoom = zoomFromSetting(static_cast<int>(std::min(value, kLargestZoomSteps)));
        if (auto* edit = target<QLineEdit>(t.mainWindow, row))
            edit->setText(QString::fromStdString(zoomText(t.view.zoom)));
        break;
    case Kind::HScroll: t.view.hScrollPos = static_cast<int32_t>(value); break;
    case Kind::VScroll: t.view.vScrollPos = static_cast<int32_t>(value); break;
    case Kind::UpDownPosition:
        if (auto* spin = target<UpDownControl>(t.mainWindow, row))
            spin->setPosition(static_cast<int>(value & 0xFFFF));
        break;
    case Kind::LengthScale:
        if (auto* edit = target<QLineEdit>(t.mainWindow, row)) {
            char shown[64];
            // The integer holds a float's bit pattern, and %g prints its shortest form: the bits
            // of 1.5f show as "1.5".
            std::snprintf(shown, sizeof shown, "%g", static_cast<double>(std::bit_cast<float>(value)));
            edit->setText(QString::fromLatin1(shown));
        }
        break;
    default: break;
    }
}

void writeText(QSettings& settings, const char* name, const QString& text)
{
    // Writing nothing for empty text leaves an earlier stored string in place.
    if (!text.isEmpty())
        settings.setValue(QLatin1String(name), text);
}

// Mirrors readRow: each kind is written from the place it is read into. Strings go through
// writeText; numbers are written whenever their control or field exists.
void writeRow(QSettings& settings, const SettingRow& row, QWidget* mainWindow, const AppState& app,
              const ViewState& view, const FilterMemory& filters)
{
    const QLatin1String name(row.name);
    switch (row.kind) {
    case Kind::RecentImage:
    case Kind::RecentAnnotation:
    case Kind::OnlyItem:
    case Kind::AddedItem:
        if (auto* combo = target<QComboBox>(mainWindow, row))
            writeText(settings, row.name, selectedOrFirstText(combo));
        break;
    case Kind::ConnectionItem:
        if (auto* combo = target<QComboBox>(mainWindow, row))
            if (QString text = selectedOrFirstText(combo); text != embeddedConnection())
                writeText(settings, row.name, text);
        break;
    case Kind::ItemList:
        if (auto* combo = target<QComboBox>(mainWindow, row)) {
            QStringList items;
            // One item per line, matching the split on read. If every item is the embedded
            // connection, the joined text is empty and writeText keeps the older list.
            for (int i = 0; i < combo->count(); ++i)
                if (combo->itemText(i) != embeddedConnection())
                    items << combo->itemText(i);
            writeText(settings, row.name, items.join(QLatin1Char('\n')));
        }
        break;
    case Kind::ScriptFolder: writeText(settings, row.name, fromState(app.scriptFolder)); break;
    case Kind::ImageOpenFilter: settings.setValue(name, filters.imageOpen); break;
    case Kind::AnnotationOpenFilter: settings.setValue(name, filters.annotationOpen); break;
    case Kind::SliderPosition:
        if (auto* slider = target<QAbstractSlider>(mainWindow, row))
            settings.setValue(name, slider->value());
        break;
    case Kind::EditNumber:
        if (auto* edit = target<QLineEdit>(mainWindow, row))
            settings.setValue(name, numberEditValue(edit));
        break;
    case Kind::ComboSelection:
        if (auto* combo = target<QComboBox>(mainWindow, row))
            settings.setValue(name, selectedOrFirst(combo));
        break;
    // Stored as a step count, the form readRow clamps and converts back.
    case Kind::Zoom: settings.setValue(name, zoomSteps(view.zoom)); break;
    case Kind::HScroll: settings.setValue(name, view.hScrollPos); break;
    case Kind::VScroll: settings.setValue(name, view.vScrollPos); break;
    case Kind::UpDownPosition:
        if (auto* spin = target<UpDownControl>(mainWindow, row))
            settings.setValue(name, spin->position());
        break;
    case Kind::LengthScale:
        if (auto* edit = target<QLineEdit>(mainWindow, row)) {
            // strtod takes the leading number of the text, and text without one gives 0. Narrowing
            // to float before bit_cast makes the stored integer exactly the bits that readRow
            // reinterprets.
            float length = static_cast<float>(std::strtod(edit->text().toLatin1().constData(), nullptr));
            settings.setValue(name, std::bit_cast<uint32_t>(length));
        }
        break;
    }
}

}  // namespace

void readSettings(QSettings& settings, QWidget* mainWindow, AppState& app, ViewState& view, FilterMemory& filters)
{
    Targets targets{mainWindow, app, view, filters};
    // Each row is independent on read: a bad value affects only its own target.
    for (const SettingRow& row : kSettings)
        readRow(settings, row, targets);
}

void writeSettings(QSettings& settings, QWidget* mainWindow, const AppState& app, const ViewState& view,
                   const FilterMemory& filters)
{
    for (const SettingRow& row : kSettings)
        writeRow(settings, row, mainWindow, app, view, filters);
    // Flushes the written values to permanent storage before returning, instead of leaving that to
    // the QSettings object's destruction.
    settings.sync();
}

}  // namespace tarkel
