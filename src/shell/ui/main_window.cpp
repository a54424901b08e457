#include "shell/ui/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>

#include <algorithm>
#include <clocale>

#include "annotation/annotation_files.h"
#include "annotation/canvas_view.h"
#include "annotation/display_render.h"
#include "annotation/ui/canvas_widget.h"
#include "annotation/ui/label_text.h"
#include "annotation/ui/contour_tab.h"
#include "annotation/ui/view_tab.h"
#include "capture/ui/video_tab.h"
#include "database/ui/database_tab.h"
#include "densitometry/histogram.h"
#include "densitometry/ui/density_tab.h"
#include "detection/ui/haar_tab.h"
#include "shell/startup.h"
#include "document/image_io.h"
#include "imaging/ui/bitmap_tab.h"
#include "document/batch.h"
#include "shell/ui/app_cursor.h"
#include "shell/ui/console_widget.h"
#include "document/ui/dialog_controls.h"
#include "document/ui/enable_state.h"
#include "document/ui/line_interrupt.h"
#include "shell/ui/script_combo.h"
#include "shell/ui/settings_store.h"
#include "shell/ui/tab_strip.h"
#include "document/ui/up_down_control.h"
#include "document/user_interface.h"

// The resources live in a static library: nothing would pull them into the program otherwise.
static void initResources() { Q_INIT_RESOURCE(tarkel); }

namespace tarkel {

namespace {

constexpr int kConsoleScrollLines = 100;
constexpr int kConsoleLinesShown = 8;     // at the first start: a training's stage lines, a walkback
constexpr double kFirstStartShare = 0.9;  // of the screen's available area, each way

// Beside the values of the settings table: the window's place and size (maximised or not) and
// the console's height under the canvas.
const char* const kGeometrySetting = "WindowGeometry";
const char* const kConsoleHeightSetting = "ConsoleHeight";

QString text(const std::string& s) { return QString::fromLocal8Bit(s); }
std::string local(const QString& s) { return s.toLocal8Bit().toStdString(); }

bool hasScriptExtension(const QString& token) { return token.endsWith(QLatin1String(".atl"), Qt::CaseInsensitive); }

}  // namespace

MainWindow::MainWindow(const QStringList& arguments, UserInterface* ui, FileChooser* files)
    : messageBoxes_(*this), fileDialogs_(this), files_(files ? files : &fileDialogs_)
{
    initResources();
    // The interpreter prints and reads real numbers the C way, whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    setWideTextCoverage(&labelTextCoverage);
    const QString startFolder = QDir::currentPath();
    setObjectName(QStringLiteral("MAINDLG"));
    setWindowTitle(QString::fromLatin1(kProductCaption));
    setFont(dialogFont());
    // The tooltips show always, also while the user works in another window.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    resize(dialogRect(Units::Main, 0, 0, 342, 232).size());
    // The left column, the pages and the top strip keep their places: smaller, they would be cut
    // off. At this size the canvas still shows some 600 x 400 pixels.
    setMinimumSize(size());
    app_.ui = ui ? ui : &messageBoxes_;

    if (!startDocument(app_, interp_))
        return;  // without an interpreter the window stays empty

    createLeftColumn();
    canvas_ = new CanvasWidget(*this, this);
    createPages();
    createStatusFields();
    console_ = new ConsoleWidget(this);
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->addWidget(canvas_);
    splitter_->addWidget(console_);
    splitter_->setChildrenCollapsible(false);
    splitter_->setStretchFactor(0, 1);  // a larger window gives its room to the canvas
    splitter_->setStretchFactor(1, 0);
    console_->setMinimumHeight(console_->heightForLines(2));
    console_->useHistoryFile(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QStringLiteral("/Tarkel/console_history"));
    work_ = new QLabel(this);
    work_->setObjectName(QStringLiteral("workStatus"));
    interp_.console = console_;
    app_.console = console_;
    connectControls();
    app_.currentColour = kInitialContourColour;

    QSettings settings(QStringLiteral("Tarkel"), QStringLiteral("Tarkel"));
    readSettings(settings, this, app_, viewState_, filters_);
    restoreRoom(settings);
    database_->offerDefaultConnection();
    setWindowIcon(QIcon(QStringLiteral(":/tarkel.png")));
    createKeys();
    setAcceptDrops(true);
    started_ = true;
    layoutMainWindow(width(), height());
    startWith(arguments, startFolder);
}

MainWindow::~MainWindow()
{
    if (waitShown_)
        QGuiApplication::restoreOverrideCursor();
    // The pages and the canvas hold on to the document: they go before it does, and the
    // console with them, while the interpreter that prints to it lives on until the end.
    interp_.console = nullptr;
    app_.console = nullptr;
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void MainWindow::createLeftColumn()
{
    const Units u = Units::Main;
    addGroup(this, QStringLiteral("Image"), dialogRect(u, 1, 0, 84, 16));
    addButton(this, 1010, QStringLiteral("Open"), dialogRect(u, 1, 6, 20, 9), QStringLiteral("Open bitmap file"));
    saveImage_ =
        addButton(this, 1011, QStringLiteral("Save"), dialogRect(u, 22, 6, 20, 9), QStringLiteral("Save bitmap file"));
    closeOthers_ = addButton(this, 1012, QStringLiteral("Close"), dialogRect(u, 43, 6, 20, 9),
                             QStringLiteral("Close image sequence"));
    imageIndex_ =
        addEdit(this, 1013, dialogRect(u, 64, 6, 13, 9), EditKind::ReadOnly, QStringLiteral("Current image index"));
    imageSpin_ =
        addUpDown(this, 1014, dialogRect(u, 77, 6, 7, 9), 0, 0, imageIndex_, QStringLiteral("Next/prev image"));
    fileCombo_ = addPathCombo(this, 1015, dialogRect(u, 1, 17, 84, 9), QStringLiteral("Recent image file"));

    addGroup(this, QStringLiteral("Annotation"), dialogRect(u, 1, 26, 84, 16));
    openAnnotation_ = addButton(this, 1020, QStringLiteral("Open"), dialogRect(u, 1, 32, 20, 9),
                                QStringLiteral("Load contours,labels or mask"));
    saveAnnotation_ = addButton(this, 1021, QStringLiteral("Save"), dialogRect(u, 22, 32, 20, 9),
                                QStringLiteral("Save contours,labels or mask"));
    closeAnnotation_ = addButton(this, 1022, QStringLiteral("Close"), dialogRect(u, 43, 32, 20, 9),
                                 QStringLiteral("Close current annotation"));
    contourIndex_ = addEdit(this, 1023, dialogRect(u, 64, 32, 13, 9), EditKind::ReadOnly);
    contourSpin_ = addUpDown(this, 1024, dialogRect(u, 77, 32, 7, 9), 0, 0, contourIndex_);
    annotationCombo_ = addPathCombo(this, 1025, dialogRect(u, 1, 43, 84, 9), QStringLiteral("Recent contours file"));

    closeImage_ = addButton(this, 1032, QStringLiteral("X"), dialogRect(u, 332, 17, 10, 8), QStringLiteral("Close"));
    addGroup(this, QStringLiteral("Batch"), dialogRect(u, 1, 53, 62, 16));
    home_ = addButton(this, 1040, QStringLiteral("Home"), dialogRect(u, 1, 59, 20, 9),
                      QStringLiteral("ATL script home dir"));
    scriptCombo_ = addCombo(this, 1042, dialogRect(u, 22, 59, 20, 9), QStringLiteral("Execute ATL script"));
    saveBatch_ =
        addButton(this, 1041, QStringLiteral("Save"), dialogRect(u, 43, 59, 20, 9), QStringLiteral("Save ATL script"));
    undo_ = addButton(this, 1030, QStringLiteral("Undo"), dialogRect(u, 65, 59, 20, 9),
                      QStringLiteral("Undo last command"));
}

void MainWindow::createPages()
{
    const Units m = Units::Main, p = Units::Page;
    view_ = new ViewTab(*this, this);
    video_ = new VideoTab(*this, this);
    bitmap_ = new BitmapTab(*this, this);
    bitmap_->setObjectName(QStringLiteral("BMPDLG"));
    contour_ = new ContourTab(*this, this);
    density_ = new DensityTab(*this, this);
    haar_ = new HaarTab(*this, this);
    database_ = new DatabaseTab(*this, this);
    for (QWidget* page :
         {static_cast<QWidget*>(view_), static_cast<QWidget*>(video_), static_cast<QWidget*>(database_)})
        page->setGeometry(dialogRect(p, 86, 10, 244, 17));
    for (QWidget* page : {static_cast<QWidget*>(bitmap_), static_cast<QWidget*>(contour_)})
        page->setGeometry(dialogRect(p, 0, 90, 85, 100));
    for (QWidget* page : {static_cast<QWidget*>(density_), static_cast<QWidget*>(haar_)})
        page->setGeometry(dialogRect(p, 0, 204, 85, 56));

    auto* viewStrip = new TabStrip(1060, QStringLiteral("View/Video tab"), this);
    viewStrip->setGeometry(dialogRect(m, 87, 1, 250, 8));
    viewStrip->addPage(QStringLiteral("View"), view_);
    viewStrip->addPage(QStringLiteral("Video"), video_);
    viewStrip->addPage(QStringLiteral("Database"), database_);
    auto* toolStrip = new TabStrip(1061, QStringLiteral("Bitmap/Contour tab"), this);
    toolStrip->setGeometry(dialogRect(m, 0, 72, 85, 8));
    toolStrip->addPage(QStringLiteral("Bitmap"), bitmap_);
    toolStrip->addPage(QStringLiteral("Contours"), contour_);
    auto* measureStrip = new TabStrip(1062, QStringLiteral("Densitometry/Haar Detector tab"), this);
    measureStrip->setGeometry(dialogRect(m, 0, 173, 85, 8));
    measureStrip->addPage(QStringLiteral("Density"), density_);
    measureStrip->addPage(QStringLiteral("Haar"), haar_);
}

void MainWindow::createStatusFields()
{
    for (int id : {1050, 1051, 1052})
        addEdit(this, id, {}, EditKind::ReadOnly);
}

void MainWindow::connectControls()
{
    auto clicked = [this](int id, auto handler) {
        connect(control<QPushButton>(this, id), &QPushButton::clicked, this, handler);
    };
    auto chosen = [this](int id, auto handler) {
        connect(control<QComboBox>(this, id), &QComboBox::activated, this, handler);
    };
    clicked(1010, &MainWindow::openImageFiles);
    clicked(1011, &MainWindow::saveImageFile);
    clicked(1012, [this] {
        closeOtherImages(app_);
        refreshView();
    });
    connect(imageSpin_, &UpDownControl::deltaPosition, this, &MainWindow::stepImage);
    chosen(1015, [this](int item) {
        openImages(app_, {local(fileCombo_->itemText(item))});
        refreshView();
    });
    clicked(1020, &MainWindow::openAnnotationFile);
    clicked(1021, &MainWindow::saveAnnotationFile);
    clicked(1022, [this] {
        closeAnnotation(app_);
        refreshView();
    });
    connect(contourSpin_, &UpDownControl::deltaPosition, this, &MainWindow::stepContour);
    chosen(1025, [this](int item) {
        loadAnnotation(app_, local(annotationCombo_->itemText(item)));
        refreshView();
    });
    clicked(1030, &MainWindow::undo);
    clicked(1032, [this] {
        closeCurrentImage(app_);
        refreshView();
    });
    clicked(1040, &MainWindow::chooseScriptFolder);
    clicked(1041, &MainWindow::saveBatchFile);
    chosen(1042, &MainWindow::runScript);
    connect(console_, &ConsoleWidget::enterPressed, this, &MainWindow::runConsoleLine);
    connect(canvas_, &CanvasWidget::zoomChanged, view_, &ViewTab::showZoom);
}

// The keys a user of image programs reaches for first. A key of a button clicks it (nothing
// happens while the button is disabled) and is named in its tooltip after its own text. Inside
// the console and the edits, the keys they use themselves stay theirs.
void MainWindow::createKeys()
{
    const struct {
        const char* keys;
        const char* dialog;
        int id;
    } buttons[] = {
        {"Ctrl+O", "MAINDLG", 1010}, {"Ctrl+S", "MAINDLG", 1011}, {"Ctrl+W", "MAINDLG", 1032},
        {"Ctrl+Z", "MAINDLG", 1030}, {"Ctrl+P", "VIEWDLG", 1006},
    };
    auto named = [](QWidget* w, const QString& keys) {
        w->setToolTip(w->toolTip() + QStringLiteral(" (%1)").arg(keys));
    };
    auto onKeys = [this](std::initializer_list<QKeySequence> keys, auto action) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(QList<QKeySequence>(keys));
        connect(shortcut, &QShortcut::activated, this, action);
    };
    for (const auto& b : buttons) {
        auto* button = control<QPushButton>(findDialog(this, b.dialog), b.id);
        const QKeySequence key(QString::fromLatin1(b.keys));
        onKeys({key}, [button] { button->click(); });
        named(button, key.toString(QKeySequence::NativeText));
    }
    onKeys({QKeySequence(Qt::Key_PageUp)}, [this] { stepImageByKey(-1); });
    onKeys({QKeySequence(Qt::Key_PageDown)}, [this] { stepImageByKey(1); });
    named(imageSpin_, QStringLiteral("Page Up, Page Down"));
    onKeys({QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal), QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)},
           [this] { canvas_->stepZoom(1); });
    onKeys({QKeySequence(Qt::Key_Minus), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)},
           [this] { canvas_->stepZoom(-1); });
    onKeys({QKeySequence(Qt::Key_0), QKeySequence(Qt::KeypadModifier | Qt::Key_0)}, [this] { canvas_->fitZoom(); });
    onKeys({QKeySequence(Qt::Key_1), QKeySequence(Qt::KeypadModifier | Qt::Key_1)},
           [this] { canvas_->zoomAtMiddle(1.0); });
    named(control<QWidget>(view_, 1000), QStringLiteral("+, -, 0 fit, 1 100 %, mouse wheel"));
}

void MainWindow::stepImageByKey(int delta)
{
    if (imageSpin_->isEnabled())
        stepImage(std::max(0, indexOf(app_, app_.current)), delta);
}

// The first start takes most of the screen; later ones the place and size the window had.
void MainWindow::restoreRoom(QSettings& settings)
{
    const QByteArray geometry = settings.value(QLatin1String(kGeometrySetting)).toByteArray();
    if (geometry.isEmpty() || !restoreGeometry(geometry)) {
        const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
        if (shown) {
            const QRect available = shown->availableGeometry();
            const QSize wanted = (QSizeF(available.size()) * kFirstStartShare).toSize().expandedTo(minimumSize());
            // Centred; on a screen smaller than the least size, from its top-left corner, so
            // that the title bar stays in reach.
            QRect placed = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, wanted, available);
            placed.moveTopLeft(
                QPoint(std::max(placed.left(), available.left()), std::max(placed.top(), available.top())));
            setGeometry(placed);
        }
    }
    bool stored = false;
    consoleHeight_ = settings.value(QLatin1String(kConsoleHeightSetting)).toInt(&stored);
    if (!stored || consoleHeight_ < console_->minimumHeight())
        consoleHeight_ = console_->heightForLines(kConsoleLinesShown);
}

void MainWindow::keepRoom(QSettings& settings)
{
    settings.setValue(QLatin1String(kGeometrySetting), saveGeometry());
    settings.setValue(QLatin1String(kConsoleHeightSetting), console_->height());
}

// The command line: an .atl file named first is loaded as ATL source; otherwise (a Linux
// addition) the arguments are image files to open. Names are taken from the folder the program
// started in, before the "Script" setting moved the current directory.
void MainWindow::startWith(const QStringList& arguments, const QString& startFolder)
{
    if (arguments.isEmpty()) {
        updateEnabling();
        return;
    }
    app_.startupArgument = local(arguments.join(QLatin1Char(' ')));
    const QDir from(startFolder);
    if (hasScriptExtension(arguments.front())) {
        InterruptibleLine running(interp_);
        loadStartupScript(app_, app_.startupArgument, local(startFolder));
        updateEnabling();
        return;
    }
    std::vector<std::string> names;
    for (const QString& argument : arguments)
        names.push_back(local(from.absoluteFilePath(argument)));
    openImages(app_, names);
    refreshView();
}

void MainWindow::layoutMainWindow(int width, int height)
{
    if (!started_)
        return;
    const int u = control<QWidget>(this, 1010)->width();
    // 4u + 12 lies just right of the 85-unit left column while a unit is at most 2.4 pixels;
    // with wider units the column itself sets where the canvas begins.
    const int x0 = std::max(4 * u + 12, dialogRect(Units::Page, 0, 0, 85, 0).width() + 3);
    // The canvas and the console share the canvas's place of the dialog, the console below
    // under a handle the user moves.
    splitter_->setGeometry(x0, 56, width - x0, height - 89);
    if (consoleHeight_ > 0) {
        const int room = splitter_->height() - splitter_->handleWidth();
        const int console = std::min(consoleHeight_, room - canvas_->minimumSizeHint().height());
        splitter_->setSizes({room - console, console});
        consoleHeight_ = 0;
    }
    // The status fields are wide enough for their longest usual texts, "Size:4096-3072, Rgb,
    // #999, Tot:99" and "#999, L:1234.56, S:123456"; the status line of long work takes the rest.
    control<QWidget>(this, 1050)->setGeometry(x0, height - 30, 370, 16);
    control<QWidget>(this, 1051)->setGeometry(x0, height - 15, 210, 15);
    control<QWidget>(this, 1052)->setGeometry(x0 + 209, height - 15, 161, 15);
    work_->setGeometry(x0 + 376, height - 30, std::max(0, width - x0 - 380), 30);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutMainWindow(width(), height());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (busy()) {
        event->ignore();
        return;
    }
    // A window that never started has nothing to keep; its defaults would overwrite the settings.
    if (started_) {
        QSettings settings(QStringLiteral("Tarkel"), QStringLiteral("Tarkel"));
        writeSettings(settings, this, app_, viewState_, filters_);
        keepRoom(settings);
        closeCurrentImage(app_);
        releaseAllImages(app_);
    }
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (started_ && !busy() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    event->acceptProposedAction();
    openDroppedFiles(paths);
}

namespace {

enum class DroppedKind { Image, Annotation, Script };

DroppedKind droppedKind(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("yml") || suffix == QLatin1String("yaml") || suffix == QLatin1String("dxf"))
        return DroppedKind::Annotation;
    return suffix == QLatin1String("atl") ? DroppedKind::Script : DroppedKind::Image;
}

// After the first dropped image, the others are appended without asking again whether to close
// the current one: the first answer holds for the whole drop.
class AppendingInterface final : public UserInterface {
public:
    explicit AppendingInterface(UserInterface& ui) : ui_(ui) {}
    void warn(const std::string& caption, const std::string& text) override { ui_.warn(caption, text); }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    void setWaitCursor(bool on) override { ui_.setWaitCursor(on); }

private:
    UserInterface& ui_;
};

}  // namespace

void MainWindow::openDroppedFiles(const QStringList& paths)
{
    if (!started_ || busy())
        return;
    auto dropped = [&](DroppedKind kind) {
        std::vector<std::string> names;
        for (const QString& path : paths)
            if (droppedKind(path) == kind)
                names.push_back(local(path));
        return names;
    };
    // Images first, one at a time; the annotations and scripts dropped with them work on the
    // last one.
    UserInterface* own = app_.ui;
    AppendingInterface appending(*own);
    for (const std::string& name : dropped(DroppedKind::Image)) {
        openImages(app_, {name});
        app_.ui = &appending;
    }
    app_.ui = own;
    for (const std::string& name : dropped(DroppedKind::Annotation))
        loadAnnotation(app_, name);
    for (const std::string& name : dropped(DroppedKind::Script)) {
        InterruptibleLine running(interp_);
        loadScriptSource(app_, name);
    }
    refreshView();
}

void MainWindow::refreshView()
{
    if (!started_)
        return;
    ImageEntry* entry = app_.current;
    if (entry && !entry->raster.empty()) {
        setAppCursor(AppCursor::Arrow);
        redrawDisplay(*entry, viewState_.display, app_.currentColour);
        console_->scrollDown(kConsoleScrollLines);
        view_->showLabels(entry->labels);
        if (!entry->contours.empty())
            contourSpin_->setRange(0, countContours(entry->contours));
        contourSpin_->setPosition(entry->selectedContour);
        setStatus(1050, text(entry->path));
        setStatus(1051, text(sizeLine(app_)));
        density_->showHistogram(computeHistogram(*entry));
    } else {
        // Nothing is shown: the fields must not go on naming a closed image.
        view_->showLabels({});
        setStatus(1050, {});
        setStatus(1051, {});
    }
    imageSpin_->setRange(0, std::max(0, static_cast<int>(app_.images.size()) - 1));
    imageSpin_->setPosition(std::max(0, indexOf(app_, app_.current)));
    showRecentFiles();
    gesture_.mode = MouseMode::None;
    updateEnabling();
    canvas_->setTrackingTip(false);
    canvas_->updateView();
}

// The recent file combos show the file the core made current or loaded last.
void MainWindow::showRecentFiles()
{
    const std::pair<QComboBox*, const std::string*> combos[] = {{fileCombo_, &app_.recentImage},
                                                                {annotationCombo_, &app_.recentAnnotation}};
    for (auto [combo, path] : combos) {
        if (path->empty() || (combo->count() == 1 && combo->itemText(0) == text(*path)))
            continue;
        combo->clear();
        combo->addItem(text(*path));
    }
}

void MainWindow::updateEnabling()
{
    const ImageEntry* entry = app_.current;
    EnableState state;
    state.raster = entry && !entry->raster.empty();
    state.outline = state.raster && hasOutline(entry->contours);
    state.mask = state.raster && !entry->mask.empty();
    state.several = app_.images.size() > 1;
    state.labels = state.raster && !entry->labels.empty();
    state.labelText = gesture_.mode == MouseMode::LabelText;
    state.fileItems = fileCombo_->count() > 0;
    state.annotationItems = annotationCombo_->count() > 0;
    state.scriptItems = scriptCombo_->count() > 0;
    state.batchText = canSaveBatch(app_);
    state.undo = canUndo(app_);
    state.videoDevices = video_->hasDevices();
    state.preview = video_->previewing();
    state.tuner = video_->hasTuner();
    applyEnabling(state);
    view_->applyEnabling(state);
    video_->applyEnabling(state);
    database_->applyEnabling(state);
    bitmap_->applyEnabling(state);
    contour_->applyEnabling(state);
    density_->applyEnabling(state);
    haar_->applyEnabling(state);
}

void MainWindow::applyEnabling(const EnableState& s)
{
    for (QWidget* w : std::initializer_list<QWidget*>{saveImage_, openAnnotation_, closeImage_, home_})
        w->setEnabled(s.raster);
    for (QWidget* w : std::initializer_list<QWidget*>{closeOthers_, imageIndex_, imageSpin_})
        w->setEnabled(s.several);
    fileCombo_->setEnabled(s.fileItems);
    scriptCombo_->setEnabled(s.scriptItems);
    saveAnnotation_->setEnabled(s.outline || s.mask);
    closeAnnotation_->setEnabled(s.outline || s.mask);
    // The contour spin goes with its number edit.
    contourIndex_->setEnabled(s.outline);
    contourSpin_->setEnabled(s.outline);
    annotationCombo_->setEnabled(s.raster && s.annotationItems);
    saveBatch_->setEnabled(s.batchText);
    undo_->setEnabled(s.undo);
}

bool MainWindow::busy() { return InterruptibleLine::running(); }

bool MainWindow::runCommand(const std::string& line)
{
    if (!started_ || busy())
        return false;
    InterruptibleLine running(interp_);
    bool recorded = executeAndRecord(app_, line);
    setAppCursor(AppCursor::Arrow);
    return recorded;
}

void MainWindow::setStatus(int fieldId, const QString& text)
{
    // Shown from the start, as the contour number of a selection leads its measurement.
    if (auto* field = control<QLineEdit>(this, fieldId)) {
        field->setText(text);
        field->setCursorPosition(0);
    }
}

void MainWindow::setAppCursor(AppCursor cursor)
{
    if (!canvas_)
        return;
    if (cursor == AppCursor::Wait && !waitShown_) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        waitShown_ = true;
    } else if (cursor != AppCursor::Wait && waitShown_) {
        QGuiApplication::restoreOverrideCursor();
        waitShown_ = false;
    }
    canvas_->viewport()->setCursor(appCursor(cursor));
}

void MainWindow::openBitmapTracker(const BitmapTool& tool)
{
    bitmapTool_ = tool;
    bitmap_->openTracker(bitmapTool_);
}

double MainWindow::pixelLength() { return density_->pixelLength(); }

void MainWindow::setSampleSizeEdits(cv::Size size) { contour_->setSampleSize(size); }

cv::Size MainWindow::haarSampleSize() { return haar_->sampleSize(); }

void MainWindow::setHaarSampleSize(cv::Size size) { haar_->setSampleSize(size); }

void MainWindow::focusLabelEdit() { view_->focusLabelEdit(); }

void MainWindow::showWork(const QString& work, bool escStops)
{
    if (!work_)
        return;
    work_->setText(work.isEmpty() || !escStops ? work : work + QStringLiteral(" \u2013 Esc stops it"));
    work_->repaint();  // the work runs on this thread: the line must show before it starts
}

void MainWindow::openImageFiles()
{
    std::vector<std::string> names = files_->openFiles(kImageOpenFilters, filters_.imageOpen, true);
    if (!names.empty())
        openImages(app_, names);
    refreshView();
}

std::string MainWindow::chooseSaveName(const std::vector<FileFilter>& filters)
{
    return files_->saveFile(filters, filters_.save);
}

void MainWindow::saveImageFile()
{
    std::string name = files_->saveFile(kImageSaveFilters, filters_.save);
    if (!name.empty())
        saveImage(app_, name);
}

void MainWindow::stepImage(int position, int delta)
{
    const ImageEntry* before = app_.current;
    selectImage(app_, position + delta);
    if (app_.current != before)
        refreshView();
}

// Only the display image is redrawn: the contour spin is stepped often.
void MainWindow::stepContour(int position, int delta)
{
    ImageEntry* entry = app_.current;
    if (!entry || entry->raster.empty())
        return;
    entry->selectedContour = std::clamp(position + delta, 0, countContours(entry->contours));
    redrawDisplay(*entry, viewState_.display, app_.currentColour);
    canvas_->repaintNow();
}

void MainWindow::openAnnotationFile()
{
    std::vector<std::string> names = files_->openFiles(kAnnotationOpenFilters, filters_.annotationOpen, false);
    if (!names.empty())
        loadAnnotation(app_, names.front());
    refreshView();
}

void MainWindow::saveAnnotationFile()
{
    std::string name = files_->saveFile(kAnnotationSaveFilters, filters_.save);
    if (!name.empty())
        saveAnnotation(app_, name);
    setAppCursor(AppCursor::Arrow);
}

// "Home" always asks for a new folder; a cancelled choice leaves the listed names.
void MainWindow::chooseScriptFolder()
{
    app_.scriptFolder.clear();
    std::string folder = files_->chooseFolder(QStringLiteral("ATL_folder"));
    if (folder.empty())
        return;
    app_.scriptFolder = folder;
    listScriptsInto(scriptCombo_, folder);
}

void MainWindow::saveBatchFile()
{
    std::string name = files_->saveFile(kScriptFilters, filters_.save);
    if (!name.empty())
        saveBatch(app_, name);
}

void MainWindow::runScript(int item)
{
    std::string path = scriptPath(app_.scriptFolder, local(scriptCombo_->itemText(item)));
    scriptCombo_->setCurrentIndex(-1);  // choosing the same script again runs it again
    {
        InterruptibleLine running(interp_);
        runScriptFile(app_, path, true);
    }
    viewState_.display.release();
    refreshView();
}

void MainWindow::runConsoleLine()
{
    if (busy())
        return;
    {
        InterruptibleLine running(interp_);
        tarkel::runConsoleLine(app_, console_->lastLine());
    }
    refreshView();
}

void MainWindow::undo()
{
    {
        InterruptibleLine running(interp_);
        undoLastCommand(app_);
    }
    refreshView();
}

}  // namespace tarkel
