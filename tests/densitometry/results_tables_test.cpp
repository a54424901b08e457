// The results and summary tables of the open images, their text, and the object filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <sstream>

#include "densitometry/density_calc.h"
#include "densitometry/object_filters.h"
#include "densitometry/object_measures.h"
#include "densitometry/results_tables.h"
#include "densitometry/results_text.h"
#include "document/app_state.h"
#include "pixel_blocks.h"

namespace tarkel {
namespace {

using test::block;

struct Images {
    AppState app;
    ImageEntry& add(cv::Mat raster, std::vector<Contour> contours = {}, cv::Mat mask = {}, std::string path = "")
    {
        app.images.push_back(std::make_unique<ImageEntry>());
        ImageEntry& e = *app.images.back();
        e.raster = raster;
        e.contours = std::move(contours);
        e.mask = mask;
        e.path = path;
        return e;
    }
};

std::vector<std::vector<std::string>> rowsOf(const std::string& text, char separator)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        rows.emplace_back();
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, separator);)
            rows.back().push_back(cell);
        if (!line.empty() && line.back() == separator)
            rows.back().emplace_back();
    }
    return rows;
}

// Two images: blocks on the first, none on the second but a mask, and a third without anything.
struct ThreeImages : Images {
    ThreeImages()
    {
        cv::Mat first(100, 100, CV_8UC1, cv::Scalar(200));
        first(cv::Rect(10, 10, 10, 10)) = 20;
        first(cv::Rect(50, 50, 20, 10)) = 100;
        add(first, {block(10, 10, 10, 10), block(50, 50, 20, 10), block(0, 80, 5, 5)}, {}, "/d/a.tif");
        cv::Mat mask(60, 80, CV_8UC1, cv::Scalar(255));
        mask(cv::Rect(0, 0, 8, 10)) = 0;
        add(cv::Mat(60, 80, CV_8UC1, cv::Scalar(90)), {}, mask, "/d/b.tif");
        add(cv::Mat(40, 40, CV_8UC1, cv::Scalar(70)), {}, {}, "/d/c.tif");
    }
};

TEST(ResultsTables, OneRowPerContourAndPerImage)
{
    ThreeImages images;
    ResultsTables t;
    ASSERT_TRUE(buildResultsTables(images.app, {}, 0.5, t));
    ASSERT_EQ(t.objects.size(), 3u);
    ASSERT_EQ(t.images.size(), 3u);
    EXPECT_EQ(t.pixelLength, 0.5);
    const ObjectRow& second = t.objects[1];
    EXPECT_EQ(second.image, 0);
    EXPECT_EQ(second.contour, 2);
    EXPECT_EQ(second.measure.area, 200);
    EXPECT_EQ(second.measure.mean, 100);
    EXPECT_EQ(second.measure.integratedDensity, 200 * 100);
    EXPECT_NEAR(second.measure.centroid.x, 59.5, 1e-9);
    EXPECT_NEAR(second.measure.centroid.y, 54.5, 1e-9);
    EXPECT_EQ(second.measure.box, cv::Rect(50, 50, 20, 10));
    EXPECT_NEAR(second.measure.perimeter, 2 * 19 + 2 * 9, 1e-9);
    EXPECT_NEAR(second.measure.arcLength, 19 + 9 + 19, 1e-9);
    // The background excludes all three blocks: 10000 - 100 - 200 - 25 pixels of 200, 25 of them
    // (the third block's) are 200 too.
    const double bg = 200;
    EXPECT_EQ(t.images[0].record.bgMean, bg);
    EXPECT_NEAR(second.opticalDensity, std::log10(100 / bg), 1e-12);
    EXPECT_FALSE(t.objects[0].measure.touchesEdge);
    EXPECT_TRUE(t.objects[2].measure.touchesEdge);
    // The image with a mask is one object in the summary and none in the results.
    EXPECT_EQ(t.images[1].record.count, 1);
    EXPECT_NEAR(t.images[1].record.areaRatio, 80.0 / 4800, 1e-12);
    EXPECT_EQ(t.images[2].record.count, 0);
    EXPECT_EQ(t.images[2].record.bgMean, 70);
}

// The summary holds the density tab's records before Calc averages them.
TEST(ResultsTables, SummaryAveragesToCalc)
{
    ThreeImages images;
    ResultsTables t;
    buildResultsTables(images.app, {}, 2, t);
    DensityCalc calc = calcDensity(images.app, 2);
    int64_t count = 0;
    double areaRatio = 0, fg = 0, bg = 0, length = 0;
    for (const ImageRow& r : t.images) {
        count += r.record.count;
        areaRatio += r.record.areaRatio;
        fg += r.record.fgMean;
        bg += r.record.bgMean;
        length += r.record.meanLength;
    }
    const double n = static_cast<double>(t.images.size());
    EXPECT_EQ(count, calc.count);
    EXPECT_DOUBLE_EQ(areaRatio / n, calc.areaRatio);
    EXPECT_DOUBLE_EQ(fg / n, calc.fgMean);
    EXPECT_DOUBLE_EQ(bg / n, calc.bgMean);
    EXPECT_DOUBLE_EQ(length / n * 2, calc.curveLength);
}

TEST(ResultsTables, GreyLevelsFromAnotherStack)
{
    ThreeImages images;
    GreySource inverted;
    for (const auto& e : images.app.images)
        inverted.pages.push_back(255 - e->raster);
    ASSERT_TRUE(greySourceFits(images.app, inverted));
    ResultsTables t;
    buildResultsTables(images.app, inverted, 1, t);
    EXPECT_EQ(t.objects[0].measure.mean, 235);
    EXPECT_EQ(t.objects[1].measure.maximum, 155);
    EXPECT_EQ(t.images[2].record.bgMean, 185);
    EXPECT_NEAR(calcDensity(images.app, 1, inverted).bgMean, (55 + 165 + 185) / 3.0, 1e-9);

    GreySource tooFew{{inverted.pages[0], inverted.pages[1]}};
    GreySource otherSize{{inverted.pages[0], inverted.pages[1], inverted.pages[0]}};
    EXPECT_FALSE(greySourceFits(images.app, tooFew));
    EXPECT_FALSE(greySourceFits(images.app, otherSize));
    EXPECT_TRUE(greySourceFits(images.app, {}));
}

TEST(ResultsTables, ProgressCanStopTheWork)
{
    ThreeImages images;
    ResultsTables t;
    std::vector<size_t> seen;
    EXPECT_FALSE(buildResultsTables(images.app, {}, 1, t, [&](size_t done, size_t total) {
        EXPECT_EQ(total, 3u);
        seen.push_back(done);
        return done < 2;
    }));
    EXPECT_EQ(seen, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(t.images.size(), 2u);
}

TEST(ResultsText, HeaderUnitsAndRowsInBothFormats)
{
    ThreeImages images;
    images.app.images[0]->path = "/d/a, \"first\".tif";
    ResultsTables t;
    buildResultsTables(images.app, {}, 0.5, t);
    std::string csv = resultsTableText(t, TableFormat::Csv);
    std::string tab = resultsTableText(t, TableFormat::Tab);
    auto tabRows = rowsOf(tab, '\t');
    ASSERT_EQ(tabRows.size(), 2u + 3u);
    const std::vector<std::string>& names = tabRows[0];
    const std::vector<std::string>& units = tabRows[1];
    ASSERT_EQ(units.size(), names.size());
    auto column = [&](const std::string& name) {
        return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    EXPECT_EQ(units[column("area")], "au^2 (1 px = 0.5 au)");
    EXPECT_EQ(units[column("area_px")], "px^2");
    const std::vector<std::string>& second = tabRows[3];
    EXPECT_EQ(second[column("path")], "/d/a, \"first\".tif");
    EXPECT_EQ(second[column("contour")], "2");
    EXPECT_EQ(second[column("area_px")], "200");
    EXPECT_EQ(second[column("area")], "50");
    EXPECT_EQ(second[column("centroid_x")], "59.5");
    EXPECT_EQ(second[column("touches_edge")], "0");
    EXPECT_EQ(tabRows[4][column("touches_edge")], "1");
    // The CSV quotes the path that holds a comma and quotes; every other cell is the same.
    EXPECT_NE(csv.find(",\"/d/a, \"\"first\"\".tif\","), std::string::npos) << csv;
    const std::string path = images.app.images[0]->path, quoted = "\"/d/a, \"\"first\"\".tif\"";
    std::string expected = tab;
    std::replace(expected.begin(), expected.end(), '\t', ',');
    for (size_t at = 0; (at = expected.find(path, at)) != std::string::npos; at += quoted.size())
        expected.replace(at, path.size(), quoted);
    EXPECT_EQ(csv, expected);

    auto summary = rowsOf(summaryTableText(t, TableFormat::Tab), '\t');
    ASSERT_EQ(summary.size(), 2u + 3u);
    EXPECT_EQ(summary[0].front(), "image");
    EXPECT_EQ(summary[3][2], "1");  // the masked image's count
    EXPECT_EQ(summary[4][1], "/d/c.tif");
}

TEST(ResultsText, FormatAndSummaryNames)
{
    EXPECT_EQ(tableFormatFor("r.csv"), TableFormat::Csv);
    EXPECT_EQ(tableFormatFor("/d/R.CSV"), TableFormat::Csv);
    EXPECT_EQ(tableFormatFor("r.txt"), TableFormat::Tab);
    EXPECT_EQ(tableFormatFor("csv"), TableFormat::Tab);
    EXPECT_EQ(tableFormatFor("-"), TableFormat::Tab);
    EXPECT_EQ(summaryNameFor("/d/cells.csv"), "/d/cells_summary.csv");
    EXPECT_EQ(summaryNameFor("/d/cells"), "/d/cells_summary");
    EXPECT_EQ(summaryNameFor("/d.x/cells.tsv"), "/d.x/cells_summary.tsv");
}

// Tables and ranges are read by programs in every language: a point before the decimals.
TEST(ResultsText, DecimalPointsDoNotDependOnTheLocale)
{
    ThreeImages images;
    ResultsTables t;
    buildResultsTables(images.app, {}, 0.5, t);
    const std::string inC = resultsTableText(t, TableFormat::Csv) + summaryTableText(t, TableFormat::Csv);
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        FAIL() << "no locale with a decimal comma: scripts/install-deps.sh generates de_DE.UTF-8";
    const std::string inGerman = resultsTableText(t, TableFormat::Csv) + summaryTableText(t, TableFormat::Csv);
    KeepRange range;
    const bool read = parseKeepRange("0.5-1.5", range);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(inGerman, inC);
    EXPECT_NE(inC.find(",59.5,54.5,"), std::string::npos);  // the second block's centroid
    EXPECT_TRUE(read);
    EXPECT_EQ(range.low, 0.5);
    EXPECT_EQ(range.high, 1.5);
}

TEST(ObjectFilters, RangesAreReadWhole)
{
    struct Case {
        const char* text;
        bool ok;
        double low, high;
    } cases[] = {
        {"30-100000", true, 30, 100000},
        {"0.5-1", true, 0.5, 1},
        {"100-inf", true, 100, INFINITY},
        {"7-7", true, 7, 7},
        {"1e-3-2", true, 1e-3, 2},
        {"10-5", false, 0, 0},
        {"30", false, 0, 0},
        {"30-", false, 0, 0},
        {"-", false, 0, 0},
        {"a-b", false, 0, 0},
        {"1-2x", false, 0, 0},
        {"nan-1", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KeepRange range{-1, -1};
        ASSERT_EQ(parseKeepRange(c.text, range), c.ok);
        if (c.ok) {
            EXPECT_EQ(range.low, c.low);
            EXPECT_EQ(range.high, c.high);
        }
    }
}

// Blocks of 100, 200 and 25 pixels on the first image, one of 36 on the second.
TEST(ObjectFilters, KeepAtTheBoundsAndDropEdges)
{
    // The outline through a block's corners: pi / 4 for a square, less for the 20 x 10 block.
    const double oblong = circularity(block(50, 50, 20, 10));
    struct Case {
        const char* name;
        ObjectFilter filter;
        KeepRange range;
        std::vector<int> firstImageAreas;  // of the contours kept, in chain order
        std::vector<int> secondImageAreas;
    } cases[] = {
        {"area at both bounds", ObjectFilter::Area, {25, 100}, {100, 25}, {36}},
        {"area just inside the bounds", ObjectFilter::Area, {25.5, 199.5}, {100}, {36}},
        {"area at one value", ObjectFilter::Area, {200, 200}, {200}, {}},
        {"area without upper bound", ObjectFilter::Area, {36, INFINITY}, {100, 200}, {36}},
        {"circularity at one value", ObjectFilter::Circularity, {oblong, oblong}, {200}, {}},
        {"circularity just above it", ObjectFilter::Circularity, {std::nextafter(oblong, 2.0), 1}, {100, 25}, {36}},
        {"edges", ObjectFilter::Edges, {}, {100, 200}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Images images;
        images.add(cv::Mat(100, 100, CV_8UC1, cv::Scalar(1)),
                   {block(10, 10, 10, 10), block(50, 50, 20, 10), block(0, 80, 5, 5)});
        images.add(cv::Mat(50, 50, CV_8UC1, cv::Scalar(1)), {block(44, 20, 6, 6)});
        images.app.images[0]->selectedContour = 2;
        size_t before = 4;
        size_t removed = filterObjects(images.app, c.filter, c.range);
        std::vector<int> first, second;
        for (const Contour& k : images.app.images[0]->contours)
            first.push_back(coveredArea(k, {100, 100}));
        for (const Contour& k : images.app.images[1]->contours)
            second.push_back(coveredArea(k, {50, 50}));
        EXPECT_EQ(first, c.firstImageAreas);
        EXPECT_EQ(second, c.secondImageAreas);
        EXPECT_EQ(removed, before - first.size() - second.size());
        // A renumbered chain drops the selection, which would name another contour.
        EXPECT_EQ(images.app.images[0]->selectedContour, first.size() == 3 ? 2 : 0);
    }
}

}  // namespace
}  // namespace tarkel
