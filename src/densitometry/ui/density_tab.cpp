#include "densitometry/ui/density_tab.h"

#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>

#include "densitometry/density_calc.h"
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
        results_.push_back(addEdit(this, 1002 + static_cast<int>(i), dialogRect(u, fields[i].x(), fields[i].y(), 20, 9),
                                   EditKind::ReadOnly, QString::fromLatin1(names[i].name)));
    lengthEdit_ = addEdit(this, 1008, dialogRect(u, 64, 11, 20, 9), EditKind::Text, QStringLiteral("Pixel length in au"));
    histogram_ = new HistogramBox(ws_.app(), this);
    histogram_->setObjectName(QStringLiteral("1009"));
    histogram_->setGeometry(dialogRect(u, 1, 21, 83, 34));
    histogram_->setToolTip(QStringLiteral("Histogram of intensity"));
    connect(calc_, &QPushButton::clicked, this, &DensityTab::calc);
}

void DensityTab::showHistogram(const Histogram& bins) { histogram_->setHistogram(bins); }

double DensityTab::pixelLength() const
{
    return std::strtod(lengthEdit_->text().toLatin1().constData(), nullptr);
}

void DensityTab::calc()
{
    ws_.setAppCursor(AppCursor::Wait);
    std::vector<DensityField> results = densityFields(calcDensity(ws_.app(), pixelLength()));
    ws_.setAppCursor(AppCursor::Arrow);
    for (size_t i = 0; i < results.size(); ++i)
        results_[i]->setText(QString::fromStdString(results[i].text));
}

void DensityTab::applyEnabling(const EnableState& s)
{
    calc_->setEnabled(s.outline || s.mask);
    lengthEdit_->setEnabled(s.outline);
}

}  // namespace tarkel
