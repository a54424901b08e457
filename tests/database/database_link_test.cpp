// The link: connecting, errors, the catalog values and the master-table test, on real databases.
#include <gtest/gtest.h>

#include <sqlext.h>

#include "database/connection_string.h"
#include "database/image_records.h"
#include "database_fixture.h"

namespace tarkel::test {
namespace {

class LinkTest : public DatabaseTest {};

TEST_P(LinkTest, MasterTablesAreThoseWithTheMasterColumnsFirst)
{
    EXPECT_FALSE(listTables(link)) << "an empty database lists nothing";
    ImageEntry e;
    e.raster = cv::Mat(10, 10, CV_8UC1, cv::Scalar(1));
    ASSERT_TRUE(saveImageRecord(link, "saved", "a", e)) << joined(ui.warnings);
    run("create table extra (id int,tag char(30),w int,h int,bp char(1),note varchar(20))");
    run("create table reordered (id int,w int,tag char(30),h int,bp char(1))");
    run("create table narrow (id int,tag char(20),w int,h int,bp char(1))");
    run("create table short (id int,tag char(30),w int,h int)");
    // "_" is a pattern character in the catalog calls: cells_a must not answer for cellsxa.
    run("create table cellsxa (id int,tag char(30),w int,h int,bp char(1))");
    run("create table cells_a (x int)");

    auto tables = listTables(link);
    ASSERT_TRUE(tables);
    auto masters = findMasterTables(link, *tables);
    ASSERT_TRUE(masters) << joined(ui.warnings);
    std::sort(masters->begin(), masters->end());
    EXPECT_EQ(*masters, (std::vector<std::string>{"cellsxa", "extra", "saved"}));
    EXPECT_TRUE(ui.warnings.empty()) << joined(ui.warnings);
}

// A master table made elsewhere with capitals in quotes is listed only where Tarkel's statements,
// which name it in lower case without quotes, reach it: on SQLite, not on PostgreSQL, which folds
// such names to lower case. Every table listed shows its tags and loads its records.
TEST_P(LinkTest, EveryMasterTableListedCanBeUsed)
{
    ImageEntry e;
    e.raster = cv::Mat(10, 10, CV_8UC1, cv::Scalar(1));
    ASSERT_TRUE(saveImageRecord(link, "saved", "a", e)) << joined(ui.warnings);
    run("create table \"MixedCase\" (id int,tag char(30),w int,h int,bp char(1))");
    run("insert into \"MixedCase\" (id,tag) values (0,'outside')");
    auto masters = findMasterTables(link, *listTables(link));
    ASSERT_TRUE(masters) << joined(ui.warnings);
    std::sort(masters->begin(), masters->end());
    const std::vector<std::string> usable =
        postgres() ? std::vector<std::string>{"saved"} : std::vector<std::string>{"MixedCase", "saved"};
    EXPECT_EQ(*masters, usable);
    for (const std::string& master : *masters) {
        auto tags = listTags(link, master);
        ASSERT_TRUE(tags) << master;
        ImageEntry loaded;
        EXPECT_EQ(loadImageRecord(link, master, tags->front(), loaded), master == "saved") << master;
    }
    const std::vector<std::string> warned =
        postgres() ? std::vector<std::string>{} : std::vector<std::string>{"outside|No raster stored for this tag!"};
    EXPECT_EQ(ui.warnings, warned);
    EXPECT_TRUE(isConnected(link));
}

TEST_P(LinkTest, AnOdbcErrorIsShownAndClosesTheLink)
{
    EXPECT_FALSE(executeSql(link, "select * from nosuchtable"));
    ASSERT_FALSE(ui.warnings.empty());
    EXPECT_LE(ui.warnings.size(), 4u);
    EXPECT_EQ(ui.warnings[0].rfind("Tarkel|", 0), 0u);
    EXPECT_NE(ui.warnings[0].find("nosuchtable"), std::string::npos) << ui.warnings[0];
    EXPECT_FALSE(isConnected(link));
    EXPECT_TRUE(link.environment == SQL_NULL_HENV);

    // Every further operation fails without another message until the next connection.
    ui.warnings.clear();
    ImageEntry e;
    e.raster = cv::Mat(10, 10, CV_8UC1, cv::Scalar(1));
    EXPECT_FALSE(saveImageRecord(link, "cells", "a", e));
    EXPECT_FALSE(listTables(link));
    EXPECT_TRUE(ui.warnings.empty()) << joined(ui.warnings);
    ASSERT_TRUE(connectDatabase(link, connection));
    EXPECT_TRUE(saveImageRecord(link, "cells", "a", e));
}

TEST_P(LinkTest, CatalogValuesQualifyTheMasterName)
{
    EXPECT_EQ(link.quoteChar, "\"");
    EXPECT_TRUE(link.catalogName.empty());
    if (postgres()) {
        EXPECT_EQ(link.dialect, Dialect::PostgreSql);
        EXPECT_EQ(link.schemaName, schema);
        EXPECT_EQ(qualifyTableName(link, "cells"), "\"" + schema + "\".\"cells\"");
    } else {
        EXPECT_EQ(link.dialect, Dialect::Sqlite);
        EXPECT_TRUE(link.schemaName.empty());
        EXPECT_EQ(qualifyTableName(link, "cells"), "\"cells\"");
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, LinkTest, ::testing::Values(kSqlite, kPostgres), backendName);

class SqliteFileTest : public DatabaseTest {};

// A new file gets large pages and keeps its write-ahead log; a file that has tables keeps the
// pages it has, and its records.
TEST_P(SqliteFileTest, ANewFileGetsLargePagesAndAnOldOneKeepsItsOwn)
{
    EXPECT_EQ(count("pragma page_size"), 16384);
    EXPECT_EQ(queryStrings(link, "pragma journal_mode", OnFailure::Report), std::vector<std::string>{"wal"});
    ImageEntry e;
    e.raster = cv::Mat(40, 40, CV_8UC1);
    cv::randu(e.raster, 0, 256);
    ASSERT_TRUE(saveImageRecord(link, "cells", "a", e)) << joined(ui.warnings);
    // A journal mode pragma takes effect as its answer is read.
    ASSERT_EQ(queryStrings(link, "pragma journal_mode=delete", OnFailure::Report), std::vector<std::string>{"delete"});
    run("pragma page_size=4096");
    run("vacuum");
    ASSERT_EQ(count("pragma page_size"), 4096);

    disconnectDatabase(link);
    ASSERT_TRUE(connectDatabase(link, connection)) << joined(ui.warnings);
    EXPECT_EQ(count("pragma page_size"), 4096);
    ImageEntry loaded;
    ASSERT_TRUE(loadImageRecord(link, "cells", "a", loaded)) << joined(ui.warnings);
    EXPECT_EQ(cv::norm(loaded.raster, e.raster, cv::NORM_INF), 0);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteFileTest, ::testing::Values(kSqlite), backendName);

TEST(QualifyTableName, SchemaAndCatalogGoWhereTheSourceSays)
{
    struct Case {
        const char* quote;
        const char* schema;
        const char* catalog;
        const char* separator;
        int location;
        const char* expected;
    };
    const Case cases[] = {
        {"", "", "", "", 0, "cells"},
        {"\"", "", "", "", 0, "\"cells\""},
        {"\"", "lab", "", ".", 1, "\"lab\".\"cells\""},
        {"[", "dbo", "images", ".", SQL_CL_START, "[images[.[dbo[.[cells["},
        {"\"", "", "images", "@", SQL_CL_END, "\"cells\"@\"images\""},
    };
    for (const Case& c : cases) {
        DatabaseLink link;
        link.quoteChar = c.quote;
        link.schemaName = c.schema;
        link.catalogName = c.catalog;
        link.catalogSeparator = c.separator;
        link.catalogLocation = c.location;
        EXPECT_EQ(qualifyTableName(link, "cells"), c.expected);
    }
}

TEST(ConnectDatabase, AnUnknownDriverIsReportedAndLeavesTheLinkClosed)
{
    RecordingInterface ui;
    DatabaseLink link;
    link.ui = &ui;
    EXPECT_FALSE(connectDatabase(link, "Driver=NoSuchDriver;Database=x"));
    ASSERT_FALSE(ui.warnings.empty());
    EXPECT_LE(ui.warnings.size(), 4u);
    EXPECT_FALSE(isConnected(link));
    EXPECT_TRUE(link.environment == SQL_NULL_HENV);
}

// A scripted login dialog: answers with the password it holds, or declines without one.
struct PasswordInterface final : UserInterface {
    std::vector<std::string> warnings, prompts;
    std::optional<std::string> answer;
    void warn(const std::string& caption, const std::string& text) override
    {
        warnings.push_back(caption + "|" + text);
    }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    bool askPassword(const std::string&, const std::string& prompt, std::string& password) override
    {
        prompts.push_back(prompt);
        if (!answer)
            return false;
        password = *answer;
        return true;
    }
};

// The cluster of scripts/test.sh asks the role tarkel_pw for its password; unixODBC itself never
// prompts, so the link asks through the interface.
TEST(ConnectDatabase, AMissingPasswordIsAskedForAndNeverKept)
{
    std::string server;
    TARKEL_NEED_POSTGRES(server);
    PasswordInterface ui;
    DatabaseLink link;
    link.ui = &ui;
    ASSERT_TRUE(connectDatabase(link, server));
    const std::string secret = "s3cr;t}pw";
    ASSERT_TRUE(executeSql(link, "drop role if exists tarkel_pw"));
    ASSERT_TRUE(executeSql(link, "create role tarkel_pw login password 's3cr;t}pw'"));
    ASSERT_TRUE(commitWork(link));
    disconnectDatabase(link);

    std::string asUser = withoutPassword(server) + ";Username=tarkel_pw";
    size_t at = asUser.find("Username=tarkel;");
    ASSERT_NE(at, std::string::npos);
    asUser.erase(at, std::string("Username=tarkel;").size());

    // Declined: the driver's message, and the link stays closed.
    EXPECT_FALSE(connectDatabase(link, asUser));
    EXPECT_EQ(ui.prompts.size(), 1u);
    ASSERT_FALSE(ui.warnings.empty());
    EXPECT_NE(ui.warnings[0].find("password"), std::string::npos) << ui.warnings[0];
    EXPECT_FALSE(isConnected(link));

    ui.warnings.clear();
    ui.answer = secret;
    ASSERT_TRUE(connectDatabase(link, asUser)) << PasswordInterface{}.warnings.size();
    EXPECT_EQ(ui.prompts.size(), 2u);
    for (const std::string& p : ui.prompts)
        EXPECT_EQ(p.find(secret), std::string::npos);
    EXPECT_TRUE(ui.warnings.empty());
    disconnectDatabase(link);

    ui.answer = "wrong";
    EXPECT_FALSE(connectDatabase(link, asUser));
    EXPECT_FALSE(ui.warnings.empty());
    EXPECT_FALSE(isConnected(link));
}

}  // namespace
}  // namespace tarkel::test
