// The "Results" window of the density tab: the object table of every open image, sortable by
// any column, linked both ways to the contours on the canvas, with the distribution of a chosen
// column below it. It stays open beside the main window and measures again when the contours
// change.
#pragma once

#include <QAbstractProxyModel>
#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "densitometry/results_tables.h"
#include "document/result_sheet.h"

class QComboBox;
class QLabel;
class QTableView;
class QTimer;

namespace tarkel {

class Workstation;

// The object table as a model: one row per object, one column per numeric column of the
// results file, each number shown as the file writes it.
class ResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setSheet(ResultSheet sheet);
    const ResultSheet& sheet() const { return sheet_; }
    // The source row of the object (image index from 0, contour number from 1); -1 for none.
    int rowOf(int image, int contour) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    ResultSheet sheet_;
    std::map<std::pair<int, int>, int> rows_;
};

// The rows of a ResultsModel in the order of one column: a proxy that sorts the numbers
// themselves (a permutation of the rows, stable), where a general proxy would compare values
// wrapped one by one. Sorting again after the model is filled again.
class SortedRowsProxy : public QAbstractProxyModel {
    Q_OBJECT
public:
    using QAbstractProxyModel::QAbstractProxyModel;
    void setSourceModel(QAbstractItemModel* source) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex&) const override { return {}; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;

private:
    void order();
    ResultsModel* results_ = nullptr;
    std::vector<int> rows_;   // the source row shown at each row
    std::vector<int> place_;  // the row showing each source row
    int column_ = -1;
    Qt::SortOrder order_ = Qt::AscendingOrder;
};

// Count, mean, sample standard deviation and median (the mean of the middle two for an even
// count) of a column; NaNs are left out.
struct ColumnFigures {
    size_t count = 0;
    double mean = 0, sd = 0, median = 0, minimum = 0, maximum = 0;
};
ColumnFigures columnFigures(const std::vector<double>& values);

// The column's distribution as bars over its range, with its figures under them.
class DistributionView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void setValues(std::vector<double> values);
    const std::vector<int>& bins() const { return bins_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<int> bins_;
    ColumnFigures figures_;
};

class ResultsWindow : public QWidget {
    Q_OBJECT
public:
    // `measure` fills the tables of the open images (false when stopped); `save` runs the density
    // tab's save of both tables.
    ResultsWindow(Workstation& workstation, std::function<bool(ResultsTables&)> measure, std::function<void()> save,
                  QWidget* parent);

    // Measures the open images again and shows their table.
    void refresh();
    // Whether the figures shown are those of the contours as they are now.
    bool stale() const;
    // The selected rows (in the order shown) as tab-separated text with a header row.
    QString selectedText() const;
    void copySelection();

    QTableView* table() const { return view_; }
    SortedRowsProxy* proxy() const { return proxy_; }
    ResultsModel* model() const { return model_; }
    DistributionView* distribution() const { return distribution_; }
    QComboBox* columnChooser() const { return column_; }
    QLabel* figuresLabel() const { return figures_; }
    QLabel* staleLabel() const { return staleNote_; }

private:
    void rowClicked(const QModelIndex& index);
    void followCanvas();
    void showColumn();
    // What the figures depend on: the number of images and each image's contours and points.
    std::vector<size_t> contoursKey() const;

    Workstation& ws_;
    std::function<bool(ResultsTables&)> measure_;
    ResultsModel* model_;
    SortedRowsProxy* proxy_;
    QTableView* view_;
    QComboBox* column_;
    DistributionView* distribution_;
    QLabel* figures_;
    QLabel* staleNote_;
    QTimer* watch_;
    std::vector<size_t> measuredKey_;
    std::pair<const void*, int> shownSelection_{nullptr, 0};  // the entry and contour selected last
};

}  // namespace tarkel
