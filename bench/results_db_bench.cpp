// Object rows stored per second by --db-results (one transaction per image: the record's rows
// deleted, its object and image rows inserted) against the same rows and transactions through
// the engine's own C interface: SQLite's (a prepared insert, a value bound per column) or libpq
// (the same array insert Tarkel sends, as text parameters).
//   results_db_bench [ODBC-CONNECTION] [IMAGES] [OBJECTS-PER-IMAGE]
// Without a connection, a new SQLite file in the temporary folder.
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <strings.h>
#include <tuple>

#include "database/image_records.h"
#include "database/result_records.h"
#include "database/sql_dialect.h"
#include "database/sql_statements.h"
#include "document/user_interface.h"

namespace {

using Clock = std::chrono::steady_clock;

// Answers every yes/no question with no and prints each warning to stderr, so a benchmark run
// never stops for a prompt.
struct PrintedWarnings final : tarkel::UserInterface {
    void warn(const std::string& caption, const std::string& text) override
    {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
};

// Objects-sheet columns in the order imageSheets builds them; sqliteSave adds one marker per
// column after those for rid and cnt, so these 24 names give 26 markers.
const char* const kObjectColumns[] = {
    "image",      "contour",    "colour",     "area_px",    "area",        "perimeter",   "arc_length", "centroid_x",
    "centroid_y", "box_x",      "box_y",      "box_width",  "box_height",  "major_axis",  "minor_axis", "angle",
    "circularity", "solidity",  "mean",       "min",        "max",         "integrated_density", "optical_density",
    "touches_edge"};
// Image-sheet columns; imageSheets gives each of them exactly one value, so the images sheet has
// one row per image.
const char* const kImageColumns[] = {"image", "count", "area_ratio", "fg_mean", "bg_mean", "optical_density",
                                     "mean_length_px", "mean_length"};

tarkel::ResultSheets imageSheets(int image, size_t objects)
{
    // Seeded by the image index, so each image gets its own values and the same image always gets
    // the same ones.
    std::mt19937 rng(static_cast<unsigned>(image));
    std::uniform_real_distribution<double> any(0, 1000);
    tarkel::ResultSheets s;
    for (const char* n : kObjectColumns) {
        tarkel::SheetColumn& c = s.objects.columns.emplace_back();
        c.name = n;
        for (size_t r = 0; r < objects; ++r)
            c.values.push_back(c.name == "image" ? 0 : c.name == "contour" ? static_cast<double>(r + 1) : any(rng));
    }
    for (const char* n : kImageColumns)
        s.images.columns.push_back({n, {any(rng)}});
    return s;
}

// Elapsed time since start in seconds, as a double.
double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A value of a "key=value;key=value" string, the key in any case.
std::string attribute(const std::string& odbc, const std::string& key)
{
    // Walks the ';'-separated pairs and splits each at its first '='; pairs without '=' are
    // skipped. For "Driver=SQLite3;Database=/tmp/b.db" and key "database" it returns "/tmp/b.db";
    // an absent key gives an empty string.
    size_t at = 0;
    while (at < odbc.size()) {
        size_t end = odbc.find(';', at);
        if (end == std::string::npos)
            end = odbc.size();
        const std::string pair = odbc.substr(at, end - at);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos && strcasecmp(pair.substr(0, eq).c_str(), key.c_str()) == 0)
            return pair.substr(eq + 1);
        // Steps past the semicolon; for the last pair end is odbc.size(), so the loop ends.
        at = end + 1;
    }
    return {};
}

// Gives ",name$obj,name2$obj,…" for the column list, each name with a leading comma, appended
// after rid and cnt.
std::string names(const tarkel::ResultSheet& sheet, const std::string& suffix)
{
    std::string text;
    for (const auto& c : sheet.columns)
        text += "," + c.name + suffix;
    return text;
}

// SQLite's C interface: what the driver does for us, without it.
bool sqliteSave(sqlite3* db, const std::string& m, const std::string& tag, const tarkel::ResultSheets& s)
{
    // True when sqlite3_exec reports SQLITE_OK (0).
    auto exec = [&](const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == 0; };
    // An immediate transaction takes the write lock before the lookup, so the select, deletes and
    // inserts see and write one consistent state.
    if (!exec("begin immediate"))
        return false;
    sqlite3_stmt* st = nullptr;
    // The record row must already exist: main creates one per tag with saveImageRecord before any
    // timed round, and a missing tag returns false.
    sqlite3_prepare_v2(db, ("select id from " + m + " where tag = ?").c_str(), -1, &st, nullptr);
    sqlite3_bind_text(st, 1, tag.c_str(), -1, SQLITE_STATIC);
    if (sqlite3_step(st) != SQLITE_ROW)
        return false;
    const int rid = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    const std::string r = std::to_string(rid);
    // Removes the record's earlier object and summary rows, so every round replaces the rows
    // rather than adding to them.
    if (!exec("delete from " + m + "$obj where rid$obj = " + r) || !exec("delete from " + m + "$sum where rid$sum = " + r))
        return false;
    // Two passes: objects into the $obj table with an extra cnt column, then the one-row image
    // sheet into $sum.
    for (const auto& [sheet, suffix, objects] :
         {std::tuple{&s.objects, std::string("$obj"), true}, std::tuple{&s.images, std::string("$sum"), false}}) {
        std::string markers = objects ? "?,?" : "?";
        for (size_t c = 0; c < sheet->columns.size(); ++c)
            markers += ",?";
        const std::string sql = "insert into " + m + suffix + " (rid" + suffix + (objects ? ",cnt" + suffix : "") +
                                names(*sheet, suffix) + ") values (" + markers + ")";
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        // One prepared statement serves every row: bind from index 1, step, then reset for the
        // next row. Each column must hold rows() values.
        for (size_t row = 0; row < sheet->rows(); ++row) {
            int p = 1;
            sqlite3_bind_int(st, p++, rid);
            // cnt is bound as NULL in every object row.
            if (objects)
                sqlite3_bind_null(st, p++);
            for (const auto& c : sheet->columns)
                sqlite3_bind_double(st, p++, c.values[row]);
            if (sqlite3_step(st) != SQLITE_DONE)
                return false;
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    return exec("commit");
}

// Builds a PostgreSQL array literal such as "{1.5,2,999.25}"; to_chars writes the shortest form
// that reads back to the same double, and 32 bytes hold any such form. An empty vector gives "{}".
std::string arrayText(const std::vector<double>& values)
{
    std::string text = "{";
    char number[32];
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            text += ',';
        text.append(number, std::to_chars(number, number + sizeof number, values[i]).ptr);
    }
    return text + "}";
}

// libpq: the same statements as Tarkel's, the arrays as text parameters.
bool postgresSave(PGconn* pg, const std::string& m, const std::string& tag, const tarkel::ResultSheets& s)
{
    // Counts both command and query results as success, prints the server's message otherwise, and
    // frees the result either way.
    auto ok = [&](PGresult* r) {
        const bool good = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!good)
            std::fprintf(stderr, "%s", PQerrorMessage(pg));
        PQclear(r);
        return good;
    };
    if (!ok(PQexec(pg, "begin")))
        return false;
    const char* tagValue = tag.c_str();
    // "for update" locks the record row for the rest of the transaction; the tag goes as one text
    // parameter.
    PGresult* id = PQexecParams(pg, ("select id from " + m + " where tag = $1 for update").c_str(), 1, nullptr,
                                &tagValue, nullptr, nullptr, 0);
    if (PQntuples(id) != 1)
        return false;
    const int rid = std::atoi(PQgetvalue(id, 0, 0));
    PQclear(id);
    const std::string r = std::to_string(rid);
    if (!ok(PQexec(pg, ("delete from " + m + "$obj where rid$obj = " + r).c_str())) ||
        !ok(PQexec(pg, ("delete from " + m + "$sum where rid$sum = " + r).c_str())))
        return false;
    // One insert per table, each column sent as a single array parameter instead of one statement
    // per row.
    for (tarkel::ResultTable t : {tarkel::ResultTable::Objects, tarkel::ResultTable::Images}) {
        const tarkel::ResultSheet& sheet = t == tarkel::ResultTable::Objects ? s.objects : s.images;
        std::vector<std::string> columnNames, arrays;
        // Objects get a leading array of NULLs for cnt, one per row: 3 rows give
        // "{NULL,NULL,NULL}", none give "{}".
        if (t == tarkel::ResultTable::Objects)
            arrays.push_back("{" + std::string(sheet.rows() ? "NULL" : "") +
                             [&] {
                                 std::string more;
                                 for (size_t i = 1; i < sheet.rows(); ++i)
                                     more += ",NULL";
                                 return more;
                             }() +
                             "}");
        for (const auto& c : sheet.columns) {
            columnNames.push_back(c.name);
            arrays.push_back(arrayText(c.values));
        }
        std::vector<const char*> values;
        for (const std::string& a : arrays)
            values.push_back(a.c_str());
        // The shared statement builder writes '?' markers; each one becomes $1, $2, … in order,
        // the form libpq expects.
        const std::string sql = tarkel::insertResultsAtOnceSql(m, t, rid, columnNames);
        std::string numbered;  // $1, $2, ... for the markers
        int n = 0;
        for (char c : sql)
            numbered += c == '?' ? "$" + std::to_string(++n) : std::string(1, c);
        // All parameters go as text with no types given, so the server infers them from the
        // statement.
        if (!ok(PQexecParams(pg, numbered.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                             nullptr, 0)))
            return false;
    }
    return ok(PQexec(pg, "commit"));
}

}  // namespace

int main(int argc, char** argv)
{
    // Defaults: SQLite, 40 images and 2500 objects per image.
    std::string connection = argc > 1 ? argv[1] : "";
    const int images = argc > 2 ? std::atoi(argv[2]) : 40;
    const size_t objects = argc > 3 ? static_cast<size_t>(std::atoi(argv[3])) : 2500;
    std::filesystem::path folder;
    // Without a connection, a SQLite file in a folder named by the process id; the folder is
    // removed at the end.
    if (connection.empty()) {
        folder = std::filesystem::temp_directory_path() / ("tarkel-results-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        connection = "Driver=SQLite3;Database=" + (folder / "bench.db").string();
    }
    PrintedWarnings ui;
    tarkel::DatabaseLink link;
    link.ui = &ui;
    if (!tarkel::connectDatabase(link, connection))
        return 1;
    const bool sqlite = link.dialect == tarkel::Dialect::Sqlite;
    // Tables named "rb" plus the process id (the record table and its $obj, $sum and $img tables),
    // so runs in parallel do not share rows.
    const std::string m = "rb" + std::to_string(getpid());
    std::vector<tarkel::ResultSheets> sheets;
    tarkel::ImageEntry entry;
    // Image records only need a small raster; the timed work is the result rows.
    entry.raster = cv::Mat(16, 16, CV_8UC1, cv::Scalar(9));
    for (int i = 0; i < images; ++i) {
        sheets.push_back(imageSheets(i, objects));
        if (!tarkel::saveImageRecord(link, m, "img" + std::to_string(i), entry, &sheets.back()))
            return 1;
    }
    // Rows written per round, e.g. 40 × 2500 = 100000, divided by each time for rows per second.
    const double rows = static_cast<double>(images) * static_cast<double>(objects);
    double load[3] = {};
    // Load average is printed so a busy machine can be seen in the figures.
    getloadavg(load, 3);
    std::printf("%s, %d images x %zu objects (load average %.2f %.2f %.2f)\n", sqlite ? "SQLite" : "PostgreSQL", images,
                objects, load[0], load[1], load[2]);
    // Three rounds; each saves every image through the link, then the same sheets through the
    // engine's C interface.
    for (int round = 0; round < 3; ++round) {
        auto start = Clock::now();
        for (int i = 0; i < images; ++i)
            if (!tarkel::saveImageResults(link, m, "img" + std::to_string(i), entry, sheets[static_cast<size_t>(i)]))
                return 1;
        const double ours = seconds(start);
        start = Clock::now();
        if (sqlite) {
            sqlite3* db = nullptr;
            // Opens the same file with WAL and full sync and a long busy timeout; start is taken
            // again after opening, so setup is not timed.
            sqlite3_open(attribute(connection, "Database").c_str(), &db);
            sqlite3_exec(db, "pragma journal_mode=wal; pragma synchronous=full", nullptr, nullptr, nullptr);
            sqlite3_busy_timeout(db, 100000);
            start = Clock::now();
            for (int i = 0; i < images; ++i)
                if (!sqliteSave(db, m, "img" + std::to_string(i), sheets[static_cast<size_t>(i)]))
                    return 1;
            sqlite3_close(db);
        } else {
            std::string conninfo;
            // Maps ODBC keys to libpq conninfo keywords; absent keys are left out, leaving them to
            // libpq's defaults.
            for (auto [odbcName, pqName] : {std::pair{"Servername", "host"}, std::pair{"Port", "port"},
                                            std::pair{"Database", "dbname"}, std::pair{"Username", "user"}})
                if (!attribute(connection, odbcName).empty())
                    conninfo += std::string(pqName) + "=" + attribute(connection, odbcName) + " ";
            PGconn* pg = PQconnectdb(conninfo.c_str());
            start = Clock::now();
            for (int i = 0; i < images; ++i)
                if (!postgresSave(pg, m, "img" + std::to_string(i), sheets[static_cast<size_t>(i)]))
                    return 1;
            PQfinish(pg);
        }
        const double engine = seconds(start);
        // Ratio is link time over C-interface time: 2.0 s against 1.0 s prints 2.00, the link
        // being twice as slow.
        std::printf("--db-results %.0f rows/s, C interface %.0f rows/s, ratio %.2f\n", rows / ours, rows / engine,
                    ours / engine);
    }
    // Drops the child tables before the record table, then commits through the link.
    for (const char* s : {"$obj", "$sum", "$img"})
        tarkel::executeSql(link, std::string("drop table ") + m + s);
    tarkel::executeSql(link, "drop table " + m);
    tarkel::commitWork(link);
    tarkel::disconnectDatabase(link);
    // Only a folder this run created is removed.
    if (!folder.empty())
        std::filesystem::remove_all(folder);
    return 0;
}
