// A real database for each test: a fresh SQLite file in a temporary folder, or a schema of its own
// on the PostgreSQL cluster scripts/test.sh starts (TARKEL_TEST_PG holds its connection string).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../common/recording_interface.h"
#include "database/database_link.h"
#include "database/sql_statements.h"

namespace tarkel::test {

inline const char* const kPostgres = "postgresql";
inline const char* const kSqlite = "sqlite";

// The PostgreSQL connection string, or a skip (a failure under scripts/test.sh) without one.
inline bool postgresConnection(std::string& connection)
{
    const char* pg = std::getenv("TARKEL_TEST_PG");
    if (pg && *pg) {
        connection = pg;
        return true;
    }
    return false;
}

#define TARKEL_NEED_POSTGRES(connection)                                                               \
    do {                                                                                               \
        if (!::tarkel::test::postgresConnection(connection)) {                                         \
            if (std::getenv("TARKEL_REQUIRE_PG"))                                                      \
                FAIL() << "TARKEL_REQUIRE_PG is set but TARKEL_TEST_PG is not";                        \
            GTEST_SKIP() << "no PostgreSQL: run scripts/test.sh, or set TARKEL_TEST_PG to the string " \
                            "that scripts/test-postgres.sh start DIR prints";                          \
        }                                                                                              \
    } while (0)

// A test name as a lower-case identifier.
inline std::string identifierOf(std::string name)
{
    for (char& c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                                                        : '_';
    return name.substr(0, 50);
}

// Parameterised on the back end: kSqlite or kPostgres.
class DatabaseTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        link.ui = &ui;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        if (std::string(GetParam()) == kSqlite) {
            folder = std::filesystem::temp_directory_path() /
                     ("tarkel-db-" + identifierOf(info->name()) + "-" + std::to_string(::getpid()));
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            connection = "Driver=SQLite3;Database=" + (folder / "test.db").string();
        } else {
            std::string server;
            TARKEL_NEED_POSTGRES(server);
            // Each test in a schema of its own: the cases may run at the same time.
            schema = "t_" + identifierOf(std::string(info->test_suite_name()) + "_" + info->name());
            ASSERT_TRUE(connectDatabase(link, server)) << joined(ui.warnings);
            ASSERT_TRUE(executeSql(link, "drop schema if exists " + schema + " cascade"));
            ASSERT_TRUE(executeSql(link, "create schema " + schema));
            ASSERT_TRUE(commitWork(link));
            disconnectDatabase(link);
            connection = server + ";ConnSettings=set search_path to " + schema;
        }
        ASSERT_TRUE(connectDatabase(link, connection)) << joined(ui.warnings);
    }

    void TearDown() override
    {
        disconnectDatabase(link);
        if (!folder.empty())
            std::filesystem::remove_all(folder);
        if (!schema.empty()) {
            std::string server;
            if (postgresConnection(server) && connectDatabase(link, server)) {
                executeSql(link, "drop schema if exists " + schema + " cascade");
                commitWork(link);
                disconnectDatabase(link);
            }
        }
    }

    bool postgres() const { return std::string(GetParam()) == kPostgres; }

    // Runs a statement of the test's own and commits it.
    void run(const std::string& sql)
    {
        ASSERT_TRUE(executeSql(link, sql)) << sql << ": " << joined(ui.warnings);
        ASSERT_TRUE(commitWork(link));
    }

    int count(const std::string& sql)
    {
        auto values = queryIntegers(link, sql, nullptr, OnFailure::Report);
        rollbackWork(link);
        return values && values->size() == 1 ? values->front() : -1;
    }

public:
    static std::string joined(const std::vector<std::string>& list)
    {
        std::string s;
        for (const std::string& w : list)
            s += w + "\n";
        return s;
    }

protected:
    RecordingInterface ui;
    DatabaseLink link;
    std::string connection;
    std::filesystem::path folder;
    std::string schema;
};

// Runs atl processes against the test database: a scratch folder of the test's own, which is
// also their XDG_DATA_HOME, so that the default SQLite file lies in it and goes with it.
class AtlWorkFolderTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        work = std::filesystem::temp_directory_path() /
               ("tarkel-atl-db-" + identifierOf(std::string(info->test_suite_name()) + "-" + info->name()) + "-" +
                std::to_string(::getpid()));
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(work);
        setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
    }
    void TearDown() override
    {
        if (!work.empty())
            std::filesystem::remove_all(work);
        DatabaseTest::TearDown();
    }
    std::filesystem::path work;
};

inline std::string backendName(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

}  // namespace tarkel::test
