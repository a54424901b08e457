// The results window: the object table of every open image, sorted by any column, a row's click
// selecting its contour on the canvas and a selected contour selecting its row, the chosen
// column's figures, the copied rows, and new figures when the contours change.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <fstream>
#include <numeric>

#include "../shell/workstation_fixture.h"
#include "densitometry/ui/results_window.h"
#include "document/tiff_codec.h"

namespace tarkel::test {

namespace {

// Page p holds p + 1 discs of growing radius, so areas differ within and across pages.
std::string writeDiscStack(const std::string& path, int pages)
{
    std::vector<cv::Mat> stack;
    for (int p = 0; p < pages; ++p) {
        cv::Mat page(90, 160, CV_8UC1, cv::Scalar(200));
        for (int i = 0; i <= p; ++i)
            cv::circle(page, {20 + 40 * i, 45}, 6 + 3 * i + p, cv::Scalar(30 + 20 * i), cv::FILLED);
        stack.push_back(page);
    }
    if (!writeTiffFile(path, stack))
        qFatal("cannot write %s", path.c_str());
    return path;
}

}  // namespace

class ResultsWindowTest : public QObject {
    Q_OBJECT

private:
    ResultsWindow* openResults(TestWindow& w)
    {
        w.files.folders.push_back(scripts_.path().toStdString());
        w.click("MAINDLG", 1040);
        emit w.at<QComboBox>("MAINDLG", 1042)->activated(0);
        w.click("STATDLG", 1010);
        return w->findChild<ResultsWindow*>();
    }

    // The source row shown at view row r.
    static int sourceRow(ResultsWindow* r, int row) { return r->proxy()->mapToSource(r->proxy()->index(row, 0)).row(); }
    static double value(ResultsWindow* r, int sourceRow, const char* column)
    {
        return r->model()->sheet().column(column)->values[static_cast<size_t>(sourceRow)];
    }
    static int columnOf(ResultsWindow* r, const char* name)
    {
        for (int c = 0; c < r->model()->columnCount(); ++c)
            if (r->model()->headerData(c, Qt::Horizontal).toString() == QLatin1String(name))
                return c;
        return -1;
    }

private slots:
    void initTestCase() { std::ofstream(scripts_.filePath("count.atl").toStdString()) << "125 _mask\n50 0 _trace\n"; }

    void rowsAndContoursSelectEachOther()
    {
        TestWindow w({QString::fromStdString(writeDiscStack(folder_.filePath("s.tif").toStdString(), 3))});
        ResultsWindow* r = openResults(w);
        QVERIFY(r);
        QVERIFY(r->isVisible());
        QVERIFY(!r->isModal());
        QCOMPARE(r->model()->rowCount(), 1 + 2 + 3);

        // Sorted by area, largest first, by a click on the header.
        const int area = columnOf(r, "area_px");
        QVERIFY(area >= 0);
        QTest::mouseClick(r->table()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(r->table()->horizontalHeader()->sectionViewportPosition(area) + 5, 5));
        if (r->table()->horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder)
            QTest::mouseClick(r->table()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                              QPoint(r->table()->horizontalHeader()->sectionViewportPosition(area) + 5, 5));
        QCOMPARE(r->table()->horizontalHeader()->sortIndicatorSection(), area);
        for (int row = 1; row < r->model()->rowCount(); ++row)
            QVERIFY(value(r, sourceRow(r, row - 1), "area_px") >= value(r, sourceRow(r, row), "area_px"));

        // A click on the first row (the largest disc: page 2, contour 3) makes its image current
        // and selects its contour.
        const int first = sourceRow(r, 0);
        const int image = static_cast<int>(value(r, first, "image"));
        const int contour = static_cast<int>(value(r, first, "contour"));
        QCOMPARE(image, 2);
        QTest::mouseClick(r->table()->viewport(), Qt::LeftButton, {},
                          r->table()->visualRect(r->proxy()->index(0, 1)).center());
        QCOMPARE(w.app().current, w.app().images[2].get());
        QCOMPARE(w.app().current->selectedContour, contour);

        // A contour selected on the canvas (what a click in Select mode sets) selects its row.
        setCurrentEntry(w.app(), w.app().images[1].get());
        w.app().images[1]->selectedContour = 1;
        auto selectedObject = [&] {
            QModelIndexList rows = r->table()->selectionModel()->selectedRows();
            if (rows.size() != 1)
                return std::pair{-1, -1};
            const int source = r->proxy()->mapToSource(rows.front()).row();
            return std::pair{static_cast<int>(value(r, source, "image")), static_cast<int>(value(r, source, "contour"))};
        };
        QTRY_COMPARE(selectedObject(), (std::pair{1, 1}));
        QVERIFY(r->table()->viewport()->rect().intersects(
            r->table()->visualRect(r->table()->selectionModel()->selectedRows().front())));
    }

    void figuresCopyAndStaleness()
    {
        TestWindow w({QString::fromStdString(writeDiscStack(folder_.filePath("f.tif").toStdString(), 4))});
        ResultsWindow* r = openResults(w);
        QVERIFY(r);
        r->columnChooser()->setCurrentIndex(r->columnChooser()->findText(QStringLiteral("area_px")));
        const std::vector<double> areas = r->model()->sheet().column("area_px")->values;
        QCOMPARE(areas.size(), size_t(10));
        std::vector<double> sorted = areas;
        std::sort(sorted.begin(), sorted.end());
        const double mean = std::accumulate(areas.begin(), areas.end(), 0.0) / 10;
        double squares = 0;
        for (double a : areas)
            squares += (a - mean) * (a - mean);
        const ColumnFigures f = columnFigures(areas);
        QCOMPARE(f.count, size_t(10));
        QCOMPARE(f.mean, mean);
        QVERIFY(std::abs(f.sd - std::sqrt(squares / 9)) < 1e-9 * f.sd);
        QCOMPARE(f.median, (sorted[4] + sorted[5]) / 2);
        QVERIFY(r->figuresLabel()->text().startsWith(QStringLiteral("count 10   mean ")));
        const std::vector<int>& bins = r->distribution()->bins();
        QCOMPARE(std::accumulate(bins.begin(), bins.end(), 0), 10);
        QCOMPARE(bins.front() > 0 && bins.back() > 0, true);  // the smallest and the largest

        // Two rows copied as tab-separated text under the column names.
        r->table()->selectRow(0);
        r->table()->selectionModel()->select(r->proxy()->index(3, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::mouseClick(r->findChild<QPushButton*>(QStringLiteral("copy")), Qt::LeftButton);
        const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith(QStringLiteral("image\t")));
        QCOMPARE(lines[1].split('\t').size(), r->model()->columnCount());
        QCOMPARE(lines[2].split('\t')[columnOf(r, "area_px")],
                 QString::number(value(r, sourceRow(r, 3), "area_px"), 'g', 9));

        // Contours taken away: the window measures again.
        QVERIFY(!r->stale());
        w.app().images[3]->contours.resize(1);
        QVERIFY(r->stale());
        QTRY_COMPARE(r->model()->rowCount(), 1 + 2 + 3 + 1);
        QVERIFY(!r->stale());
        QVERIFY(!r->staleLabel()->isVisible());
    }

private:
    QTemporaryDir folder_, scripts_;
};

}  // namespace tarkel::test

QTEST_MAIN(tarkel::test::ResultsWindowTest)
#include "results_window_qtest.moc"
