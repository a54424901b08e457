// Saving and loading images with their annotation on a real SQLite file and a real PostgreSQL
// server.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <filesystem>
#include <fstream>
#include <functional>

#include "database/image_records.h"
#include "document/text_limits.h"
#include "database_fixture.h"

namespace tarkel::test {
namespace {

cv::Mat noise(cv::Size size, int type, uint64_t seed)
{
    cv::Mat m(size, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

// A 100 x 70 grey image with a mask, three contours (the second a single point) and labels.
ImageEntry annotatedEntry(uint64_t seed)
{
    ImageEntry e;
    e.raster = noise({100, 70}, CV_8UC1, seed);
    e.mask = noise({100, 70}, CV_8UC1, seed + 1);
    e.contours = {{{{1, 2}, {30, 2}, {30, 40}}, 255},
                  {{{5, 5}}, 7},
                  {{{60, 10}, {99, 10}, {99, 69}, {60, 69}}, kInitialContourColour}};
    e.labels = {{3, 4, "O'Brien said \"hi\"; drop table x;--"}, {50, 60, std::string(71, 'L')}};
    return e;
}

std::vector<Contour> outlinesOf(const std::vector<Contour>& chain)
{
    std::vector<Contour> kept;
    for (const Contour& c : chain)
        if (c.points.size() >= 2)
            kept.push_back(c);
    return kept;
}

void expectSameImage(const ImageEntry& saved, const ImageEntry& loaded)
{
    ASSERT_EQ(loaded.raster.size(), saved.raster.size());
    ASSERT_EQ(loaded.raster.type(), saved.raster.type());
    EXPECT_EQ(cv::norm(loaded.raster, saved.raster, cv::NORM_INF), 0);
    ASSERT_EQ(loaded.mask.empty(), saved.mask.empty());
    if (!saved.mask.empty()) {
        EXPECT_EQ(cv::norm(loaded.mask, saved.mask, cv::NORM_INF), 0);
    }
    std::vector<Contour> expected = outlinesOf(saved.contours);
    ASSERT_EQ(loaded.contours.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(loaded.contours[i].points, expected[i].points) << "contour " << i;
        EXPECT_EQ(loaded.contours[i].colour, expected[i].colour) << "contour " << i;
    }
    ASSERT_EQ(loaded.labels.size(), saved.labels.size());
    for (size_t i = 0; i < saved.labels.size(); ++i) {
        EXPECT_EQ(loaded.labels[i].x, saved.labels[i].x);
        EXPECT_EQ(loaded.labels[i].y, saved.labels[i].y);
        EXPECT_EQ(loaded.labels[i].text, saved.labels[i].text);
    }
}

class RecordTest : public DatabaseTest {};

TEST_P(RecordTest, ImagesComeBackWithTheirAnnotation)
{
    ImageEntry grey = annotatedEntry(1);
    ImageEntry colour;
    colour.raster = noise({65, 33}, CV_8UC3, 9);  // tiles cut at both edges
    colour.contours = {{{{0, 0}, {64, 32}}, 3}};
    ASSERT_TRUE(saveImageRecord(link, "Cells", "grey", grey)) << joined(ui.warnings);
    ASSERT_TRUE(saveImageRecord(link, "Cells", "colour", colour)) << joined(ui.warnings);

    // The 100 x 70 raster is 4 x 3 tiles; one contour row per outline of two points or more, and
    // the points of those outlines only.
    EXPECT_EQ(count("select count(*) from cells$img where rid$img = (select id from cells where w = 100)"), 12);
    EXPECT_EQ(count("select count(*) from cells$msk"), 12);
    EXPECT_EQ(count("select count(*) from cells$cnt where rid$cnt = (select id from cells where w = 100)"), 2);
    EXPECT_EQ(count("select count(*) from cells$vtx"), 3 + 4 + 2);

    for (auto [tag, saved] : {std::pair{"grey", &grey}, std::pair{"colour", &colour}}) {
        ImageEntry loaded;
        ASSERT_TRUE(loadImageRecord(link, "cells", tag, loaded)) << tag << ": " << joined(ui.warnings);
        expectSameImage(*saved, loaded);
    }
    EXPECT_EQ(listTags(link, "cells"), (std::vector<std::string>{"grey", "colour"}));
    EXPECT_TRUE(ui.warnings.empty()) << joined(ui.warnings);
}

// Rows go in statements of many rows each: a record of more tiles and points than one statement
// takes, and not a multiple of it, comes back with every tile and point in its place.
TEST_P(RecordTest, ALargeRecordComesBackWhole)
{
    ImageEntry large;
    large.raster = noise({330, 360}, CV_8UC3, 5);  // 11 x 12 tiles
    large.mask = noise({330, 360}, CV_8UC1, 6);
    cv::RNG rng(7);
    for (int points : {97, 1, 150, 2}) {
        Contour c;
        c.colour = points;
        for (int p = 0; p < points; ++p)
            c.points.emplace_back(rng.uniform(0, 330), rng.uniform(0, 360));
        large.contours.push_back(c);
    }
    ASSERT_TRUE(saveImageRecord(link, "cells", "large", large)) << joined(ui.warnings);
    EXPECT_EQ(count("select count(*) from cells$img"), 132);
    EXPECT_EQ(count("select count(*) from cells$vtx"), 97 + 150 + 2);
    ImageEntry loaded;
    ASSERT_TRUE(loadImageRecord(link, "cells", "large", loaded)) << joined(ui.warnings);
    expectSameImage(large, loaded);
}

// A load reads each contour's points as lists of numbers in a few long values, which the driver
// hands over in pieces. Whichever order the database reads the points in (here an index that sorts
// them by x), they come back in the order they were saved.
TEST_P(RecordTest, PointsComeBackInTheirOrderFromLongListsAndAnyIndex)
{
    ImageEntry e;
    e.raster = noise({40, 30}, CV_8UC1, 3);
    cv::RNG rng(11);
    for (int points : {3000, 2, 45}) {
        Contour c;
        c.colour = points;
        for (int p = 0; p < points; ++p)
            c.points.emplace_back(rng.uniform(-100000, 100000), rng.uniform(-5, 40));
        e.contours.push_back(c);
    }
    ASSERT_TRUE(saveImageRecord(link, "cells", "a", e)) << joined(ui.warnings);
    run("drop index cells$iv");
    run("create index cells$ix on cells$vtx (rid$vtx,x$vtx desc)");
    ImageEntry loaded;
    ASSERT_TRUE(loadImageRecord(link, "cells", "a", loaded)) << joined(ui.warnings);
    expectSameImage(e, loaded);
}

TEST_P(RecordTest, SavingATagAgainReplacesItsPartsAndKeepsItsId)
{
    ASSERT_TRUE(saveImageRecord(link, "cells", "a", annotatedEntry(1)));
    int id = count("select id from cells");
    ImageEntry second = annotatedEntry(5);
    second.contours.pop_back();
    second.labels.clear();  // labels stored earlier stay
    ASSERT_TRUE(saveImageRecord(link, "cells", "a", second)) << joined(ui.warnings);

    EXPECT_EQ(count("select id from cells"), id);
    EXPECT_EQ(count("select count(*) from cells$img"), 12);
    EXPECT_EQ(count("select count(*) from cells$msk"), 12);
    EXPECT_EQ(count("select count(*) from cells$cnt"), 1);
    EXPECT_EQ(count("select count(*) from cells$vtx"), 3);
    EXPECT_EQ(count("select count(*) from cells$lab"), 2);
    ImageEntry loaded;
    ASSERT_TRUE(loadImageRecord(link, "cells", "a", loaded));
    second.labels = annotatedEntry(1).labels;
    expectSameImage(second, loaded);
}

// Quotes, comment marks and pattern characters in a tag are data: each tag is stored, listed and
// found exactly, and nothing else in the database changes.
TEST_P(RecordTest, HostileTagsAreStoredLikeAnyOther)
{
    run("create table victim (v int)");
    const std::vector<std::string> tags = {
        "O'Brien", "x' or '1'='1", "a';drop table victim;--", "back\\slash", "50%_done", "semi;colon", "tab\there",
    };
    for (size_t i = 0; i < tags.size(); ++i) {
        ImageEntry e;
        e.raster = noise({40, 40}, CV_8UC1, i);
        ASSERT_TRUE(saveImageRecord(link, "cells", tags[i], e)) << tags[i] << ": " << joined(ui.warnings);
    }
    EXPECT_EQ(count("select count(*) from victim"), 0);
    EXPECT_EQ(count("select count(*) from cells"), static_cast<int>(tags.size()));
    for (size_t i = 0; i < tags.size(); ++i) {
        ImageEntry loaded;
        ASSERT_TRUE(loadImageRecord(link, "cells", tags[i], loaded)) << tags[i];
        EXPECT_EQ(cv::norm(loaded.raster, noise({40, 40}, CV_8UC1, i), cv::NORM_INF), 0) << tags[i];
    }
    ImageEntry none;
    EXPECT_FALSE(loadImageRecord(link, "cells", "x' or '1'='1' --", none));
    EXPECT_TRUE(ui.warnings.empty()) << joined(ui.warnings);
}

// The tag column holds 30 characters, counted as characters: 30 letters of two bytes each (60
// bytes) are stored, listed and loaded whole; 31 of any kind are refused before anything is stored.
TEST_P(RecordTest, TagsOfUpTo30CharactersAreStoredAndLongerOnesRefused)
{
    auto repeated = [](const char* letter, int times) {
        std::string s;
        for (int i = 0; i < times; ++i)
            s += letter;
        return s;
    };
    const std::vector<std::string> fitting = {std::string(30, 't'), repeated("\xc3\xa9", 30), repeated("\xc3\xa9", 16)};
    for (size_t i = 0; i < fitting.size(); ++i)
        ASSERT_TRUE(saveImageRecord(link, "cells", fitting[i], annotatedEntry(i))) << joined(ui.warnings);
    EXPECT_EQ(listTags(link, "cells"), fitting);
    for (size_t i = 0; i < fitting.size(); ++i) {
        ImageEntry loaded;
        ASSERT_TRUE(loadImageRecord(link, "cells", fitting[i], loaded)) << i << joined(ui.warnings);
        expectSameImage(annotatedEntry(i), loaded);
    }
    for (const std::string& tag : {std::string(31, 't'), repeated("\xc3\xa9", 31), repeated("\xc3\xa9", 30) + "t"}) {
        ui.warnings.clear();
        EXPECT_FALSE(saveImageRecord(link, "cells", tag, annotatedEntry(9)));
        EXPECT_EQ(ui.warnings, (std::vector<std::string>{tag + "|Tag longer than 30 characters!"}));
    }
    EXPECT_TRUE(isConnected(link));
    EXPECT_EQ(count("select count(*) from cells"), 3);
    EXPECT_EQ(count("select count(*) from cells$img"), 36);
}

// A label holds 71 characters however many bytes they take. Longer texts put into the table by
// other means come back cut to 71 characters, never inside one, and the load says so once.
TEST_P(RecordTest, LabelsHold71CharactersAndLongerOnesAreCutWithAWarning)
{
    std::string wide;
    for (int i = 0; i < 71; ++i)
        wide += "\xc3\xa9";
    ImageEntry e = annotatedEntry(1);
    e.labels = {{1, 2, wide}, {3, 4, "short"}};
    ASSERT_TRUE(saveImageRecord(link, "cells", "a", e)) << joined(ui.warnings);
    ImageEntry loaded;
    ASSERT_TRUE(loadImageRecord(link, "cells", "a", loaded)) << joined(ui.warnings);
    expectSameImage(e, loaded);
    EXPECT_TRUE(ui.warnings.empty()) << joined(ui.warnings);

    // SQLite keeps any length in the column; PostgreSQL's column is widened as a table made
    // elsewhere might be.
    if (postgres())
        run("alter table cells$lab alter column s$lab type text");
    const std::string rid = "(select id from cells where tag = 'a')";
    run("insert into cells$lab (x$lab,y$lab,s$lab,rid$lab) values (5,6,'" + std::string(75, 'v') + "'," + rid + ")");
    run("insert into cells$lab (x$lab,y$lab,s$lab,rid$lab) values (7,8,'" + std::string(1 << 20, 'm') + "'," + rid +
        ")");
    run("insert into cells$lab (x$lab,y$lab,s$lab,rid$lab) values (9,9,'" + wide + "z'," + rid + ")");
    ImageEntry cut;
    ASSERT_TRUE(loadImageRecord(link, "cells", "a", cut)) << joined(ui.warnings);
    ASSERT_EQ(cut.labels.size(), 5u);
    EXPECT_EQ(cut.labels[0].text, wide);
    EXPECT_EQ(cut.labels[2].text, std::string(71, 'v'));
    EXPECT_EQ(cut.labels[3].text, std::string(71, 'm'));
    EXPECT_EQ(cut.labels[4].text, wide);
    EXPECT_EQ(cut.labels[4].x, 9);
    EXPECT_EQ(ui.warnings, std::vector<std::string>{std::string("a|") + kLabelsCut});
}

// A file that is not a database: listing tags and loading say so with the driver's message, as
// saving does, rather than finding nothing.
TEST(NotADatabase, TagsLoadsAndSavesSayTheFileIsNoDatabase)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tarkel-not-a-db-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(file) << std::string(4096, 'x');
    RecordingInterface ui;
    DatabaseLink link;
    link.ui = &ui;
    ImageEntry e = annotatedEntry(1);
    std::vector<std::function<bool()>> actions = {
        [&] { return listTags(link, "cells").has_value(); },
        [&] { return loadImageRecord(link, "cells", "a", e); },
        [&] { return saveImageRecord(link, "cells", "a", e); },
    };
    for (size_t i = 0; i < actions.size(); ++i) {
        ui.warnings.clear();
        ASSERT_TRUE(connectDatabase(link, "Driver=SQLite3;Database=" + file.string()))
            << DatabaseTest::joined(ui.warnings);
        EXPECT_FALSE(actions[i]()) << i;
        ASSERT_FALSE(ui.warnings.empty()) << i;
        EXPECT_NE(ui.warnings[0].find("not a database"), std::string::npos)
            << i << ": " << DatabaseTest::joined(ui.warnings);
    }
    disconnectDatabase(link);
    std::filesystem::remove(file);
}

TEST_P(RecordTest, RefusedMasterNamesRunNoSql)
{
    run("create table victim (v int)");
    const std::vector<std::string> names = {
        "",
        "2cells",
        "_cells",
        "cells-a",
        "cells a",
        "cells;drop table victim",
        "victim--",
        "cells$img",
        "c\xc3\xa9lls",
        std::string(60, 'c'),
    };
    for (const std::string& name : names) {
        ui.warnings.clear();
        EXPECT_FALSE(saveImageRecord(link, name, "a", annotatedEntry(1))) << name;
        ImageEntry loaded;
        EXPECT_FALSE(loadImageRecord(link, name, "a", loaded)) << name;
        EXPECT_FALSE(listTags(link, name)) << name;
        EXPECT_EQ(ui.warnings, std::vector<std::string>(3, std::string("Tarkel|") + kInvalidMasterName)) << name;
    }
    EXPECT_TRUE(isConnected(link));
    EXPECT_EQ(count("select count(*) from victim"), 0);
    EXPECT_EQ(listTables(link), std::vector<std::string>{"victim"});
    // The longest name accepted, with every companion table beside it.
    ASSERT_TRUE(saveImageRecord(link, "C" + std::string(58, '_'), "a", annotatedEntry(1)))
        << DatabaseTest::joined(ui.warnings);
    ImageEntry loaded;
    EXPECT_TRUE(loadImageRecord(link, "c" + std::string(58, '_'), "a", loaded));
}

// A save that fails half-way leaves the record stored before it whole.
TEST_P(RecordTest, AFailedSaveIsUndoneWhole)
{
    ImageEntry first = annotatedEntry(1);
    first.labels.clear();
    ASSERT_TRUE(saveImageRecord(link, "cells", "a", first));
    // A label table that refuses every row: raster, mask and contours are rewritten before the
    // labels fail.
    run("create table cells$lab (id$lab int,x$lab int,y$lab int,s$lab varchar(71),rid$lab int check (rid$lab < -1))");
    ImageEntry second = annotatedEntry(2);
    EXPECT_FALSE(saveImageRecord(link, "cells", "a", second));
    EXPECT_FALSE(ui.warnings.empty());
    EXPECT_FALSE(isConnected(link));

    ui.warnings.clear();
    ASSERT_TRUE(connectDatabase(link, connection));
    ImageEntry loaded;
    ASSERT_TRUE(loadImageRecord(link, "cells", "a", loaded)) << DatabaseTest::joined(ui.warnings);
    expectSameImage(first, loaded);

    // A chain without any outline also fails the save after the raster was written.
    ImageEntry dots = annotatedEntry(3);
    dots.contours = {{{{1, 1}}, 0}};
    dots.labels.clear();
    EXPECT_FALSE(saveImageRecord(link, "cells", "a", dots));
    ImageEntry again;
    ASSERT_TRUE(loadImageRecord(link, "cells", "a", again));
    expectSameImage(first, again);
}

// Every byte value of a tile comes back, and on PostgreSQL whichever form the server is set to
// write binary values in.
TEST_P(RecordTest, EveryByteOfATileComesBackInEitherFormOfTheServersBinaryOutput)
{
    ImageEntry e;
    e.raster = cv::Mat(32, 32, CV_8UC1);
    for (int i = 0; i < 1024; ++i)
        e.raster.at<uint8_t>(i / 32, i % 32) = static_cast<uint8_t>(i * 7 + i / 256);
    ASSERT_TRUE(saveImageRecord(link, "cells", "a", e)) << DatabaseTest::joined(ui.warnings);
    for (const char* form : {"hex", "escape"}) {
        if (postgres())
            run(std::string("set bytea_output = ") + form);
        ImageEntry loaded;
        ASSERT_TRUE(loadImageRecord(link, "cells", "a", loaded)) << form << DatabaseTest::joined(ui.warnings);
        expectSameImage(e, loaded);
    }
}

// Inserts stay prepared on the link from one save to the next, in a few sizes per table, and the
// oldest give way to new ones. Saves into more master tables than the link keeps inserts for, then
// into the first again after its tables were dropped and made anew, store every row where it
// belongs.
TEST_P(RecordTest, ManyMasterTablesOnOneLinkKeepTheirRecordsApart)
{
    auto entry = [](int m) {
        ImageEntry e = annotatedEntry(static_cast<uint64_t>(m));
        const cv::Size size(32 * m + 5, 70);  // 3 (m + 1) tiles: every statement size in turn
        e.raster = noise(size, CV_8UC1, static_cast<uint64_t>(m));
        e.mask = noise(size, CV_8UC1, static_cast<uint64_t>(m) + 50);
        e.contours[2].points.resize(static_cast<size_t>(m) + 2, {m, m});
        return e;
    };
    constexpr int kMasters = 14;
    std::vector<ImageEntry> saved;
    for (int m = 0; m < kMasters; ++m) {
        saved.push_back(entry(m));
        ASSERT_TRUE(saveImageRecord(link, "m" + std::to_string(m), "a", saved.back()))
            << m << DatabaseTest::joined(ui.warnings);
    }
    for (const char* suffix : {"$vtx", "$cnt", "$lab", "$img", "$msk", ""})
        run(std::string("drop table m0") + suffix);
    saved[0].raster = ~saved[0].raster;
    ASSERT_TRUE(saveImageRecord(link, "m0", "a", saved[0])) << DatabaseTest::joined(ui.warnings);
    ASSERT_TRUE(saveImageRecord(link, "m13", "b", saved[1])) << DatabaseTest::joined(ui.warnings);
    for (int m = 0; m < kMasters; ++m) {
        ImageEntry loaded;
        ASSERT_TRUE(loadImageRecord(link, "m" + std::to_string(m), "a", loaded))
            << m << DatabaseTest::joined(ui.warnings);
        expectSameImage(saved[static_cast<size_t>(m)], loaded);
    }
    ImageEntry loaded;
    ASSERT_TRUE(loadImageRecord(link, "m13", "b", loaded)) << DatabaseTest::joined(ui.warnings);
    expectSameImage(saved[1], loaded);
}

TEST_P(RecordTest, ANewMasterDropsTheCompanionTablesOfItsName)
{
    for (const char* suffix : {"$cnt", "$vtx", "$lab", "$img", "$msk"})
        run(std::string("create table cells") + suffix + " (junk int)");
    ASSERT_TRUE(saveImageRecord(link, "cells", "a", annotatedEntry(1))) << DatabaseTest::joined(ui.warnings);
    ImageEntry loaded;
    ASSERT_TRUE(loadImageRecord(link, "cells", "a", loaded));
    expectSameImage(annotatedEntry(1), loaded);
}

TEST_P(RecordTest, ARecordWithoutRasterIsRefused)
{
    ImageEntry labelled;
    labelled.labels = {{1, 2, "only a label"}};
    ASSERT_TRUE(saveImageRecord(link, "cells", "bare", labelled)) << DatabaseTest::joined(ui.warnings);
    ASSERT_TRUE(saveImageRecord(link, "cells", "full", annotatedEntry(1)));
    ImageEntry loaded;
    EXPECT_FALSE(loadImageRecord(link, "cells", "bare", loaded));
    EXPECT_EQ(ui.warnings, std::vector<std::string>{"bare|No raster stored for this tag!"});
    EXPECT_TRUE(loaded.labels.empty());
    EXPECT_TRUE(isConnected(link));
    // A tag that is not stored fails quietly and keeps the link.
    ui.warnings.clear();
    EXPECT_FALSE(loadImageRecord(link, "cells", "missing", loaded));
    EXPECT_FALSE(loadImageRecord(link, "nosuchtable", "a", loaded));
    EXPECT_TRUE(ui.warnings.empty()) << DatabaseTest::joined(ui.warnings);
    EXPECT_TRUE(isConnected(link));
    EXPECT_TRUE(loadImageRecord(link, "cells", "full", loaded));
    // A tile missing or cut short: refused, not loaded with a hole or shifted.
    for (const char* damage : {"delete from cells$img where id$img = (select max(id$img) from cells$img)",
                               "update cells$img set blk$img = substr(blk$img,1,10) where id$img = "
                               "(select min(id$img) from cells$img)"}) {
        ASSERT_TRUE(saveImageRecord(link, "cells", "full", annotatedEntry(1))) << DatabaseTest::joined(ui.warnings);
        run(damage);
        ui.warnings.clear();
        ImageEntry damaged;
        EXPECT_FALSE(loadImageRecord(link, "cells", "full", damaged)) << damage;
        EXPECT_EQ(ui.warnings, std::vector<std::string>{"full|Stored raster does not match its size!"}) << damage;
        EXPECT_TRUE(damaged.raster.empty());
        EXPECT_TRUE(isConnected(link));
    }
}

INSTANTIATE_TEST_SUITE_P(Storage, RecordTest, ::testing::Values(kSqlite, kPostgres), backendName);

}  // namespace
}  // namespace tarkel::test
