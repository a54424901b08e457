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

// Each entry sits behind its own pointer, so the reference `add` returns stays valid after later
// calls grow the image list. The arguments are copied into the new entry, and an empty path or
// mask is allowed.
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

// Splits text into rows at each newline and cells at each separator. A row is added for every
// line, so an empty line gives a row with no cells.
std::vector<std::vector<std::string>> rowsOf(const std::string& text, char separator)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        rows.emplace_back();
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, separator);)
            rows.back().push_back(cell);
        // `getline` yields no cell after a closing separator, so a trailing empty cell is added
        // back; "a\t" gives {"a", ""} rather than {"a"}, and column counts stay comparable.
        if (!line.empty() && line.back() == separator)
            rows.back().emplace_back();
    }
    return rows;
}

// Two images: blocks on the first, none on the second but a mask, and a third without anything.
struct ThreeImages : Images {
    // The first image holds three blocks: 10 x 10 of grey 20, 20 x 10 of grey 100, and a 5 x 5
    // block on the ground of 200. The second image has only a mask, and the third has neither
    // contours nor mask.
    ThreeImages()
    {
        cv::Mat first(100, 100, CV_8UC1, cv::Scalar(200));
        first(cv::Rect(10, 10, 10, 10)) = 20;
        first(cv::Rect(50, 50, 20, 10)) = 100;
        // The third block starts at column 0, so it is the object expected to touch the edge. It
        // covers ground pixels only.
        add(first, {block(10, 10, 10, 10), block(50, 50, 20, 10), block(0, 80, 5, 5)}, {}, "/d/a.tif");
        cv::Mat mask(60, 80, CV_8UC1, cv::Scalar(255));
        // 8 x 10 = 80 object pixels of the mask's 4800, the area ratio checked below.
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
    // Rows follow the chain order, and the contour number counts from 1: the second row is the
    // first image's second contour.
    const ObjectRow& second = t.objects[1];
    EXPECT_EQ(second.image, 0);
    EXPECT_EQ(second.contour, 2);
    EXPECT_EQ(second.measure.area, 200);
    EXPECT_EQ(second.measure.mean, 100);
    EXPECT_EQ(second.measure.integratedDensity, 200 * 100);
    // Columns 50 to 69 average 59.5 and rows 50 to 59 average 54.5.
    EXPECT_NEAR(second.measure.centroid.x, 59.5, 1e-9);
    EXPECT_NEAR(second.measure.centroid.y, 54.5, 1e-9);
    EXPECT_EQ(second.measure.box, cv::Rect(50, 50, 20, 10));
    EXPECT_EQ(second.measure.outlineArea, 200);
    EXPECT_EQ(second.measure.parts, 1);
    // Along the pixels' edges, each of the four corners cut by a diagonal.
    EXPECT_NEAR(second.measure.perimeter, 2 * 20 + 2 * 10 - 4 * (2 - std::sqrt(2.0)), 1e-9);
    EXPECT_NEAR(second.measure.feret, std::hypot(20, 10), 1e-9);
    EXPECT_NEAR(second.measure.solidity, 1, 1e-12);
    EXPECT_EQ(second.measure.deviation, 0);
    EXPECT_EQ(second.measure.median, 100);
    // The open length of a 20 x 10 block's corners is 2 (w - 1) + (h - 1) = 19 + 9 + 19.
    EXPECT_NEAR(second.measure.arcLength, 19 + 9 + 19, 1e-9);
    // The background excludes all three blocks: 10000 - 100 - 200 - 25 pixels of 200, 25 of them
    // (the third block's) are 200 too.
    const double bg = 200;
    EXPECT_EQ(t.images[0].record.bgMean, bg);
    // The optical density is log10 of the object's mean over the background mean, here log10(100 /
    // 200), matching opticalDensity(50, 200) ≈ -0.602 in the measures test.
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
    // The summary's per-image records summed and divided by the image count must equal
    // calcDensity's values. The mean length is expected in pixels, so its average is scaled here
    // by the pixel length of 2.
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
    // Each page is the inverse of its image, so every expected grey level is 255 minus the
    // raster's.
    GreySource inverted;
    for (const auto& e : images.app.images)
        inverted.pages.push_back(255 - e->raster);
    ASSERT_TRUE(greySourceFits(images.app, inverted));
    ResultsTables t;
    buildResultsTables(images.app, inverted, 1, t);
    // 255 - 20 = 235, 255 - 100 = 155 and 255 - 70 = 185.
    EXPECT_EQ(t.objects[0].measure.mean, 235);
    EXPECT_EQ(t.objects[1].measure.maximum, 155);
    EXPECT_EQ(t.images[2].record.bgMean, 185);
    // The background means per image become 255 - 200 = 55, 255 - 90 = 165 and 185, and Calc
    // averages these three.
    EXPECT_NEAR(calcDensity(images.app, 1, inverted).bgMean, (55 + 165 + 185) / 3.0, 1e-9);

    // Two pages for three images do not fit. Nor does a page of 100 x 100 standing for the 40 x 40
    // third image. An empty source means the images' own rasters and always fits.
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
    // The callback runs after each image with the count done so far. It returns true at 1 and
    // false at 2, so the build stops and reports false.
    EXPECT_FALSE(buildResultsTables(images.app, {}, 1, t, [&](size_t done, size_t total) {
        EXPECT_EQ(total, 3u);
        seen.push_back(done);
        return done < 2;
    }));
    EXPECT_EQ(seen, (std::vector<size_t>{1, 2}));
    // The two images finished before the stop keep their rows.
    EXPECT_EQ(t.images.size(), 2u);
}

TEST(ResultsText, OneHeaderRowThenNumbersInBothFormats)
{
    ThreeImages images;
    // A comma and quotes in the first path exercise the CSV quoting checked at the end.
    images.app.images[0]->path = "/d/a, \"first\".tif";
    ResultsTables t;
    buildResultsTables(images.app, {}, 0.5, t);
    std::string csv = resultsTableText(t, TableFormat::Csv);
    std::string tab = resultsTableText(t, TableFormat::Tab);
    auto tabRows = rowsOf(tab, '\t');
    ASSERT_EQ(tabRows.size(), 1u + 3u);
    const std::vector<std::string>& names = tabRows[0];
    auto column = [&](const std::string& name) {
        auto at = std::find(names.begin(), names.end(), name);
        EXPECT_NE(at, names.end()) << name;
        return static_cast<size_t>(at - names.begin());
    };
    for (size_t r = 1; r < tabRows.size(); ++r) {
        ASSERT_EQ(tabRows[r].size(), names.size());
        // Every result cell must parse completely as a number, which is why the table must hold no
        // path column.
        for (const std::string& cell : tabRows[r]) {
            size_t used = 0;
            EXPECT_NO_THROW(std::stod(cell, &used)) << names[&cell - tabRows[r].data()];
            EXPECT_EQ(used, cell.size()) << cell;
        }
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), "path"), 0);
    const std::vector<std::string>& second = tabRows[2];
    EXPECT_EQ(second[column("contour")], "2");
    EXPECT_EQ(second[column("area_px")], "200");
    // Areas scale by the square of the pixel length: 200 x 0.5² = 50.
    EXPECT_EQ(second[column("area_au2")], "50");
    EXPECT_EQ(second[column("outline_area_px")], "200");
    EXPECT_EQ(second[column("mask_parts")], "1");
    EXPECT_EQ(second[column("centroid_x_px")], "59.5");
    EXPECT_EQ(second[column("mean")], "100");
    EXPECT_EQ(second[column("touches_edge")], "0");
    // Exact equality holds because the pixel length 0.5 is a power of two.
    EXPECT_EQ(std::stod(second[column("perimeter_au")]), std::stod(second[column("perimeter_px")]) / 2);
    EXPECT_EQ(tabRows[3][column("touches_edge")], "1");
    // The two formats differ only in the separator, which works only because no cell holds a
    // comma.
    std::string expected = tab;
    std::replace(expected.begin(), expected.end(), '\t', ',');
    EXPECT_EQ(csv, expected);

    // The summary ends with the path, quoted in CSV when it holds a comma or quotes.
    auto summary = rowsOf(summaryTableText(t, TableFormat::Tab), '\t');
    ASSERT_EQ(summary.size(), 1u + 3u);
    EXPECT_EQ(summary[0].front(), "image");
    EXPECT_EQ(summary[0].back(), "path");
    EXPECT_EQ(summary[2][1], "1");  // the masked image's count
    EXPECT_EQ(summary[3].back(), "/d/c.tif");
    // In CSV the path is wrapped in quotes and each inner quote is doubled.
    EXPECT_NE(summaryTableText(t, TableFormat::Csv).find(",\"/d/a, \"\"first\"\".tif\"\n"), std::string::npos);
}

// With a mask, an outline drawn around objects measures the mask's objects inside it: their
// pixels, their grey levels, their boundary; the outline's own cover and the parts show.
TEST(ResultsTables, TheMaskDecidesWhichPixelsInsideAnOutlineCount)
{
    cv::Mat raster(60, 60, CV_8UC1, cv::Scalar(200));
    cv::Mat mask(60, 60, CV_8UC1, cv::Scalar(255));
    raster(cv::Rect(10, 10, 10, 10)) = 50;
    mask(cv::Rect(10, 10, 10, 10)) = 0;
    raster(cv::Rect(30, 12, 4, 4)) = 80;
    mask(cv::Rect(30, 12, 4, 4)) = 0;
    // The outline covers 40 x 20 = 800 pixels: both squares and the ground between them.
    const Contour around = block(5, 5, 40, 20);  // both objects and the ground between them
    const ObjectMeasure alone = measureObject(raster, around, {});
    EXPECT_EQ(alone.area, 800);
    EXPECT_EQ(alone.maximum, 200);
    const ObjectMeasure m = measureObject(raster, around, mask);
    EXPECT_EQ(m.outlineArea, 800);
    // 100 + 16 mask pixels in two separate parts, whose union box runs from (10, 10) to (33, 19).
    EXPECT_EQ(m.area, 116);
    EXPECT_EQ(m.parts, 2);
    EXPECT_EQ(m.box, cv::Rect(10, 10, 24, 10));
    EXPECT_NEAR(m.mean, (100 * 50 + 16 * 80) / 116.0, 1e-9);
    EXPECT_EQ(m.minimum, 50);
    EXPECT_EQ(m.maximum, 80);
    // Of 100 pixels of 50 and 16 of 80, the middle value is 50.
    EXPECT_EQ(m.median, 50);
    EXPECT_NEAR(m.integratedDensity, 100 * 50 + 16 * 80, 1e-9);
    // Both squares' boundaries, corners cut.
    EXPECT_NEAR(m.perimeter, 40 + 16 - 8 * (2 - std::sqrt(2.0)), 1e-9);
    EXPECT_FALSE(m.touchesEdge);
    // A mask of another size is not the image's: the outline's pixels count.
    EXPECT_EQ(measureObject(raster, around, cv::Mat(30, 30, CV_8UC1, cv::Scalar(255))).area, 800);
}

TEST(ResultsText, FormatAndSummaryNames)
{
    // Only a ".csv" ending selects CSV, in either case. A bare "csv", "-" or any other name falls
    // back to tabs.
    EXPECT_EQ(tableFormatFor("r.csv"), TableFormat::Csv);
    EXPECT_EQ(tableFormatFor("/d/R.CSV"), TableFormat::Csv);
    EXPECT_EQ(tableFormatFor("r.txt"), TableFormat::Tab);
    EXPECT_EQ(tableFormatFor("csv"), TableFormat::Tab);
    EXPECT_EQ(tableFormatFor("-"), TableFormat::Tab);
    EXPECT_EQ(summaryNameFor("/d/cells.csv"), "/d/cells_summary.csv");
    EXPECT_EQ(summaryNameFor("/d/cells"), "/d/cells_summary");
    // The dot in the directory is not taken as the extension; "_summary" goes before the file
    // name's own ending, or at the end when it has none.
    EXPECT_EQ(summaryNameFor("/d.x/cells.tsv"), "/d.x/cells_summary.tsv");
}

// Tables and ranges are read by programs in every language: a point before the decimals.
TEST(ResultsText, DecimalPointsDoNotDependOnTheLocale)
{
    ThreeImages images;
    ResultsTables t;
    buildResultsTables(images.app, {}, 0.5, t);
    const std::string inC = resultsTableText(t, TableFormat::Csv) + summaryTableText(t, TableFormat::Csv);
    // The name is copied because the pointer setlocale returns may be overwritten by the next
    // call.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // The second locale is tried only when the first is missing. If neither exists, the test fails
    // without having changed the locale.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        FAIL() << "no locale with a decimal comma: scripts/install-deps.sh generates de_DE.UTF-8";
    const std::string inGerman = resultsTableText(t, TableFormat::Csv) + summaryTableText(t, TableFormat::Csv);
    KeepRange range;
    const bool read = parseKeepRange("0.5-1.5", range);
    // The locale is restored before any expectation, so later tests run in the saved locale
    // whatever this one finds.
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
        // The range starts at -1 so that an accepted text visibly sets both ends.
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
    // Of the pixels' boundary: the squares' are alike, the 20 x 10 block's is less.
    const cv::Mat plain(100, 100, CV_8UC1, cv::Scalar(1));
    // Circularity taken from the 20 x 10 block's pixels. It lies below the squares', which all
    // share one value, so a range can single out either group.
    const double oblong = circularity(objectPixels(block(50, 50, 20, 10), {}, plain));
    ASSERT_LT(oblong, circularity(objectPixels(block(10, 10, 10, 10), {}, plain)));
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
        {"edges of the mask's objects", ObjectFilter::Edges, {}, {100, 200, 25}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Images images;
        images.add(cv::Mat(100, 100, CV_8UC1, cv::Scalar(1)),
                   {block(10, 10, 10, 10), block(50, 50, 20, 10), block(0, 80, 5, 5)});
        images.add(cv::Mat(50, 50, CV_8UC1, cv::Scalar(1)), {block(44, 20, 6, 6)});
        // The selection names the third contour, so removing any contour from the first image must
        // reset it.
        images.app.images[0]->selectedContour = 2;
        // In this case the block at the left edge holds a mask object at column 1. Judged by the
        // mask's pixels rather than the outline, it no longer touches the edge and so stays.
        if (std::string(c.name) == "edges of the mask's objects") {
            // The block at the left edge holds a mask object one pixel in: it does not touch.
            cv::Mat mask(100, 100, CV_8UC1, cv::Scalar(255));
            mask(cv::Rect(1, 81, 3, 3)) = 0;
            mask(cv::Rect(10, 10, 10, 10)) = 0;
            mask(cv::Rect(50, 50, 20, 10)) = 0;
            images.app.images[0]->mask = mask;
        }
        // Three contours on the first image and one on the second.
        size_t before = 4;
        size_t removed = filterObjects(images.app, c.filter, c.range);
        std::vector<int> first, second;
        // Areas are read without the mask, so a kept block reports its outline's pixels, 25 for
        // the edge block.
        for (const Contour& k : images.app.images[0]->contours)
            first.push_back(objectPixels(k, {}, images.app.images[0]->raster).outlineArea);
        for (const Contour& k : images.app.images[1]->contours)
            second.push_back(objectPixels(k, {}, images.app.images[1]->raster).outlineArea);
        EXPECT_EQ(first, c.firstImageAreas);
        EXPECT_EQ(second, c.secondImageAreas);
        EXPECT_EQ(removed, before - first.size() - second.size());
        // A renumbered chain drops the selection, which would name another contour.
        EXPECT_EQ(images.app.images[0]->selectedContour, first.size() == 3 ? 2 : 0);
    }
}

}  // namespace
}  // namespace tarkel
