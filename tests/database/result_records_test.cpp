// The results of images stored beside their records, on a real SQLite file and a real
// PostgreSQL server.
#include <gtest/gtest.h>

#include <cstdio>

#include "database/image_records.h"
#include "database/result_records.h"
#include "database_fixture.h"

namespace tarkel::test {
namespace {

// A 40 x 30 image with three contours, the second a single point (no row in $cnt).
ImageEntry threeContours()
{
    ImageEntry e;
    e.raster = cv::Mat(30, 40, CV_8UC1, cv::Scalar(90));
    e.contours = {{{{1, 2}, {20, 2}, {20, 20}}, 255}, {{{5, 5}}, 7}, {{{25, 5}, {39, 5}, {39, 29}}, 3}};
    return e;
}

// Image `image`'s sheets: one object row per contour number given, area_px = 10 * number + image,
// and one image row with count = the number of objects.
ResultSheets sheetsFor(int image, const std::vector<int>& contours)
{
    ResultSheets s;
    s.objects.columns = {{"image", {}}, {"contour", {}}, {"area_px", {}}, {"mean", {}}};
    for (int c : contours) {
        s.objects.columns[0].values.push_back(image);
        s.objects.columns[1].values.push_back(c);
        s.objects.columns[2].values.push_back(10 * c + image);
        s.objects.columns[3].values.push_back(0.1 * c + 1.0 / 3.0);  // not exact in text of few digits
    }
    s.images.columns = {{"image", {static_cast<double>(image)}}, {"count", {static_cast<double>(contours.size())}}};
    return s;
}

class ResultRecordTest : public DatabaseTest {
protected:
    int ridOf(const std::string& tag) { return count("select id from cells where tag = '" + tag + "'"); }
};

TEST_P(ResultRecordTest, ASaveWithResultsKeysEveryRowToItsRecordAndContour)
{
    const ImageEntry entry = threeContours();
    const ResultSheets results = sheetsFor(0, {1, 2, 3});
    ASSERT_TRUE(saveImageRecord(link, "Cells", "a", entry, &results)) << joined(ui.warnings);
    const int rid = ridOf("a");
    const std::string ofA = " from cells$obj where rid$obj = " + std::to_string(rid);
    EXPECT_EQ(count("select count(*)" + ofA), 3);
    EXPECT_EQ(count("select cast(sum(area_px$obj) as int)" + ofA), 60);
    // The single point has no contour row; the others name theirs, in chain order.
    EXPECT_EQ(count("select count(*)" + ofA + " and cnt$obj is null and contour$obj = 2"), 1);
    EXPECT_EQ(count("select count(*) from cells$obj join cells$cnt on cnt$obj = id$cnt where rid$obj = " +
                    std::to_string(rid) + " and rid$cnt = rid$obj and ((contour$obj = 1 and tot$cnt = 3 and "
                                          "col$cnt = 255) or (contour$obj = 3 and col$cnt = 3))"),
              2);
    // Doubles come back exactly.
    char exact[40];
    std::snprintf(exact, sizeof exact, "%.17g", 0.1 * 3 + 1.0 / 3.0);
    EXPECT_EQ(count("select count(*)" + ofA + " and mean$obj = cast('" + exact + "' as double precision)"), 1);
    EXPECT_EQ(count("select cast(count$sum as int) from cells$sum where rid$sum = " + std::to_string(rid)), 3);
    EXPECT_TRUE(ui.warnings.empty()) << joined(ui.warnings);
}

TEST_P(ResultRecordTest, SavingAgainReplacesOnlyThatImagesRows)
{
    const ImageEntry entry = threeContours();
    const ResultSheets a = sheetsFor(0, {1, 2, 3}), b = sheetsFor(1, {1, 3});
    ASSERT_TRUE(saveImageRecord(link, "cells", "a", entry, &a)) << joined(ui.warnings);
    ASSERT_TRUE(saveImageRecord(link, "cells", "b", entry, &b)) << joined(ui.warnings);
    ImageEntry fewer = entry;
    fewer.contours.pop_back();
    const ResultSheets again = sheetsFor(0, {1, 2});
    ASSERT_TRUE(saveImageRecord(link, "cells", "a", fewer, &again)) << joined(ui.warnings);
    EXPECT_EQ(count("select count(*) from cells$obj where rid$obj = " + std::to_string(ridOf("a"))), 2);
    EXPECT_EQ(count("select count(*) from cells$obj where rid$obj = " + std::to_string(ridOf("b"))), 2);
    EXPECT_EQ(count("select count(*) from cells$sum"), 2);
    // The rows of "a" name its new contour rows, none of the deleted ones.
    EXPECT_EQ(count("select count(*) from cells$obj where cnt$obj is not null and cnt$obj not in "
                    "(select id$cnt from cells$cnt)"),
              0);
    // Without contours the record keeps its stored ones, and the image's rows go.
    ImageEntry none = entry;
    none.contours.clear();
    const ResultSheets empty = sheetsFor(1, {});
    ASSERT_TRUE(saveImageRecord(link, "cells", "b", none, &empty)) << joined(ui.warnings);
    EXPECT_EQ(count("select count(*) from cells$obj where rid$obj = " + std::to_string(ridOf("b"))), 0);
    EXPECT_EQ(count("select count(*) from cells$cnt where rid$cnt = " + std::to_string(ridOf("b"))), 2);
    ASSERT_TRUE(saveImageRecord(link, "cells", "b", entry, &b)) << joined(ui.warnings);
    // Results alone replace them too.
    ASSERT_TRUE(saveImageResults(link, "cells", "a", fewer, sheetsFor(0, {1}))) << joined(ui.warnings);
    EXPECT_EQ(count("select count(*) from cells$obj where rid$obj = " + std::to_string(ridOf("a"))), 1);
    EXPECT_EQ(count("select count(*) from cells$obj"), 3);
}

TEST_P(ResultRecordTest, ResultsAloneNeedTheRecordAndItsContours)
{
    const ImageEntry entry = threeContours();
    EXPECT_FALSE(saveImageResults(link, "cells", "a", entry, sheetsFor(0, {1, 2, 3})));
    ASSERT_EQ(ui.warnings.size(), 1u);
    EXPECT_EQ(ui.warnings[0], "a|No record stored for this tag!");
    ui.warnings.clear();
    ASSERT_TRUE(isConnected(link));
    ASSERT_TRUE(saveImageRecord(link, "cells", "a", entry)) << joined(ui.warnings);
    ImageEntry other = entry;
    other.contours.pop_back();  // the stored record has one outline more
    EXPECT_FALSE(saveImageResults(link, "cells", "a", other, sheetsFor(0, {1, 2})));
    ASSERT_EQ(ui.warnings.size(), 1u);
    EXPECT_EQ(ui.warnings[0], "a|The stored contours are not those of the open image!");
    ui.warnings.clear();
    ASSERT_TRUE(saveImageResults(link, "cells", "a", entry, sheetsFor(0, {1, 2, 3}))) << joined(ui.warnings);
    EXPECT_EQ(count("select count(*) from cells$obj where cnt$obj is not null"), 2);
}

// The record and its results are one transaction: results that cannot be stored (a table made
// with other columns) leave no record of a new tag and the old record of an existing one.
TEST_P(ResultRecordTest, ResultsThatFailUndoTheirImagesSave)
{
    const ImageEntry entry = threeContours();
    const ResultSheets results = sheetsFor(0, {1, 2, 3});
    ASSERT_TRUE(saveImageRecord(link, "cells", "a", entry, &results)) << joined(ui.warnings);
    ResultSheets renamed = sheetsFor(0, {1});
    renamed.objects.columns[2].name = "area_um2";
    EXPECT_FALSE(saveImageRecord(link, "cells", "b", entry, &renamed));
    EXPECT_FALSE(ui.warnings.empty());
    ASSERT_TRUE(connectDatabase(link, connection));
    EXPECT_EQ(ridOf("b"), -1);
    ImageEntry fewer = entry;
    fewer.contours.resize(1);
    EXPECT_FALSE(saveImageRecord(link, "cells", "a", fewer, &renamed));
    ASSERT_TRUE(connectDatabase(link, connection));
    EXPECT_EQ(count("select count(*) from cells$cnt"), 2);
    EXPECT_EQ(count("select count(*) from cells$obj"), 3);
}

TEST_P(ResultRecordTest, ColumnNamesThatAreNotPlainRunNoSql)
{
    ResultSheets hostile = sheetsFor(0, {1});
    hostile.objects.columns[3].name = "mean$obj double precision); drop table cells; --";
    EXPECT_FALSE(saveImageRecord(link, "cells", "a", threeContours(), &hostile));
    EXPECT_EQ(count("select count(*) from cells"), -1);  // no table was made
}

TEST(ImageResults, EachImageGetsItsOwnRowsOfBothSheets)
{
    ResultSheets all = sheetsFor(0, {1, 2});
    const ResultSheets second = sheetsFor(1, {1, 2, 3});
    for (size_t c = 0; c < all.objects.columns.size(); ++c)
        for (double v : second.objects.columns[c].values)
            all.objects.columns[c].values.push_back(v);
    for (size_t c = 0; c < all.images.columns.size(); ++c)
        all.images.columns[c].values.push_back(second.images.columns[c].values[0]);
    const ResultSheets one = imageResults(all, 1);
    EXPECT_EQ(one.objects.rows(), 3u);
    EXPECT_EQ(one.objects.column("area_px")->values, (std::vector<double>{11, 21, 31}));
    EXPECT_EQ(one.images.column("count")->values, (std::vector<double>{3}));
    EXPECT_EQ(imageResults(all, 2).objects.rows(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Storage, ResultRecordTest, ::testing::Values(kSqlite, kPostgres), backendName);

}  // namespace
}  // namespace tarkel::test
