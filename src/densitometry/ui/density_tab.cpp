#include "densitometry/ui/density_tab.h"

#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>

#include <cstdlib>
#include <memory>

#include "densitometry/density_calc.h"
#include "densitometry/results_tables.h"
#include "densitometry/results_text.h"
#include "document/app_state.h"
#include "document/user_interface.h"
#include "densitometry/ui/histogram_box.h"
#include "document/ui/dialog_controls.h"
#include "document/ui/enable_state.h"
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
                         QStringLiteral("Save the table of objects and the table of images"));
    connect(calc_, &QPushButton::clicked, this, &DensityTab::calc);
    connect(results_, &QPushButton::clicked, this, &DensityTab::saveResults);
}

void DensityTab::showHistogram(const Histogram& bins) { histogram_->setHistogram(bins); }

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
    return app.images.size() >= kLongImages || contours >= kLongContours;
}

}  // namespace

// The results table goes to the chosen name, the summary beside it ("r.csv", "r_summary.csv").
// Stopped work writes nothing.
void DensityTab::saveResults()
{
    const std::string name = ws_.chooseSaveName(kResultsSaveFilters);
    if (name.empty())
        return;
    AppState& app = ws_.app();
    std::unique_ptr<QProgressDialog> progress;
    if (isLongWork(app)) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("Measuring the objects of every image"),
                                                     QStringLiteral("Stop"), 0, static_cast<int>(app.images.size()),
                                                     ws_.mainWindow());
        progress->setWindowModality(Qt::WindowModal);
        connect(progress.get(), &QProgressDialog::rejected, progress.get(), &QProgressDialog::cancel);  // Esc
        progress->setMinimumDuration(0);
        progress->setValue(0);
    }
    ws_.setAppCursor(AppCursor::Wait);
    WorkNotice notice(ws_, QStringLiteral("Measuring the objects of every image"), progress != nullptr);
    ResultsTables tables;
    bool done = buildResultsTables(app, {}, pixelLength(), tables, [&](size_t images, size_t) {
        if (!progress)
            return true;
        progress->setValue(static_cast<int>(images));  // a modal dialog lets Esc and painting through
        return !progress->wasCanceled();
    });
    progress.reset();
    if (done) {
        const std::string summary = summaryNameFor(name);
        for (const auto& [file, text] : {std::pair{name, resultsTableText(tables, tableFormatFor(name))},
                                         std::pair{summary, summaryTableText(tables, tableFormatFor(summary))}})
            if (!writeTableText(file, text) && app.ui)
                app.ui->warn(file, "Unable to save!");
    }
    ws_.setAppCursor(AppCursor::Arrow);
}

void DensityTab::calc()
{
    ws_.setAppCursor(AppCursor::Wait);
    std::vector<DensityField> results = densityFields(calcDensity(ws_.app(), pixelLength()));
    ws_.setAppCursor(AppCursor::Arrow);
    for (size_t i = 0; i < results.size(); ++i)
        resultFields_[i]->setText(QString::fromStdString(results[i].text));
}

void DensityTab::applyEnabling(const EnableState& s)
{
    calc_->setEnabled(s.outline || s.mask);
    results_->setEnabled(s.outline || s.mask);  // Results goes with Calc
    lengthEdit_->setEnabled(s.outline);
}

}  // namespace tarkel
