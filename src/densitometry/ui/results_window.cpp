/*
 * Shows the object table in a separate window: ResultsModel holds one ResultSheet, SortedRowsProxy
 * orders its rows by one column for the QTableView, and DistributionView with columnFigures
 * summarises the column picked in the combo box. A timer calls followCanvas, which compares a key
 * of the contours with the key taken at the last measurement and measures again through the
 * measure_ callback when they differ. It also selects the row of the contour picked on the canvas.
 * A clicked row works the other way and makes that row's contour current on the canvas.
 */
#include "densitometry/ui/results_window.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "densitometry/results_text.h"
#include "document/app_state.h"
#include "document/ui/workstation.h"

namespace tarkel {

namespace {

QString numberText(double value) { return QString::number(value, 'g', 9); }

constexpr int kBins = 32;
// How often the window looks at the canvas's selection and the contours: the document has no
// change signal, and a look costs a pass over the contour counts.
constexpr int kWatchMs = 250;

}  // namespace

// The begin/end reset pair brackets the swap, so an attached proxy re-sorts and views drop their
// old indexes.
void ResultsModel::setSheet(ResultSheet sheet)
{
    beginResetModel();
    sheet_ = std::move(sheet);
    rows_.clear();
    const SheetColumn* image = sheet_.column("image");
    const SheetColumn* contour = sheet_.column("contour");
    // Maps each (image, contour) pair to its sheet row; a sheet without both columns leaves the
    // map empty, and for a repeated pair emplace keeps the first row.
    for (size_t r = 0; image && contour && r < sheet_.rows(); ++r)
        rows_.emplace(std::pair{static_cast<int>(image->values[r]), static_cast<int>(contour->values[r])},
                      static_cast<int>(r));
    endResetModel();
}

int ResultsModel::rowOf(int image, int contour) const
{
    auto at = rows_.find({image, contour});
    return at == rows_.end() ? -1 : at->second;
}

int ResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(sheet_.rows());
}

int ResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(sheet_.columns.size());
}

// The row and column are not range-checked here and come from indexes this model created.
QVariant ResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const double value = sheet_.columns[static_cast<size_t>(index.column())].values[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: return numberText(value);
    case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return QString::fromStdString(sheet_.columns[static_cast<size_t>(section)].name);
}

void SortedRowsProxy::setSourceModel(QAbstractItemModel* source)
{
    beginResetModel();
    results_ = qobject_cast<ResultsModel*>(source);
    QAbstractProxyModel::setSourceModel(source);
    // Forwarding the source's reset keeps rows_ and place_ from going stale: the proxy rebuilds
    // its permutation between the source's two reset signals.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        order();
        endResetModel();
    });
    order();
    endResetModel();
}

// Builds rows_ as the identity permutation and, when a valid column is chosen, sorts it by that
// column's values; place_ is then its inverse. For values {5, NaN, 2} ascending, rows_ becomes {2,
// 0, 1} and place_ {1, 2, 0}.
void SortedRowsProxy::order()
{
    const int rows = results_ ? results_->rowCount() : 0;
    rows_.resize(static_cast<size_t>(rows));
    std::iota(rows_.begin(), rows_.end(), 0);
    if (results_ && column_ >= 0 && column_ < results_->columnCount()) {
        const std::vector<double>& v = results_->sheet().columns[static_cast<size_t>(column_)].values;
        // NaNs last either way.
        auto less = [&](int a, int b) {
            const double x = v[static_cast<size_t>(a)], y = v[static_cast<size_t>(b)];
            // A NaN never comes before a number, and two NaNs compare equal, so NaNs end up last
            // in both orders.
            if (std::isnan(x) || std::isnan(y))
                return !std::isnan(x) && std::isnan(y);
            return order_ == Qt::AscendingOrder ? x < y : y < x;
        };
        // A stable sort keeps equal values in file order, so rows with the same value always
        // appear in the same order.
        std::stable_sort(rows_.begin(), rows_.end(), less);
    }
    place_.resize(rows_.size());
    for (size_t r = 0; r < rows_.size(); ++r)
        place_[static_cast<size_t>(rows_[r])] = static_cast<int>(r);
}

void SortedRowsProxy::sort(int column, Qt::SortOrder order)
{
    // Persistent indexes, such as the view's selection, are remembered by source row before
    // reordering and moved to that row's new place afterwards, so a selection follows its objects.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList kept = persistentIndexList();
    std::vector<int> sources;
    for (const QModelIndex& p : kept)
        sources.push_back(p.row() < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(p.row())] : -1);
    column_ = column;
    order_ = order;
    this->order();
    for (int i = 0; i < kept.size(); ++i)
        changePersistentIndex(kept[i], sources[static_cast<size_t>(i)] < 0
                                           ? QModelIndex()
                                           : index(place_[static_cast<size_t>(sources[static_cast<size_t>(i)])],
                                                   kept[i].column()));
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QModelIndex SortedRowsProxy::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.row() >= static_cast<int>(rows_.size()))
        return {};
    return sourceModel()->index(rows_[static_cast<size_t>(proxyIndex.row())], proxyIndex.column());
}

QModelIndex SortedRowsProxy::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.row() >= static_cast<int>(place_.size()))
        return {};
    return index(place_[static_cast<size_t>(sourceIndex.row())], sourceIndex.column());
}

QModelIndex SortedRowsProxy::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

int SortedRowsProxy::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SortedRowsProxy::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

// NaNs are dropped first, so count, mean and the rest cover only real values. An empty column
// returns all zeros, and a single value has sd 0 because the sample formula divides by count - 1.
ColumnFigures columnFigures(const std::vector<double>& values)
{
    std::vector<double> kept;
    kept.reserve(values.size());
    for (double v : values)
        if (!std::isnan(v))
            kept.push_back(v);
    ColumnFigures f;
    f.count = kept.size();
    if (kept.empty())
        return f;
    double sum = 0;
    for (double v : kept)
        sum += v;
    f.mean = sum / static_cast<double>(f.count);
    double squares = 0;
    for (double v : kept)
        squares += (v - f.mean) * (v - f.mean);
    f.sd = f.count > 1 ? std::sqrt(squares / static_cast<double>(f.count - 1)) : 0;
    const size_t half = f.count / 2;
    // nth_element puts the upper middle value at position half, with only smaller or equal values
    // before it. For {4, 1, 3, 2}, half is 2, that value is 3, the largest of the first two is 2,
    // and the median is 2.5.
    std::nth_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(half), kept.end());
    f.median = kept[half];
    if (f.count % 2 == 0)
        f.median = (f.median + *std::max_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(half))) / 2;
    auto [low, high] = std::minmax_element(kept.begin(), kept.end());
    f.minimum = *low;
    f.maximum = *high;
    return f;
}

void DistributionView::setValues(std::vector<double> values)
{
    figures_ = columnFigures(values);
    bins_.assign(kBins, 0);
    // Values fall into 32 equal bins over the range. With minimum 0 and maximum 10, the value 5
    // goes to bin 16, and 10 gives 32, which the clamp moves into bin 31. With a zero span every
    // value goes to bin 0.
    const double span = figures_.maximum - figures_.minimum;
    for (double v : values) {
        if (std::isnan(v))
            continue;
        int bin = span > 0 ? static_cast<int>((v - figures_.minimum) / span * kBins) : 0;
        ++bins_[static_cast<size_t>(std::clamp(bin, 0, kBins - 1))];
    }
    update();
}

void DistributionView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    // Bar heights are scaled to the tallest bin, so that bin fills the plot area and a count of
    // zero leaves only the background.
    const int top = *std::max_element(bins_.begin(), bins_.end());
    if (bins_.empty() || top == 0)
        return;
    // The bottom 18 pixels are kept for the minimum and maximum labels drawn under the bars.
    const QRect area = rect().adjusted(4, 4, -4, -18);
    const double width = static_cast<double>(area.width()) / kBins;
    p.setPen(Qt::NoPen);
    p.setBrush(palette().text());
    for (int i = 0; i < kBins; ++i) {
        const int h = static_cast<int>(std::lround(static_cast<double>(area.height()) * bins_[static_cast<size_t>(i)] / top));
        p.drawRect(QRectF(area.left() + i * width, area.bottom() - h, std::max(1.0, width - 1), h));
    }
    p.setPen(palette().text().color());
    p.drawText(QRect(area.left(), area.bottom() + 2, area.width(), 16), Qt::AlignLeft, numberText(figures_.minimum));
    p.drawText(QRect(area.left(), area.bottom() + 2, area.width(), 16), Qt::AlignRight, numberText(figures_.maximum));
}

ResultsWindow::ResultsWindow(Workstation& workstation, std::function<bool(ResultsTables&)> measure,
                             std::function<void()> save, QWidget* parent)
    : QWidget(parent, Qt::Window), ws_(workstation), measure_(std::move(measure))
{
    setObjectName(QStringLiteral("RESULTSDLG"));
    setWindowTitle(QStringLiteral("Results"));
    model_ = new ResultsModel(this);
    proxy_ = new SortedRowsProxy(this);
    proxy_->setSourceModel(model_);
    view_ = new QTableView(this);
    view_->setModel(proxy_);
    view_->setSortingEnabled(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    view_->horizontalHeader()->setDefaultSectionSize(fontMetrics().horizontalAdvance(QStringLiteral("0000.00000")));
    // Column -1 makes the proxy keep the identity order, so rows appear as the sheet holds them
    // until a header is clicked.
    view_->sortByColumn(-1, Qt::AscendingOrder);  // the file's order until a header is clicked

    column_ = new QComboBox(this);
    column_->setObjectName(QStringLiteral("column"));
    distribution_ = new DistributionView(this);
    distribution_->setMinimumHeight(120);
    figures_ = new QLabel(this);
    figures_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    staleNote_ = new QLabel(QStringLiteral("The contours changed: these figures are stale."), this);
    staleNote_->setStyleSheet(QStringLiteral("color: #b00000"));
    staleNote_->hide();
    auto* saveButton = new QPushButton(QStringLiteral("Save..."), this);
    saveButton->setObjectName(QStringLiteral("save"));
    saveButton->setToolTip(QStringLiteral("Save the table of objects and the table of images"));
    auto* copyButton = new QPushButton(QStringLiteral("Copy"), this);
    copyButton->setObjectName(QStringLiteral("copy"));
    copyButton->setToolTip(QStringLiteral("Copy the selected rows as tab-separated text"));
    auto* refreshButton = new QPushButton(QStringLiteral("Refresh"), this);
    refreshButton->setObjectName(QStringLiteral("refresh"));

    auto* chooser = new QHBoxLayout;
    chooser->addWidget(new QLabel(QStringLiteral("Distribution of"), this));
    chooser->addWidget(column_, 1);
    chooser->addWidget(figures_, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(staleNote_, 1);
    buttons->addWidget(refreshButton);
    buttons->addWidget(copyButton);
    buttons->addWidget(saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_, 3);
    layout->addLayout(chooser);
    layout->addWidget(distribution_, 1);
    layout->addLayout(buttons);
    resize(760, 560);

    connect(view_, &QTableView::clicked, this, &ResultsWindow::rowClicked);
    connect(column_, &QComboBox::currentIndexChanged, this, &ResultsWindow::showColumn);
    connect(saveButton, &QPushButton::clicked, this, std::move(save));
    connect(copyButton, &QPushButton::clicked, this, &ResultsWindow::copySelection);
    connect(refreshButton, &QPushButton::clicked, this, &ResultsWindow::refresh);
    watch_ = new QTimer(this);
    connect(watch_, &QTimer::timeout, this, &ResultsWindow::followCanvas);
    // Polls every kWatchMs because the document gives no change signal. followCanvas returns at
    // once while the window is hidden.
    watch_->start(kWatchMs);
}

// The key holds the image count and, for each image, its entry's address, its contour count, and a
// number folded from each contour's point count and first x. Adding, removing or replacing an
// image or contour changes it, so stale() compares it with the key stored at the last measurement.
std::vector<size_t> ResultsWindow::contoursKey() const
{
    const AppState& app = ws_.app();
    std::vector<size_t> key = {app.images.size()};
    for (const auto& entry : app.images) {
        key.push_back(reinterpret_cast<size_t>(entry.get()));
        key.push_back(entry->contours.size());
        size_t points = 0;
        for (const Contour& c : entry->contours)
            points = points * 31 + c.points.size() + static_cast<size_t>(c.points.empty() ? 0 : c.points[0].x);
        key.push_back(points);
    }
    return key;
}

bool ResultsWindow::stale() const { return contoursKey() != measuredKey_; }

void ResultsWindow::refresh()
{
    ResultsTables tables;
    // The key is taken before measuring, so it describes the contours the tables were computed
    // from. When measure_ returns false, the old table, key and note stay as they were.
    const std::vector<size_t> key = contoursKey();
    if (!measure_(tables))
        return;
    const QString chosen = column_->currentText();
    model_->setSheet(resultSheets(tables).objects);
    measuredKey_ = key;
    staleNote_->hide();
    // Blocking the combo box keeps clear and addItem from calling showColumn once for each item;
    // showColumn runs once at the end instead.
    QSignalBlocker block(column_);
    column_->clear();
    for (const SheetColumn& c : model_->sheet().columns)
        column_->addItem(QString::fromStdString(c.name));
    // The column shown before the refresh is kept when it still exists. Otherwise area_px is
    // chosen, and without that the first column.
    const int at = column_->findText(chosen.isEmpty() ? QStringLiteral("area_px") : chosen);
    column_->setCurrentIndex(std::max(at, 0));
    showColumn();
}

void ResultsWindow::showColumn()
{
    const int c = column_->currentIndex();
    // An empty sheet or no chosen column clears both the bars and the figures.
    if (c < 0 || static_cast<size_t>(c) >= model_->sheet().columns.size()) {
        distribution_->setValues({});
        figures_->clear();
        return;
    }
    const std::vector<double>& values = model_->sheet().columns[static_cast<size_t>(c)].values;
    distribution_->setValues(values);
    const ColumnFigures f = columnFigures(values);
    figures_->setText(QStringLiteral("count %1   mean %2   sd %3   median %4")
                          .arg(f.count)
                          .arg(numberText(f.mean), numberText(f.sd), numberText(f.median)));
}

void ResultsWindow::rowClicked(const QModelIndex& index)
{
    const int row = proxy_->mapToSource(index).row();
    const SheetColumn* image = model_->sheet().column("image");
    const SheetColumn* contour = model_->sheet().column("contour");
    AppState& app = ws_.app();
    // A stale table's image and contour numbers may not match the canvas any more, so a click then
    // does nothing until the next refresh.
    if (row < 0 || !image || !contour || stale())
        return;
    const size_t i = static_cast<size_t>(image->values[static_cast<size_t>(row)]);
    if (i >= app.images.size())
        return;
    ImageEntry* entry = app.images[i].get();
    if (app.current != entry)
        setCurrentEntry(app, entry);
    entry->selectedContour = static_cast<int>(contour->values[static_cast<size_t>(row)]);
    // Recording the selection here keeps followCanvas from treating this change as one made on the
    // canvas and reselecting the row.
    shownSelection_ = {entry, entry->selectedContour};
    ws_.refreshView();
}

void ResultsWindow::followCanvas()
{
    if (!isVisible())
        return;
    // A change to the contours shows the stale note and measures at once; refresh hides the note
    // again when measuring succeeds.
    if (stale()) {
        staleNote_->show();
        refresh();
    }
    const AppState& app = ws_.app();
    const std::pair<const void*, int> now{app.current, app.current ? app.current->selectedContour : 0};
    // A contour number of 0 or less means no contour is selected, so the table's selection is left
    // as it is.
    if (now == shownSelection_ || now.second <= 0)
        return;
    shownSelection_ = now;
    size_t image = 0;
    // Finds the current entry's index in the image list. When it is not there, the index equals
    // the list size and rowOf finds no row.
    while (image < app.images.size() && app.images[image].get() != app.current)
        ++image;
    const int row = model_->rowOf(static_cast<int>(image), now.second);
    if (row < 0)
        return;
    // The source row goes through the proxy because the view shows the sorted order.
    const QModelIndex at = proxy_->mapFromSource(model_->index(row, 0));
    view_->selectRow(at.row());
    view_->scrollTo(at);
}

QString ResultsWindow::selectedText() const
{
    QModelIndexList rows = view_->selectionModel()->selectedRows();
    // selectedRows comes in selection order; sorting by proxy row copies the rows in the order
    // they are shown.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QString text;
    for (int c = 0; c < model_->columnCount(); ++c)
        text += (c ? QStringLiteral("\t") : QString()) + model_->headerData(c, Qt::Horizontal).toString();
    text += '\n';
    for (const QModelIndex& r : rows) {
        const int source = proxy_->mapToSource(r).row();
        for (int c = 0; c < model_->columnCount(); ++c)
            text += (c ? QStringLiteral("\t") : QString()) + model_->data(model_->index(source, c)).toString();
        text += '\n';
    }
    return text;
}

void ResultsWindow::copySelection() { QApplication::clipboard()->setText(selectedText()); }

}  // namespace tarkel
