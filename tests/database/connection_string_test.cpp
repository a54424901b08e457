/*
 * Checks the connection-string helpers against fixed cases: finding, removing and setting the
 * password key; appending each driver's options unless the string already sets them; placing the
 * default SQLite file; and deriving an image tag from a path. Each table-driven test loops over
 * its cases and reports the typed input on failure. The data-folder test changes XDG_DATA_HOME and
 * restores it afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "database/connection_string.h"
#include "database/database_actions.h"

namespace tarkel {
namespace {

TEST(ConnectionString, ThePasswordIsTakenOutWhereverItStands)
{
    struct Case {
        const char* typed;
        bool password;
        const char* shown;
    };
    // Each case holds the string as typed, whether it holds a password, and the string shown
    // without it. The key matches in any case and with spaces around "=". A braced value may hold
    // ";" and a doubled "}". PWDX is another key and stays.
    const Case cases[] = {
        {"Driver=SQLite3;Database=/tmp/a.db", false, "Driver=SQLite3;Database=/tmp/a.db"},
        {"Driver=PostgreSQL Unicode;Servername=db;PWD=secret;Database=lab", true,
         "Driver=PostgreSQL Unicode;Servername=db;Database=lab"},
        {"DSN=lab;password = se=cret", true, "DSN=lab"},
        {"Pwd={a;b}}c};UID=me;", true, "UID=me"},
        {"UID=me;PWDX=keep", false, "UID=me;PWDX=keep"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hasPassword(c.typed), c.password) << c.typed;
        EXPECT_EQ(withoutPassword(c.typed), c.shown) << c.typed;
    }
    // The old PWD gives way to the new one, which is braced because it holds ";" and "}", with the
    // "}" doubled.
    std::string with = withPassword("DSN=lab;PWD=old", "a;b}c");
    EXPECT_EQ(with, "DSN=lab;PWD={a;b}}c}");
    EXPECT_EQ(withoutPassword(with), "DSN=lab");
}

TEST(ConnectionString, EachDriverGetsItsFastSafeOptionsUnlessTheStringSetsThem)
{
    // SQLite, named or found by its library path, gains StepAPI, WAL and FULL sync, except for any
    // key the string already sets in any case. PostgreSQL gains Protocol=7.4-1, since the driver
    // decides and not the database name. A bare DSN gains nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"Driver=SQLite3;Database=/tmp/a.db",
         "Driver=SQLite3;Database=/tmp/a.db;StepAPI=1;JournalMode=WAL;SyncPragma=FULL"},
        {"driver = {/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so};Database=a.db;",
         "driver = {/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so};Database=a.db;StepAPI=1;JournalMode=WAL;"
         "SyncPragma=FULL"},
        {"Driver=SQLite3;Database=a.db;stepapi=0;JournalMode=delete",
         "Driver=SQLite3;Database=a.db;stepapi=0;JournalMode=delete;SyncPragma=FULL"},
        {"Driver=SQLite3;Database={/tmp/b;c.db}",
         "Driver=SQLite3;Database={/tmp/b;c.db};StepAPI=1;JournalMode=WAL;"
         "SyncPragma=FULL"},
        // Not a disk of this machine (as a network home is not): no write-ahead log.
        {"Driver=SQLite3;Database=/proc/a.db", "Driver=SQLite3;Database=/proc/a.db;StepAPI=1;SyncPragma=FULL"},
        {"Driver=PostgreSQL Unicode;Database=sqlite3", "Driver=PostgreSQL Unicode;Database=sqlite3;Protocol=7.4-1"},
        {"Driver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so;Port=5",
         "Driver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so;Port=5;Protocol=7.4-1"},
        {"Driver=PostgreSQL ANSI;protocol=7.4-2", "Driver=PostgreSQL ANSI;protocol=7.4-2"},
        {"DSN=lab", "DSN=lab"},
    };
    for (auto [typed, connected] : cases)
        EXPECT_EQ(withDriverOptions(typed), connected) << typed;
}

TEST(ConnectionString, TheEmbeddedDatabaseLivesInTheUsersDataFolder)
{
    const char* saved = std::getenv("XDG_DATA_HOME");
    // The value is copied before setenv, which may invalidate the pointer getenv returned.
    std::string keep = saved ? saved : "";
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(defaultDatabasePath(), "/srv/data/Tarkel/tarkel.db");
    setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(defaultDatabasePath(), std::string(std::getenv("HOME")) + "/.local/share/Tarkel/tarkel.db");
    if (saved)
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST(ImageTag, IsTheFileNameWithoutItsExtension)
{
    // Backslash paths work too, only the last extension is dropped whatever its case, and a dot in
    // a folder name is no extension.
    const std::pair<const char*, const char*> cases[] = {
        {"/data/a.tif", "a"},
        {"b.jpg", "b"},
        {"C:\\scans\\c.bmp", "c"},
        {"/data/run.2/cells", "cells"},
        {"/data/cells_00003.Tif", "cells_00003"},
        {"/data/x.y.tif", "x.y"},
    };
    for (auto [path, tag] : cases)
        EXPECT_EQ(imageTag(path), tag) << path;
}

}  // namespace
}  // namespace tarkel
