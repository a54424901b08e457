// The database actions of atl: an image saved by one atl comes back in another with its
// annotation, pixel for pixel, from the embedded default and from PostgreSQL; four atl saving
// into one PostgreSQL master table at once each find every record exact.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <fstream>
#include <set>
#include <sstream>

#include "../capture/ffmpeg_clips.h"
#include "../common/atl_process.h"
#include "annotation/annotation_yaml.h"
#include "database/connection_string.h"
#include "database/image_records.h"
#include "database_fixture.h"
#include "document/image_io.h"

namespace tarkel::test {
namespace {

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A grey image of dark discs on a light ground, which tracing turns into one contour per disc.
cv::Mat discs(cv::Size size, uint64_t seed)
{
    cv::Mat m(size, CV_8UC1, cv::Scalar(200));
    cv::RNG rng(seed);
    for (int i = 0; i < 40; ++i)
        cv::circle(m, {rng.uniform(10, size.width - 10), rng.uniform(10, size.height - 10)}, rng.uniform(3, 9),
                   cv::Scalar(rng.uniform(20, 90)), cv::FILLED);
    cv::Mat noise(size, CV_8UC1);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 8);
    return m + noise;
}

class AtlDatabaseTest : public AtlWorkFolderTest {
protected:
    // The --db option for this back end: none for SQLite, so the embedded default is used.
    std::vector<std::string> db() const
    {
        if (postgres())
            return {"--db", connection};
        return {};
    }

    std::vector<std::string> args(std::vector<std::string> tail) const
    {
        std::vector<std::string> all = db();
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    }

    std::string path(const std::string& name) const { return (work / name).string(); }
};

TEST_P(AtlDatabaseTest, AnImageSavedByOneAtlIsLoadedByAnotherWithItsAnnotation)
{
    cv::Mat raster = discs({100, 70}, 3);
    cv::Mat mask;
    cv::threshold(raster, mask, 128, 255, cv::THRESH_BINARY);
    ASSERT_TRUE(saveImageFile(path("a.tif"), raster));
    ASSERT_TRUE(saveImageFile(path("amask.tif"), mask));
    std::vector<std::unique_ptr<ImageEntry>> annotated;
    annotated.push_back(std::make_unique<ImageEntry>());
    annotated[0]->contours = {{{{1, 2}, {30, 2}, {30, 40}}, 255}, {{{60, 10}, {99, 10}, {99, 69}}, 77}};
    annotated[0]->labels = {{3, 4, "O'Brien's cell"}, {50, 60, "second"}};
    std::ofstream(path("a.yml")) << yamlAnnotationText(annotated);

    AtlRun save = atl(args({"--open", path("a.tif"), "--load-annotation", path("a.yml"), "--load-annotation",
                            path("amask.tif"), "--db-table", "cells", "--db-save"}));
    ASSERT_EQ(save.status, 0) << save.err;
    EXPECT_EQ(save.err, "");
    if (!postgres()) {
        EXPECT_TRUE(std::filesystem::exists(work / "data" / "Tarkel" / "tarkel.db"));
    }

    AtlRun load = atl(args({"--db-table", "cells", "--db-tags", "--db-load", "a", "--info", "--save", path("b.tif"),
                            "--save-annotation", path("b.yml"), "--save-annotation", path("bmask.tif")}));
    ASSERT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(load.out, "a\n0\t*\ta\t100\t70\t1\t2\t2\t1\n");
    EXPECT_EQ(cv::norm(loadImageFile(path("b.tif")), raster, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(loadImageFile(path("bmask.tif")), mask, cv::NORM_INF), 0);
    EXPECT_EQ(readText(path("b.yml")), readText(path("a.yml")));
}

TEST_P(AtlDatabaseTest, LoadAllBringsBackEveryTagInOrder)
{
    for (const char* name : {"one", "two", "three"})
        ASSERT_TRUE(saveImageFile(path(std::string(name) + ".tif"), discs({40, 30}, name[1])));
    AtlRun save = atl(args({"--open", path("one.tif"), "--open", path("two.tif"), "--open", path("three.tif"),
                            "--db-table", "Cells", "--db-save"}));
    ASSERT_EQ(save.status, 0) << save.err;
    AtlRun load = atl(args({"--db-table", "cells", "--db-load-all", "--info"}));
    ASSERT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(load.out,
              "0\t\tone\t40\t30\t1\t0\t0\t0\n1\t\ttwo\t40\t30\t1\t0\t0\t0\n2\t*\tthree\t40\t30\t1\t0\t0\t0\n");
}

TEST_P(AtlDatabaseTest, RefusalsAreReportedAndFailTheAction)
{
    ASSERT_TRUE(saveImageFile(path("a.tif"), discs({40, 30}, 1)));
    ASSERT_TRUE(saveImageFile(path(std::string(31, 'x') + ".tif"), discs({40, 30}, 2)));
    struct Case {
        std::vector<std::string> actions;
        const char* err;
    };
    const Case cases[] = {
        {{"--open", path("a.tif"), "--db-save"}, "Tarkel: Select master table first!\n"},
        {{"--db-load-all"}, "Tarkel: Select master table first!\n"},
        {{"--open", path("a.tif"), "--db-table", "a;drop table x", "--db-save"},
         "Tarkel: A master table name is a letter followed by letters, digits and _, at most 59 characters!\n"},
        {{"--open", path(std::string(31, 'x') + ".tif"), "--db-table", "cells", "--db-save"}, nullptr},
        {{"--db-table", "cells", "--db-load", "missing"}, "missing: Unable to read!\n"},
        {{"--db-table", "nosuch", "--db-tags"}, "atl: --db-tags: no tags in nosuch\n"},
    };
    for (const Case& c : cases) {
        AtlRun r = atl(args(c.actions));
        EXPECT_EQ(r.status, 1) << c.actions.back();
        if (c.err) {
            EXPECT_EQ(r.err, c.err) << c.actions.back();
        } else {
            EXPECT_NE(r.err.find("Tag longer than 30 characters!"), std::string::npos) << r.err;
        }
    }
    // A connection that fails leaves every later action without a database, not on the default.
    setenv("XDG_DATA_HOME", (work / "fresh").c_str(), 1);
    AtlRun r = atl({"--db", "Driver=NoSuchDriver", "--open", path("a.tif"), "--db-table", "cells", "--db-save"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("atl: --db-save: not connected to a database"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(work / "fresh" / "Tarkel" / "tarkel.db"));
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::istringstream in(text); std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Grabbed frames have no file name: each is stored under a tag of its own that says it is a
// grab and when, and every one comes back. Grabbing and saving again, in another run at once,
// adds three more.
TEST_P(AtlDatabaseTest, GrabbedFramesAreEachStoredUnderATagOfTheirOwn)
{
    const std::string clip = path("clip.mkv");
    ASSERT_TRUE(makeClip(clip, {64, 48}, 30));
    for (int round = 1; round <= 2; ++round) {
        AtlRun save = atl(args({"--video", clip, "--grab", "3", "--db-table", "grabs", "--db-save"}));
        ASSERT_EQ(save.status, 0) << save.err;
        EXPECT_EQ(save.err, "");
        AtlRun tags = atl(args({"--db-table", "grabs", "--db-tags"}));
        ASSERT_EQ(tags.status, 0) << tags.err;
        std::vector<std::string> listed = linesOf(tags.out);
        ASSERT_EQ(listed.size(), 3u * round) << tags.out;
        std::set<std::string> distinct(listed.begin(), listed.end());
        EXPECT_EQ(distinct.size(), listed.size()) << tags.out;
        for (const std::string& tag : listed) {
            EXPECT_EQ(tag.rfind("grab-20", 0), 0u) << tag;  // grab-YYYYMMDD-HHMMSS-mmm
            EXPECT_LE(tag.size(), kMaxTagLength) << tag;
        }
    }
    // Loaded, they are named by their tags, and saved again they keep them.
    AtlRun load = atl(args({"--db-table", "grabs", "--db-load-all", "--info", "--db-save", "--db-tags"}));
    ASSERT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(linesOf(load.out).size(), 12u) << load.out;
}

// Two open images whose file names give one tag: the save is refused before anything is
// written, naming both; nothing of either is stored.
TEST_P(AtlDatabaseTest, TwoImagesWithOneTagAreRefusedBeforeAnythingIsWritten)
{
    std::filesystem::create_directories(work / "a");
    std::filesystem::create_directories(work / "b");
    ASSERT_TRUE(saveImageFile(path("a/x.tif"), discs({40, 30}, 1)));
    ASSERT_TRUE(saveImageFile(path("b/x.tif"), discs({40, 30}, 2)));
    ASSERT_TRUE(saveImageFile(path("y.tif"), discs({40, 30}, 3)));
    AtlRun save = atl(args({"--open", path("y.tif"), "--open", path("a/x.tif"), "--open", path("b/x.tif"), "--db-table",
                            "cells", "--db-save"}));
    EXPECT_EQ(save.status, 1);
    EXPECT_EQ(save.err,
              "Tarkel: " + path("a/x.tif") + " and " + path("b/x.tif") + " would both be stored under the tag x!\n");
    AtlRun tags = atl(args({"--db-table", "cells", "--db-tags"}));
    EXPECT_EQ(tags.status, 1);
    EXPECT_EQ(tags.out, "");
}

// A load that fails closes nothing: the open images stay, the current one too.
TEST_P(AtlDatabaseTest, AFailedLoadLeavesTheOpenImages)
{
    ASSERT_TRUE(saveImageFile(path("a.tif"), discs({40, 30}, 1)));
    ASSERT_TRUE(saveImageFile(path("b.tif"), discs({40, 30}, 2)));
    ASSERT_EQ(atl(args({"--open", path("a.tif"), "--db-table", "cells", "--db-save"})).status, 0);
    const std::string opened =
        "0\t\t" + path("a.tif") + "\t40\t30\t1\t0\t0\t0\n1\t*\t" + path("b.tif") + "\t40\t30\t1\t0\t0\t0\n";
    struct Case {
        std::vector<std::string> load;
        const char* err;
    };
    const Case cases[] = {
        {{"--db-table", "cells", "--db-load", "nosuch"}, "nosuch: Unable to read!\n"},
        {{"--db-table", "nosuch", "--db-load", "a"}, "a: Unable to read!\n"},
        {{"--db-table", "nosuch", "--db-load-all"}, "atl: --db-load-all: no tags in nosuch\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> actions = {"--open", path("a.tif"), "--open", path("b.tif")};
        actions.insert(actions.end(), c.load.begin(), c.load.end());
        actions.push_back("--info");
        AtlRun r = atl(args(actions));
        EXPECT_EQ(r.status, 1) << c.load.back();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, opened) << c.load.back();
    }
    // A load that succeeds closes the current image only.
    AtlRun r = atl(
        args({"--open", path("a.tif"), "--open", path("b.tif"), "--db-table", "cells", "--db-load", "a", "--info"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\t\t" + path("a.tif") + "\t40\t30\t1\t0\t0\t0\n1\t*\ta\t40\t30\t1\t0\t0\t0\n");
}

INSTANTIATE_TEST_SUITE_P(Backends, AtlDatabaseTest, ::testing::Values(kSqlite, kPostgres), backendName);

// Four clients saving into one master table at once (on PostgreSQL on a schema where none of its
// tables exist yet, on SQLite into one file): every record read back holds its own raster and
// contours.
class ConcurrentSaveTest : public AtlDatabaseTest {};

TEST_P(ConcurrentSaveTest, FourAtlSavingAtOnceEachFindTheirRecordsExact)
{
    constexpr int kClients = 4, kImages = 16;
    if (!postgres()) {
        // All of them on the embedded database, and the test's link with them.
        makeDefaultDatabaseFolder();
        ASSERT_TRUE(connectDatabase(link, defaultConnectionString()));
    }
    std::ofstream(path("trace.atl")) << "125 _mask\n50 0 _trace\n";
    // Besides their own images, all four save one tag that is stored already, each with another
    // raster: it must come back as one of them, not as a mixture.
    ImageEntry common;
    common.raster = discs({256, 192}, 999);
    ASSERT_TRUE(saveImageRecord(link, "shared", "common", common)) << joined(ui.warnings);
    std::vector<std::unique_ptr<Child>> clients;
    for (int k = 0; k < kClients; ++k) {
        std::filesystem::create_directories(work / std::to_string(k));
        std::string commonPath = path(std::to_string(k) + "/common.tif");
        ASSERT_TRUE(saveImageFile(commonPath, discs({256, 192}, 1000 + k)));
        std::vector<std::string> actions = {"--open", commonPath};
        for (int i = 0; i < kImages; ++i) {
            std::string name = "p" + std::to_string(k) + "_" + std::to_string(i) + ".tif";
            ASSERT_TRUE(saveImageFile(path(name), discs({256, 192}, 100 * k + i)));
            actions.insert(actions.end(), {"--open", path(name)});
        }
        actions.insert(actions.end(),
                       {"--script", path("trace.atl"), "-e", "0", "--save-annotation",
                        path("p" + std::to_string(k) + ".yml"), "--db-table", "shared", "--db-save", "--db-save"});
        clients.push_back(std::make_unique<Child>(args(actions)));
    }
    for (auto& c : clients) {
        AtlRun r = c->finish();
        EXPECT_EQ(r.status, 0) << r.err;
    }
    for (int k = 0; k < kClients; ++k) {
        std::vector<std::unique_ptr<ImageEntry>> expected;
        for (int i = 0; i <= kImages; ++i)  // the common image first
            expected.push_back(std::make_unique<ImageEntry>());
        ASSERT_TRUE(readYamlAnnotation(readText(path("p" + std::to_string(k) + ".yml")), expected));
        for (int i = 0; i < kImages; ++i) {
            std::string tag = "p" + std::to_string(k) + "_" + std::to_string(i);
            ImageEntry loaded;
            ASSERT_TRUE(loadImageRecord(link, "shared", tag, loaded)) << tag << joined(ui.warnings);
            EXPECT_EQ(cv::norm(loaded.raster, loadImageFile(path(tag + ".tif")), cv::NORM_INF), 0) << tag;
            ASSERT_GT(expected[i + 1]->contours.size(), 2u) << tag;
            ASSERT_EQ(loaded.contours.size(), expected[i + 1]->contours.size()) << tag;
            for (size_t c = 0; c < loaded.contours.size(); ++c) {
                EXPECT_EQ(loaded.contours[c].points, expected[i + 1]->contours[c].points) << tag << " contour " << c;
                EXPECT_EQ(loaded.contours[c].colour, expected[i + 1]->contours[c].colour) << tag << " contour " << c;
            }
        }
    }
    ImageEntry loaded;
    ASSERT_TRUE(loadImageRecord(link, "shared", "common", loaded)) << joined(ui.warnings);
    int same = 0;
    for (int k = 0; k < kClients; ++k)
        same += cv::norm(loaded.raster, discs({256, 192}, 1000 + k), cv::NORM_INF) == 0;
    EXPECT_EQ(same, 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, ConcurrentSaveTest, ::testing::Values(kSqlite, kPostgres), backendName);

}  // namespace
}  // namespace tarkel::test
