// The main window (MAINDLG): the Image, Annotation and Batch groups, three tab strips with their
// pages, the canvas, the status fields and the console. It starts the interpreter, reads the
// settings and the command line, routes every control of its own to the core operation that
// serves it, refreshes the view after each, and writes the settings when it closes.
#pragma once

#include <QWidget>

#include "annotation/canvas_view.h"
#include "annotation/gesture.h"
#include "document/app_state.h"
#include "script/interp.h"
#include "document/ui/file_chooser.h"
#include "shell/ui/message_boxes.h"
#include "document/ui/workstation.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QSplitter;

namespace tarkel {

class BitmapTab;
class ConsoleWidget;
class ContourTab;
class DatabaseTab;
class DensityTab;
struct EnableState;
class HaarTab;
class UpDownControl;
class VideoTab;
class ViewTab;

class MainWindow : public QWidget, public Workstation {
    Q_OBJECT
public:
    // `arguments` is the command line after the program's name: an .atl script to load, or
    // image files to open. `ui` and `files` stand in for the message boxes and file dialogs.
    explicit MainWindow(const QStringList& arguments, UserInterface* ui = nullptr, FileChooser* files = nullptr);
    ~MainWindow() override;

    AppState& app() override { return app_; }
    GestureState& gesture() override { return gesture_; }
    ViewState& viewState() override { return viewState_; }
    CanvasWidget* canvas() override { return canvas_; }
    QWidget* mainWindow() override { return this; }
    void refreshView() override;
    bool runCommand(const std::string& line) override;
    void setStatus(int fieldId, const QString& text) override;
    void setAppCursor(AppCursor cursor) override;
    void openBitmapTracker(const BitmapTool& tool) override;
    double pixelLength() override;
    std::string chooseSaveName(const std::vector<FileFilter>& filters) override;
    void setSampleSizeEdits(cv::Size size) override;
    cv::Size haarSampleSize() override;
    void setHaarSampleSize(cv::Size size) override;
    void focusLabelEdit() override;
    void showWork(const QString& work, bool escStops = true) override;
    FileChooser& fileChooser() override { return *files_; }

    // Dropped files: images are appended as "Open" appends them, .yml and .dxf files load as
    // the annotation "Open" loads them, .atl files load as ATL source; each on its own, so
    // that one unreadable file leaves the others to open.
    void openDroppedFiles(const QStringList& paths);

    // What the bitmap tracker opened for last.
    const BitmapTool& bitmapTool() const { return bitmapTool_; }

    // While a line runs, input other than the interrupt key is held back.
    static bool busy();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createLeftColumn();
    void createPages();
    void createStatusFields();
    void connectControls();
    void createKeys();
    void restoreRoom(QSettings& settings);
    void keepRoom(QSettings& settings);
    void startWith(const QStringList& arguments, const QString& startFolder);
    void layoutMainWindow(int width, int height);
    void updateEnabling();
    void applyEnabling(const EnableState& state);
    void showRecentFiles();

    void openImageFiles();
    void saveImageFile();
    void stepImage(int position, int delta);
    void stepImageByKey(int delta);
    void stepContour(int position, int delta);
    void openAnnotationFile();
    void saveAnnotationFile();
    void chooseScriptFolder();
    void saveBatchFile();
    void runScript(int item);
    void runConsoleLine();
    void undo();

    InterpState interp_;
    AppState app_;
    GestureState gesture_;
    ViewState viewState_;
    BitmapTool bitmapTool_;
    MessageBoxInterface messageBoxes_;
    DialogFileChooser fileDialogs_;
    FileChooser* files_;
    FilterMemory filters_;
    bool started_ = false;  // the interpreter runs and every window exists
    bool waitShown_ = false;

    CanvasWidget* canvas_ = nullptr;
    ConsoleWidget* console_ = nullptr;
    QSplitter* splitter_ = nullptr;  // the canvas above the console
    int consoleHeight_ = 0;          // until the splitter is first laid out
    QLabel* work_ = nullptr;         // the status line naming long work
    ViewTab* view_ = nullptr;
    VideoTab* video_ = nullptr;
    DatabaseTab* database_ = nullptr;
    BitmapTab* bitmap_ = nullptr;
    ContourTab* contour_ = nullptr;
    DensityTab* density_ = nullptr;
    HaarTab* haar_ = nullptr;

    // The left column's controls the state enables.
    QPushButton* saveImage_ = nullptr;
    QPushButton* closeOthers_ = nullptr;
    QLineEdit* imageIndex_ = nullptr;
    UpDownControl* imageSpin_ = nullptr;
    QComboBox* fileCombo_ = nullptr;
    QPushButton* openAnnotation_ = nullptr;
    QPushButton* saveAnnotation_ = nullptr;
    QPushButton* closeAnnotation_ = nullptr;
    QLineEdit* contourIndex_ = nullptr;
    UpDownControl* contourSpin_ = nullptr;
    QComboBox* annotationCombo_ = nullptr;
    QPushButton* closeImage_ = nullptr;
    QPushButton* home_ = nullptr;
    QComboBox* scriptCombo_ = nullptr;
    QPushButton* saveBatch_ = nullptr;
    QPushButton* undo_ = nullptr;
};

}  // namespace tarkel
