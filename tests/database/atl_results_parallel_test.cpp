// Eight atl workers at once storing images with their results into one database (the shared
// PostgreSQL of a lab, the one SQLite file of a workstation): every image and object row is there
// once, and the counts and sums per image are those of one atl's results file over all images.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "../common/atl_process.h"
#include "database/connection_string.h"
#include "database_fixture.h"
#include "document/image_io.h"

namespace tarkel::test {
namespace {

// Dark discs on a light ground: tracing makes one contour per disc, some of them touching.
cv::Mat discs(cv::Size size, uint64_t seed)
{
    cv::Mat m(size, CV_8UC1, cv::Scalar(200));
    cv::RNG rng(seed);
    const int n = rng.uniform(5, 40);
    for (int i = 0; i < n; ++i)
        cv::circle(m, {rng.uniform(0, size.width), rng.uniform(0, size.height)}, rng.uniform(2, 12),
                   cv::Scalar(rng.uniform(10, 100)), cv::FILLED);
    return m;
}

std::vector<std::vector<std::string>> csvRows(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::stringstream s(line);
        for (std::string cell; std::getline(s, cell, ',');)
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

size_t columnOf(const std::vector<std::string>& header, const std::string& name)
{
    for (size_t i = 0; i < header.size(); ++i)
        if (header[i] == name)
            return i;
    ADD_FAILURE() << "no column " << name;
    return 0;
}

// The rows of numbers below the header (a row of units, where the file has one, is no number).
template <typename F>
void forEachRow(const std::vector<std::vector<std::string>>& rows, F f)
{
    for (size_t r = 1; r < rows.size(); ++r)
        if (!rows[r].empty() && !rows[r][0].empty() && std::isdigit(static_cast<unsigned char>(rows[r][0][0])))
            f(rows[r]);
}

struct ImageFigures {
    int objects = 0;
    double area = 0;
    double mean = 0;
};

class ParallelResultsTest : public AtlWorkFolderTest {};

TEST_P(ParallelResultsTest, EightWorkersStoreEveryRowOnceWithTheFiguresOfOneRun)
{
    constexpr int kWorkers = 8, kImages = 40;
    if (!postgres()) {
        makeDefaultDatabaseFolder();
        ASSERT_TRUE(connectDatabase(link, defaultConnectionString()));
    }
    const std::vector<std::string> trace = {"-c", "125 _mask", "-c", "50 0 _trace"};
    std::vector<std::string> files;
    for (int i = 0; i < kImages; ++i) {
        files.push_back((work / ("img" + std::to_string(i) + ".tif")).string());
        ASSERT_TRUE(saveImageFile(files.back(), discs({160 + 8 * i, 120}, 7000 + i)));
    }
    // One run over every image, for the figures the database must hold.
    std::vector<std::string> one;
    for (const std::string& f : files)
        one.insert(one.end(), {"--open", f});
    one.insert(one.end(), {"--script", (work / "trace.atl").string()});
    std::ofstream(work / "trace.atl") << "125 _mask\n50 0 _trace\n";
    one.insert(one.end(), {"--results", (work / "all.csv").string(), "--summary", (work / "sum.csv").string()});
    AtlRun single = atl(one);
    ASSERT_EQ(single.status, 0) << single.err;

    std::vector<std::unique_ptr<Child>> workers;
    for (int k = 0; k < kWorkers; ++k) {
        std::vector<std::string> actions;
        if (postgres())
            actions = {"--db", connection};
        for (int i = k; i < kImages; i += kWorkers)
            actions.insert(actions.end(), {"--open", files[static_cast<size_t>(i)]});
        actions.insert(actions.end(), {"--script", (work / "trace.atl").string(), "--db-table", "cells", "--db-save",
                                       "--db-results"});
        workers.push_back(std::make_unique<Child>(actions));
    }
    for (auto& w : workers) {
        AtlRun r = w->finish();
        EXPECT_EQ(r.status, 0) << r.err;
    }

    // The file's figures per image, by the image's tag.
    const auto summary = csvRows((work / "sum.csv").string());
    const auto objects = csvRows((work / "all.csv").string());
    ASSERT_FALSE(summary.empty());
    ASSERT_FALSE(objects.empty());
    std::map<std::string, std::string> tagOfIndex;
    forEachRow(summary, [&](const std::vector<std::string>& row) {
        const std::string path = row[columnOf(summary[0], "path")];
        tagOfIndex[row[columnOf(summary[0], "image")]] = std::filesystem::path(path).stem().string();
    });
    ASSERT_EQ(tagOfIndex.size(), static_cast<size_t>(kImages));
    std::map<std::string, ImageFigures> expected;
    int expectedObjects = 0;
    forEachRow(objects, [&](const std::vector<std::string>& row) {
        ImageFigures& f = expected[tagOfIndex[row[columnOf(objects[0], "image")]]];
        ++f.objects;
        f.area += std::stod(row[columnOf(objects[0], "area_px")]);
        f.mean += std::stod(row[columnOf(objects[0], "mean")]);
        ++expectedObjects;
    });
    ASSERT_GT(expectedObjects, 3 * kImages);

    EXPECT_EQ(count("select count(*) from cells"), kImages);
    EXPECT_EQ(count("select count(distinct tag) from cells"), kImages);
    EXPECT_EQ(count("select count(*) from cells$sum"), kImages);
    EXPECT_EQ(count("select count(distinct rid$sum) from cells$sum"), kImages);
    EXPECT_EQ(count("select count(*) from cells$obj"), expectedObjects);
    EXPECT_EQ(count("select count(*) from (select distinct rid$obj, contour$obj from cells$obj) as k"),
              expectedObjects);
    // The query of the README: counts and sums per image.
    auto perImage = queryStrings(link,
                                 "select trim(tag) || ' ' || count(id$obj) || ' ' || sum(area_px$obj) || ' ' || "
                                 "sum(mean$obj) from cells join cells$obj on rid$obj = id group by tag",
                                 OnFailure::Report);
    rollbackWork(link);
    ASSERT_TRUE(perImage) << joined(ui.warnings);
    ASSERT_EQ(perImage->size(), expected.size());
    for (const std::string& line : *perImage) {
        std::stringstream s(line);
        std::string tag;
        ImageFigures got;
        s >> tag >> got.objects >> got.area >> got.mean;
        ASSERT_TRUE(expected.count(tag)) << line;
        const ImageFigures& want = expected[tag];
        EXPECT_EQ(got.objects, want.objects) << tag;
        EXPECT_NEAR(got.area, want.area, 1e-9 * want.area) << tag;
        EXPECT_NEAR(got.mean, want.mean, 1e-9 * want.mean) << tag;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ParallelResultsTest, ::testing::Values(kSqlite, kPostgres), backendName);

}  // namespace
}  // namespace tarkel::test
