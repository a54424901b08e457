/*
 * Lays out the density tab's controls and connects them to measuring. Calc fills the read-only
 * fields from calcDensity. Results opens one window that measures through measureAll and saves
 * through saveResults. Measure on loads another file's pages into grey_, which every measurement
 * then uses as its grey source once usableSource has checked that they fit the open images. The
 * constructor registers measureAll as the result-sheet source for the Database tab, and the
 * destructor clears that hook again.
 */
#include "densitometry/ui/density_tab.h"

#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>
#include <memory>
#include <optional>

#include "densitometry/density_calc.h"
#include "densitometry/results_tables.h"
#include "densitometry/results_text.h"
#include "document/app_state.h"
#include "document/image_files.h"
#include "document/image_io.h"
#include "document/user_interface.h"
#include "densitometry/ui/histogram_box.h"
#include "densitometry/ui/results_window.h"
#include "document/ui/dialog_controls.h"
#include "document/ui/enable_state.h"
#include "document/ui/stop_progress.h"
#include "document/ui/workstation.h"

namespace tarkel {

DensityTab::DensityTab(Workstation& workstation, QWidget* parent) : QWidget(parent), ws_(workstation)
{
    setObjectName(QStringLiteral("STATDLG"));
    const Units u = Units::Page;
    calc_ = addButton(this, 1001, QStringLiteral("Calc"), dialogRect(u, 1, 1, 20, 9),
                      QStringLiteral("Calculate Optical Density"));
    // The result fields in their order on the tab, named by their tooltips.
    const QPoint fields[] = {{22, 1}, {43, 1}, {64, 1}, {1, 11}, {22, 11}, {43, 11}};
    // A default DensityCalc is used only for its field names, whose count sets how many read-only
    // edits are made. `fields` has six positions, so that count must not exceed six. The edit ids
    // run upward from 1002.
    std::vector<DensityField> names = densityFields(DensityCalc{});
    for (size_t i = 0; i < names.size(); ++i)
        resultFields_.push_back(addEdit(this, 1002 + static_cast<int>(i),
                                        dialogRect(u, fields[i].x(), fields[i].y(), 20, 9), EditKind::ReadOnly,
                                        QString::fromLatin1(names[i].name)));
    lengthEdit_ =
        addEdit(this, 1008, dialogRect(u, 64, 11, 20, 9), EditKind::Text, QStringLiteral("Pixel length in au"));
    histogram_ = new HistogramBox(ws_.app(), this);
    histogram_->setObjectName(QStringLiteral("1009"));
    // The page has no free room beside "Calc": the histogram gives up its lowest rows to the
    // added "Results" button, and every other control keeps its place and size.
    histogram_->setGeometry(dialogRect(u, 1, 21, 83, 24));
    histogram_->setToolTip(QStringLiteral("Histogram of intensity"));
    results_ = addButton(this, 1010, QStringLiteral("Results"), dialogRect(u, 1, 46, 20, 9),
                         QStringLiteral("Show the table of objects, linked to their contours"));
    // Beside "Results", in the room the histogram left on that row.
    measureOn_ = addButton(this, 1011, QStringLiteral("Measure on"), dialogRect(u, 22, 46, 28, 9),
                           QStringLiteral("Measure the grey levels on the pages of another file (cancel: on the "
                                          "images themselves)"));
    measuredFile_ = addEdit(this, 1012, dialogRect(u, 51, 46, 33, 9), EditKind::ReadOnly,
                            QStringLiteral("File the grey levels are measured on"));
    connect(calc_, &QPushButton::clicked, this, &DensityTab::calc);
    connect(results_, &QPushButton::clicked, this, &DensityTab::openResults);
    connect(measureOn_, &QPushButton::clicked, this, &DensityTab::chooseMeasuredFile);
    // The Database tab's "with results" stores what this tab measures.
    resultSheetsSource() = [this](AppState&) -> std::optional<ResultSheets> {
        ResultsTables tables;
        if (!measureAll(tables))
            return std::nullopt;
        return resultSheets(tables);
    };
}

// A cancelled choice measures the images themselves again.
void DensityTab::chooseMeasuredFile()
{
    std::vector<std::string> names = ws_.fileChooser().openFiles(kImageOpenFilters, measuredFilter_, false);
    // The old source is dropped before the choice is checked, so a cancel or an unreadable file
    // leaves the images themselves as the source.
    grey_ = {};
    measuredPath_.clear();
    measuredFile_->clear();
    if (names.empty())
        return;
    ws_.setAppCursor(AppCursor::Wait);
    std::vector<cv::Mat> pages = loadImagePages(names.front(), true);
    ws_.setAppCursor(AppCursor::Arrow);
    if (pages.empty()) {
        if (ws_.app().ui)
            ws_.app().ui->warn(names.front(), kUnableToRead);
        return;
    }
    // The path and its display are set only after pages have loaded, so the field never names a
    // file that was not read.
    grey_.pages = std::move(pages);
    measuredPath_ = names.front();
    measuredFile_->setText(QString::fromLocal8Bit(measuredPath_));
}

bool DensityTab::usableSource()
{
    // Each action checks this before measuring, and a mismatch is reported against the chosen
    // file's path.
    if (greySourceFits(ws_.app(), grey_))
        return true;
    if (ws_.app().ui)
        ws_.app().ui->warn(measuredPath_, "The pages of this file do not match the open images in number and size.");
    return false;
}

// The hook captured `this`, so it must be cleared before the tab goes away.
DensityTab::~DensityTab() { resultSheetsSource() = nullptr; }

void DensityTab::showHistogram(const Histogram& bins) { histogram_->setHistogram(bins); }

// strtod reads the leading number and gives 0 for text that has none. usablePixelLength then
// decides whether the value counts as none.
double DensityTab::pixelLength() const { return std::strtod(lengthEdit_->text().toLatin1().constData(), nullptr); }

namespace {

// Work this large shows its progress at once, and Esc stops it.
constexpr size_t kLongImages = 20;
constexpr size_t kLongContours = 5000;

bool isLongWork(const AppState& app)
{
    size_t contours = 0;
    for (const auto& entry : app.images)
        contours += entry->contours.size();
    // Either bound is enough: 20 open images, or 5000 contours summed over all the images.
    return app.images.size() >= kLongImages || contours >= kLongContours;
}

}  // namespace

bool DensityTab::measureAll(ResultsTables& tables)
{
    if (!usableSource())
        return false;
    AppState& app = ws_.app();
    std::optional<StopProgress> progress;
    // The stop dialog is created only for long work. Without it, the callback always lets the work
    // go on.
    if (isLongWork(app))
        progress.emplace(ws_.mainWindow(), QStringLiteral("Measuring the objects of every image"),
                         static_cast<int>(app.images.size()));
    ws_.setAppCursor(AppCursor::Wait);
    WorkNotice notice(ws_, QStringLiteral("Measuring the objects of every image"), progress.has_value());
    // Only the count of images done is passed on, because the dialog was sized to the number of
    // images.
    bool done = buildResultsTables(app, grey_, pixelLength(), tables, [&](size_t images, size_t) {
        return !progress || progress->goOn(static_cast<int>(images));
    });
    ws_.setAppCursor(AppCursor::Arrow);
    return done;
}

// The results table goes to the chosen name, the summary beside it ("r.csv", "r_summary.csv").
// Stopped work writes nothing.
void DensityTab::saveResults()
{
    // The source is checked before asking for a name, so a mismatch costs no file choice.
    // measureAll checks it again.
    if (!usableSource())
        return;
    const std::string name = ws_.chooseSaveName(kResultsSaveFilters);
    if (name.empty())
        return;
    AppState& app = ws_.app();
    ResultsTables tables;
    if (measureAll(tables)) {
        ws_.setAppCursor(AppCursor::Wait);
        const std::string summary = summaryNameFor(name);
        // Each table takes its format from its own name. The summary is still written when the
        // results file fails, and each failure gets its own warning.
        for (const auto& [file, text] : {std::pair{name, resultsTableText(tables, tableFormatFor(name))},
                                         std::pair{summary, summaryTableText(tables, tableFormatFor(summary))}})
            if (!writeTableText(file, text) && app.ui)
                app.ui->warn(file, "Unable to save!");
        ws_.setAppCursor(AppCursor::Arrow);
    }
}

void DensityTab::openResults()
{
    // The window is created once, owned by this tab, and reused. Later clicks show it and raise it
    // again, then call refresh.
    if (!resultsWindow_)
        resultsWindow_ = new ResultsWindow(
            ws_, [this](ResultsTables& tables) { return measureAll(tables); }, [this] { saveResults(); }, this);
    resultsWindow_->show();
    resultsWindow_->raise();
    resultsWindow_->activateWindow();
    resultsWindow_->refresh();
}

void DensityTab::calc()
{
    if (!usableSource())
        return;
    ws_.setAppCursor(AppCursor::Wait);
    std::vector<DensityField> results = densityFields(calcDensity(ws_.app(), pixelLength(), grey_));
    ws_.setAppCursor(AppCursor::Arrow);
    // `results` and `resultFields_` both come from densityFields, so their counts match.
    for (size_t i = 0; i < results.size(); ++i)
        resultFields_[i]->setText(QString::fromStdString(results[i].text));
}

void DensityTab::applyEnabling(const EnableState& s)
{
    // Calc, Results and Measure on need either an outline or a mask. The pixel length can be
    // edited only when there is an outline.
    calc_->setEnabled(s.outline || s.mask);
    results_->setEnabled(s.outline || s.mask);  // Results and its file choice go with Calc
    measureOn_->setEnabled(s.outline || s.mask);
    lengthEdit_->setEnabled(s.outline);
}

}  // namespace tarkel
