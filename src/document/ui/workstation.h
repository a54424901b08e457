// What the tab pages and the canvas ask of the main window. The pages format command lines and
// call core operations; everything that crosses from one page to another goes through here.
#pragma once

#include <QString>

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "document/ui/file_chooser.h"

class QWidget;

namespace tarkel {

struct AppState;
struct BitmapTool;
struct GestureState;
struct ViewState;
class CanvasWidget;

enum class AppCursor { Arrow, IBeam, Wait, Cross, Ref };

class Workstation {
public:
    virtual ~Workstation() = default;

    virtual AppState& app() = 0;
    virtual GestureState& gesture() = 0;
    virtual ViewState& viewState() = 0;
    virtual CanvasWidget* canvas() = 0;
    virtual QWidget* mainWindow() = 0;

    // The full refresh after every operation: display, status fields, spinners, label list,
    // histogram, mouse mode ended, controls enabled for the new state, canvas repainted.
    virtual void refreshView() = 0;
    // executeAndRecord between the wait and the arrow cursor; true when the line was recorded.
    virtual bool runCommand(const std::string& line) = 0;
    // The status fields under the canvas: 1050, 1051, 1052.
    virtual void setStatus(int fieldId, const QString& text) = 0;
    virtual void setAppCursor(AppCursor cursor) = 0;

    // Opens the bitmap tracker for the tool a seed or a direction gesture made.
    virtual void openBitmapTracker(const BitmapTool& tool) = 0;
    // The density tab's pixel length as a real number (0 when empty or unreadable).
    virtual double pixelLength() = 0;
    // The save dialog with the filter position the save dialogs share; empty when cancelled.
    virtual std::string chooseSaveName(const std::vector<FileFilter>& filters) = 0;
    // A finished rectangle writes its extent into the contour tab's size edits.
    virtual void setSampleSizeEdits(cv::Size size) = 0;
    // The Haar tab's sample size, which the contour tab's "Put" reads and sets.
    virtual cv::Size haarSampleSize() = 0;
    virtual void setHaarSampleSize(cv::Size size) = 0;
    // The open, save and folder dialogs (tests answer them without a window).
    virtual FileChooser& fileChooser() = 0;
    // A placed label waits for its text: the label edit is enabled and takes the focus.
    virtual void focusLabelEdit() = 0;
    // The status line under the canvas names long work while it runs ("Training a Haar
    // cascade"), with "Esc stops it" when Esc does; empty when the work has ended.
    virtual void showWork(const QString& work, bool escStops = true) = 0;
};

// Names long work on the status line for as long as it lives.
class WorkNotice {
public:
    WorkNotice(Workstation& ws, const QString& work, bool escStops = true) : ws_(ws) { ws_.showWork(work, escStops); }
    ~WorkNotice() { ws_.showWork(QString()); }
    WorkNotice(const WorkNotice&) = delete;
    WorkNotice& operator=(const WorkNotice&) = delete;

private:
    Workstation& ws_;
};

// Every dialog (the main window and each tab page) is a QWidget whose object name is its
// template name ("MAINDLG", "VIEWDLG", "BMPDLG", ...); its controls carry their ids as object
// names ("1010"). Finds a control of the dialog without looking into the pages inside it.
QWidget* findControl(QWidget* dialog, int id);

// The dialog of that template name inside the main window (a tab page, or the main window itself).
QWidget* findDialog(QWidget* mainWindow, const char* templateName);

template <class T>
T* control(QWidget* dialog, int id)
{
    return qobject_cast<T*>(findControl(dialog, id));
}

}  // namespace tarkel
