// The results window over 100,000 objects: from the measured tables to a shown, painted table
// (model filled, proxy and view laid out), and a sort of the shown rows by a column, each the
// median of five runs. Run offscreen: QT_QPA_PLATFORM=offscreen build/bench/results_window_bench
#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "densitometry/results_text.h"
#include "densitometry/ui/results_window.h"

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed time since start in milliseconds.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// 100,000 objects over 100 images, with the columns of the results file.
tarkel::ResultSheet objects(size_t rows)
{
    // Column 3 is area_px and column 18 is mean, the two sort keys used in main.
    const char* names[] = {"image",      "contour",    "colour",     "area_px",     "area",       "perimeter",
                           "arc_length", "centroid_x", "centroid_y", "box_x",       "box_y",      "box_width",
                           "box_height", "major_axis", "minor_axis", "angle",       "circularity", "solidity",
                           "mean",       "min",        "max",        "integrated_density", "optical_density",
                           "touches_edge"};
    // A fixed seed gives the same values on every run.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> any(0, 1000);
    tarkel::ResultSheet sheet;
    for (const char* n : names) {
        tarkel::SheetColumn& c = sheet.columns.emplace_back();
        c.name = n;
        c.values.resize(rows);
        for (size_t r = 0; r < rows; ++r)
            c.values[r] = c.name == "image" ? static_cast<double>(r / 1000)
                          : c.name == "contour" ? static_cast<double>(r % 1000 + 1)
                                                : std::round(any(rng) * 1000) / 1000;
    }
    return sheet;
}

// Takes a copy to sort; with five runs it returns the third-smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const tarkel::ResultSheet sheet = objects(100000);
    std::vector<double> opens, sorts, resorts;
    for (int run = 0; run < 5; ++run) {
        // setSheet takes the sheet by move, so each run gets its own copy and sheet stays intact
        // for the next.
        tarkel::ResultSheet copy = sheet;
        auto start = Clock::now();
        auto* model = new tarkel::ResultsModel;
        auto* proxy = new tarkel::SortedRowsProxy(model);
        proxy->setSourceModel(model);
        QTableView view;
        view.setModel(proxy);
        view.setSortingEnabled(true);
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // Column -1 keeps the source order, so the timed open includes no sort.
        view.sortByColumn(-1, Qt::AscendingOrder);
        model->setSheet(std::move(copy));
        view.resize(900, 600);
        view.show();
        // Processing events and repainting at once make layout and the first paint happen inside
        // the timing.
        app.processEvents();
        view.repaint();
        opens.push_back(msSince(start));
        start = Clock::now();
        view.sortByColumn(3, Qt::DescendingOrder);
        view.repaint();
        sorts.push_back(msSince(start));
        start = Clock::now();
        view.sortByColumn(18, Qt::AscendingOrder);
        view.repaint();
        resorts.push_back(msSince(start));
        delete model;
    }
    // The window's own step before the model: the measured tables into columns of numbers.
    tarkel::ResultsTables tables;
    // Only image, contour, area, perimeter and mean are set; the conversion still builds every
    // column.
    for (size_t r = 0; r < 100000; ++r) {
        tarkel::ObjectRow row;
        row.image = static_cast<int>(r / 1000);
        row.contour = static_cast<int>(r % 1000 + 1);
        row.measure.area = static_cast<int>(r % 5000);
        row.measure.perimeter = 3.14159 * static_cast<double>(r % 77);
        row.measure.mean = static_cast<double>(r % 251) / 3;
        tables.objects.push_back(row);
    }
    // One path per image index 0 to 99.
    tables.paths.assign(100, "/data/images/plate.tif");
    std::vector<double> converts;
    for (int run = 0; run < 5; ++run) {
        auto start = Clock::now();
        tarkel::ResultSheets sheets = tarkel::resultSheets(tables);
        converts.push_back(msSince(start));
    }
    std::printf("100000 rows: measured tables to columns %.1f ms (median of 5)\n", median(converts));
    // Prints the 24 columns of the results file with the median open time and the two sort times.
    std::printf("100000 rows x %zu columns: open %.1f ms, sort by area_px %.1f ms, sort by mean %.1f ms "
                "(medians of 5)\n",
                sheet.columns.size(), median(opens), median(sorts), median(resorts));
    return 0;
}
