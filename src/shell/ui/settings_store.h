// The settings kept between runs: read once at start-up into the controls, the document and the
// canvas view, written once when the main window closes, in the order of one table.
#pragma once

class QSettings;
class QWidget;

namespace tarkel {

struct AppState;
struct FilterMemory;
struct ViewState;

// A missing or unreadable value leaves its control as it is.
void readSettings(QSettings& settings, QWidget* mainWindow, AppState& app, ViewState& view, FilterMemory& filters);
// Every value; a string only when its text is not empty, so the one stored earlier stays.
void writeSettings(QSettings& settings, QWidget* mainWindow, const AppState& app, const ViewState& view,
                   const FilterMemory& filters);

}  // namespace tarkel
