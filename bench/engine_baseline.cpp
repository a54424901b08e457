/*
 * Stores and loads the benchmark's image records directly through SQLite's C interface or through
 * libpq, so that Tarkel's times can be set against them; engineBaseline picks the engine from the
 * Driver attribute of an ODBC-style connection string. Both engines create a master, tile, contour
 * and vertex table with the shared SQL builders. Each save is one transaction: the master row,
 * then its tiles, then its contours, then their points, with each child row holding its parent's
 * id; each load reads them back in id order. SQLite uses cached multi-row prepared inserts, while
 * PostgreSQL sends bulk rows as binary COPY built by CopyRows and asks for binary results.
 * createTables must run for a master before save or load, because it records whether that master
 * has contour tables.
 */
#include "engine_baseline.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <strings.h>

#include <cctype>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "database/raster_tiles.h"
#include "database/sql_dialect.h"

namespace bench {

namespace {

using tarkel::Dialect;
using tarkel::Part;

// The value of one attribute of an ODBC connection string ("" when absent), its name matched
// without regard to case.
std::string attribute(const std::string& connection, const std::string& name)
{
    // The string is split at ';' and each pair at its first '='. The first name that matches
    // ignoring case wins, and its value is returned as written:
    // "Driver=SQLite3;Database=/tmp/b.db" asked for "database" gives "/tmp/b.db".
    size_t at = 0;
    while (at < connection.size()) {
        size_t end = connection.find(';', at);
        if (end == std::string::npos)
            end = connection.size();
        const std::string pair = connection.substr(at, end - at);
        const size_t equals = pair.find('=');
        if (equals != std::string::npos && strcasecmp(pair.substr(0, equals).c_str(), name.c_str()) == 0)
            return pair.substr(equals + 1);
        at = end + 1;
    }
    return {};
}

// The outlines a save stores: contours of two points or more.
std::vector<const tarkel::Contour*> outlinesOf(const tarkel::ImageEntry& entry)
{
    // The pointers point into entry.contours and are valid only while the entry lives. Contours of
    // 0 or 1 point are not stored, so a load can return fewer contours than were saved.
    std::vector<const tarkel::Contour*> outlines;
    for (const tarkel::Contour& c : entry.contours)
        if (c.points.size() >= 2)
            outlines.push_back(&c);
    return outlines;
}

// The master comes first and each part is followed by its index. The raster part's blob size comes
// from tileBytes(1), and the contour and vertex parts are made only for a master with contours.
std::vector<std::string> createStatements(Dialect d, const std::string& m, bool contours)
{
    std::vector<std::string> sql = {tarkel::createMasterSql(d, m),
                                    tarkel::createPartSql(d, m, Part::Raster, tarkel::tileBytes(1)),
                                    tarkel::createPartIndexSql(m, Part::Raster)};
    if (contours)
        for (Part p : {Part::Contours, Part::Vertices}) {
            sql.push_back(tarkel::createPartSql(d, m, p));
            sql.push_back(tarkel::createPartIndexSql(m, p));
        }
    return sql;
}

class SqliteBaseline final : public EngineBaseline {
public:
    explicit SqliteBaseline(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            return;
        // As Tarkel's link: a write-ahead log synced at every commit.
        exec("pragma journal_mode=wal") && exec("pragma synchronous=full");
    }
    // Every cached statement is finalized before the handle is closed, because sqlite3_close does
    // not close a connection that still has unfinalized statements.
    ~SqliteBaseline() override
    {
        for (auto& [sql, st] : statements_)
            sqlite3_finalize(st);
        sqlite3_close(db_);
    }

    // The contours flag is kept per master for load. The first statement that fails stops the
    // loop, leaving its message in error_.
    bool createTables(const std::string& m, bool contours) override
    {
        contours_[m] = contours;
        for (const std::string& sql : createStatements(Dialect::Sqlite, m, contours))
            if (!exec(sql))
                return false;
        return true;
    }

    // "begin immediate" takes the write lock at the start, so no other writer can add rows during
    // the save; the contour id arithmetic below depends on this.
    bool save(const std::string& m, const std::string& tag, const tarkel::ImageEntry& entry) override
    {
        if (!exec("begin immediate"))
            return false;
        sqlite3_stmt* master = statement("insert into " + m + " (tag,w,h,bp) values (?,?,?,?)");
        if (!master)
            return false;
        sqlite3_bind_text(master, 1, tag.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(master, 2, entry.raster.cols);
        sqlite3_bind_int(master, 3, entry.raster.rows);
        sqlite3_bind_int(master, 4, entry.raster.channels());
        if (!stepDone(master))
            return false;
        // This is the new master row's rowid, which every tile and contour row of this image
        // points back to.
        const int rid = static_cast<int>(sqlite3_last_insert_rowid(db_));
        // packTiles puts all tiles back to back, each bytes long, so tile i starts at i * bytes.
        // SQLITE_STATIC is enough because tiles lives until after each statement has run.
        const std::vector<uint8_t> tiles = tarkel::packTiles(entry.raster);
        const int bytes = tarkel::tileBytes(entry.raster.channels());
        if (!insertRows(m + "$img (blk$img,rid$img)", 2, static_cast<size_t>(tarkel::tileCount(entry.raster.size())),
                        [&](sqlite3_stmt* st, int at, size_t i) {
                            sqlite3_bind_blob(st, at, tiles.data() + i * static_cast<size_t>(bytes), bytes,
                                              SQLITE_STATIC);
                            sqlite3_bind_int(st, at + 1, rid);
                        }))
            return false;
        const std::vector<const tarkel::Contour*> outlines = outlinesOf(entry);
        if (!outlines.empty()) {
            if (!insertRows(m + "$cnt (col$cnt,tot$cnt,rid$cnt)", 3, outlines.size(),
                            [&](sqlite3_stmt* st, int at, size_t i) {
                                sqlite3_bind_int(st, at, outlines[i]->colour);
                                sqlite3_bind_int(st, at + 1, static_cast<int>(outlines[i]->points.size()));
                                sqlite3_bind_int(st, at + 2, rid);
                            }))
                return false;
            // One writer holds the file: the rows of one statement get consecutive ids.
            const int firstId =
                static_cast<int>(sqlite3_last_insert_rowid(db_)) - static_cast<int>(outlines.size()) + 1;
            // Each point is paired with the id of its contour. For example, if the last rowid is
            // 1050 after 50 contour rows, firstId is 1001 and contour i gets 1001 + i; with 2000
            // points the vertex rows go out as 20 statements of 100.
            std::vector<std::pair<const cv::Point*, int>> points;
            for (size_t i = 0; i < outlines.size(); ++i)
                for (const cv::Point& p : outlines[i]->points)
                    points.emplace_back(&p, firstId + static_cast<int>(i));
            if (!insertRows(m + "$vtx (x$vtx,y$vtx,rid$vtx)", 3, points.size(),
                            [&](sqlite3_stmt* st, int at, size_t i) {
                                sqlite3_bind_int(st, at, points[i].first->x);
                                sqlite3_bind_int(st, at + 1, points[i].first->y);
                                sqlite3_bind_int(st, at + 2, points[i].second);
                            }))
                return false;
        }
        return exec("commit");
    }

    // The selects run inside one transaction, so the master, tile and contour reads see the same
    // state of the file.
    bool load(const std::string& m, const std::string& tag, tarkel::ImageEntry& entry) override
    {
        if (!exec("begin"))
            return false;
        sqlite3_stmt* master = statement("select id,w,h,bp from " + m + " where tag = ?");
        sqlite3_stmt* tiles = statement("select blk$img from " + m + "$img where rid$img = ? order by id$img");
        if (!master || !tiles)
            return false;
        sqlite3_bind_text(master, 1, tag.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(master) != SQLITE_ROW)
            return fail("no record " + tag);
        const int rid = sqlite3_column_int(master, 0);
        // The height comes from column 2 and the width from column 1, because cv::Mat takes rows
        // before columns; the bp column gives the channel count.
        entry.raster = cv::Mat(sqlite3_column_int(master, 2), sqlite3_column_int(master, 1),
                               CV_8UC(sqlite3_column_int(master, 3)));
        // Cached statements are reset after use, so the next load can bind them again.
        sqlite3_reset(master);
        const int bytes = tarkel::tileBytes(entry.raster.channels());
        sqlite3_bind_int(tiles, 1, rid);
        int index = 0;
        // The tiles come in id order, which is the order they were saved, so they are unpacked at
        // 0, 1, 2 and so on. A blob of the wrong size or a total other than tileCount (256 for 512
        // x 512) fails.
        while (sqlite3_step(tiles) == SQLITE_ROW) {
            if (sqlite3_column_bytes(tiles, 0) != bytes)
                return fail("tile of another size");
            tarkel::unpackTile(entry.raster, index++, static_cast<const uint8_t*>(sqlite3_column_blob(tiles, 0)));
        }
        sqlite3_reset(tiles);
        if (index != tarkel::tileCount(entry.raster.size()))
            return fail("tiles missing");
        // For a master created without contours, or one this object never created, contours_ gives
        // false and the contour tables are not read.
        if (contours_[m]) {
            sqlite3_stmt* contours =
                statement("select id$cnt,col$cnt,tot$cnt from " + m + "$cnt where rid$cnt = ? order by id$cnt");
            sqlite3_stmt* points = statement("select x$vtx,y$vtx from " + m + "$vtx where rid$vtx = ? order by id$vtx");
            if (!contours || !points)
                return false;
            sqlite3_bind_int(contours, 1, rid);
            // For each contour the cached points statement is bound to that contour's id and reset
            // afterwards. tot$cnt is used only to reserve room.
            while (sqlite3_step(contours) == SQLITE_ROW) {
                tarkel::Contour c;
                c.colour = sqlite3_column_int(contours, 1);
                c.points.reserve(static_cast<size_t>(sqlite3_column_int(contours, 2)));
                sqlite3_bind_int(points, 1, sqlite3_column_int(contours, 0));
                while (sqlite3_step(points) == SQLITE_ROW)
                    c.points.emplace_back(sqlite3_column_int(points, 0), sqlite3_column_int(points, 1));
                sqlite3_reset(points);
                entry.contours.push_back(std::move(c));
            }
            sqlite3_reset(contours);
        }
        return exec("commit");
    }

    // The tables are dropped children before the master. "if exists" lets tables that were never
    // made pass, and the other errors are not returned.
    void dropTables(const std::string& m) override
    {
        for (const char* suffix : {"$vtx", "$cnt", "$img", ""})
            exec("drop table if exists " + m + suffix);
    }

    std::string error() const override { return error_; }

private:
    // fail always returns false, so callers can write return fail(...) and roll back in the same
    // step.
    bool fail(const std::string& what)
    {
        error_ = what;
        exec("rollback");
        return false;
    }
    // sqlite3_exec allocates the message, which is freed here with sqlite3_free; with no message,
    // the handle's last error is used.
    bool exec(const std::string& sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
            return true;
        error_ = sql + ": " + (message ? message : sqlite3_errmsg(db_));
        sqlite3_free(message);
        return false;
    }
    // Rows by statements of up to 100 rows each, prepared once per size and kept: a statement per
    // row costs SQLite a run of its virtual machine per row, about half again the time of a save.
    bool insertRows(const std::string& tableAndColumns, int columns, size_t count,
                    const std::function<void(sqlite3_stmt*, int, size_t)>& bindRow)
    {
        // For three columns one row's marks are "(?,?,?)". The rows go in chunks of at most 100,
        // so 250 rows give 100, 100 and 50, and each different chunk size is prepared once. Row
        // r's parameters start at r * columns + 1, so row 2 of three columns starts at ?7. A count
        // of 0 sends nothing and succeeds.
        constexpr size_t kRows = 100;
        std::string marks = "(?";
        for (int c = 1; c < columns; ++c)
            marks += ",?";
        marks += ")";
        for (size_t first = 0; first < count;) {
            const size_t rows = std::min(kRows, count - first);
            std::string sql = "insert into " + tableAndColumns + " values " + marks;
            for (size_t r = 1; r < rows; ++r)
                sql += "," + marks;
            sqlite3_stmt* st = statement(sql);
            if (!st)
                return false;
            for (size_t r = 0; r < rows; ++r)
                bindRow(st, static_cast<int>(r) * columns + 1, first + r);
            if (!stepDone(st))
                return false;
            first += rows;
        }
        return true;
    }
    // Prepared once, kept for the run.
    sqlite3_stmt* statement(const std::string& sql)
    {
        // The cache is keyed by the full SQL text, so the same text always gives the same
        // statement, and every caller must reset it after stepping. A failed prepare is not
        // cached, so it is tried again next time.
        auto at = statements_.find(sql);
        if (at != statements_.end())
            return at->second;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            error_ = sql + ": " + sqlite3_errmsg(db_);
            return nullptr;
        }
        return statements_[sql] = st;
    }
    // The statement is reset whether or not the step worked, so the cached statement stays usable.
    // Any result other than SQLITE_DONE, including a returned row, rolls back.
    bool stepDone(sqlite3_stmt* st)
    {
        const bool done = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
        return done || fail(sqlite3_errmsg(db_));
    }

    // statements_ owns every prepared statement until the destructor finalizes them. error_ holds
    // the last message and is never cleared.
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
    std::map<std::string, bool> contours_;
    std::string error_;
};

// Rows for COPY ... (format binary): big-endian fields after a fixed header.
struct CopyRows {
    // This is the fixed 19-byte header of binary COPY data. The length is given because the
    // literal contains zero bytes that would otherwise end the string.
    std::string bytes{"PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0", 19};
    // Each row starts with its field count and must be followed by exactly that many fields.
    void begin(int16_t fields) { put16(fields); }
    // A field is its byte length followed by its bytes, in network order: 4, then the value.
    void integer(int32_t value)
    {
        put32(4);
        put32(static_cast<uint32_t>(value));
    }
    void binary(const uint8_t* data, size_t size)
    {
        put32(static_cast<uint32_t>(size));
        bytes.append(reinterpret_cast<const char*>(data), size);
    }
    // The -1 trailer ends the data. copy() appends it, so each CopyRows is sent once.
    void end() { put16(-1); }
    void put16(int16_t v)
    {
        const uint16_t n = htons(static_cast<uint16_t>(v));
        bytes.append(reinterpret_cast<const char*>(&n), 2);
    }
    void put32(uint32_t v)
    {
        const uint32_t n = htonl(v);
        bytes.append(reinterpret_cast<const char*>(&n), 4);
    }
};

// Binary int4 results come in network order; memcpy reads them from any alignment.
int32_t bigEndian32(const char* at)
{
    uint32_t v = 0;
    std::memcpy(&v, at, 4);
    return static_cast<int32_t>(ntohl(v));
}

// libpq: bulk rows go by COPY in binary, the server's own fastest way in; results come back in
// binary. A handful of round trips per image.
class PostgresBaseline final : public EngineBaseline {
public:
    // The connection is made here, and a failure's message goes to error_, which the caller
    // checks. The notice processor drops server notices such as the one from drop table if exists,
    // so they do not reach the output.
    explicit PostgresBaseline(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str()))
    {
        if (PQstatus(conn_) != CONNECTION_OK)
            error_ = PQerrorMessage(conn_);
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);  // "does not exist, skipping"
    }
    ~PostgresBaseline() override { PQfinish(conn_); }

    bool createTables(const std::string& m, bool contours) override
    {
        contours_[m] = contours;
        for (const std::string& sql : createStatements(Dialect::PostgreSql, m, contours))
            if (!command(sql))
                return false;
        return true;
    }

    // The parameters are sent as text, and "returning id" gives the master id in the same round
    // trip; anything but exactly one id fails.
    bool save(const std::string& m, const std::string& tag, const tarkel::ImageEntry& entry) override
    {
        if (!command("begin"))
            return false;
        const std::string w = std::to_string(entry.raster.cols), h = std::to_string(entry.raster.rows),
                          bp = std::to_string(entry.raster.channels());
        std::vector<int32_t> ids;
        if (!query("insert into " + m + " (tag,w,h,bp) values ($1,$2,$3,$4) returning id",
                   {tag.c_str(), w.c_str(), h.c_str(), bp.c_str()}, ids) ||
            ids.size() != 1)
            return fail("master row");
        const int32_t rid = ids[0];
        const std::vector<uint8_t> tiles = tarkel::packTiles(entry.raster);
        const size_t bytes = static_cast<size_t>(tarkel::tileBytes(entry.raster.channels()));
        // One COPY row per tile, holding its blob and the master id.
        CopyRows tileRows;
        for (size_t i = 0; i < tiles.size() / bytes; ++i) {
            tileRows.begin(2);
            tileRows.binary(tiles.data() + i * bytes, bytes);
            tileRows.integer(rid);
        }
        if (!copy("copy " + m + "$img (blk$img,rid$img) from stdin (format binary)", tileRows))
            return false;
        const std::vector<const tarkel::Contour*> outlines = outlinesOf(entry);
        if (!outlines.empty()) {
            CopyRows contourRows;
            for (const tarkel::Contour* c : outlines) {
                contourRows.begin(3);
                contourRows.integer(c->colour);
                contourRows.integer(static_cast<int32_t>(c->points.size()));
                contourRows.integer(rid);
            }
            // COPY gives no ids back, so the contour ids are read back for this master in id
            // order. ids[i] is paired with outlines[i], so the ids must rise in the order the rows
            // were copied, and their number must match.
            const std::string r = std::to_string(rid);
            ids.clear();
            if (!copy("copy " + m + "$cnt (col$cnt,tot$cnt,rid$cnt) from stdin (format binary)", contourRows) ||
                !query("select id$cnt from " + m + "$cnt where rid$cnt = $1 order by id$cnt", {r.c_str()}, ids) ||
                ids.size() != outlines.size())
                return fail("contour ids");
            CopyRows pointRows;
            for (size_t i = 0; i < outlines.size(); ++i)
                for (const cv::Point& p : outlines[i]->points) {
                    pointRows.begin(3);
                    pointRows.integer(p.x);
                    pointRows.integer(p.y);
                    pointRows.integer(ids[i]);
                }
            if (!copy("copy " + m + "$vtx (x$vtx,y$vtx,rid$vtx) from stdin (format binary)", pointRows))
                return false;
        }
        return command("commit");
    }

    bool load(const std::string& m, const std::string& tag, tarkel::ImageEntry& entry) override
    {
        if (!command("begin"))
            return false;
        // Results come back in binary, so integers are decoded with bigEndian32 and not parsed as
        // text.
        PGresult* master = run("select id,w,h,bp from " + m + " where tag = $1", {tag.c_str()});
        if (!master || PQntuples(master) != 1) {
            PQclear(master);
            return fail("no record " + tag);
        }
        const int32_t rid = bigEndian32(PQgetvalue(master, 0, 0));
        entry.raster = cv::Mat(bigEndian32(PQgetvalue(master, 0, 2)), bigEndian32(PQgetvalue(master, 0, 1)),
                               CV_8UC(PQgetvalue(master, 0, 3)[0] - '0'));
        PQclear(master);
        const std::string r = std::to_string(rid);
        // The tile count must equal tileCount, and the loop stops at the first tile whose length
        // is not bytes.
        PGresult* tiles = run("select blk$img from " + m + "$img where rid$img = $1 order by id$img", {r.c_str()});
        const int count = tiles ? PQntuples(tiles) : 0;
        const int bytes = tarkel::tileBytes(entry.raster.channels());
        bool whole = tiles && count == tarkel::tileCount(entry.raster.size());
        for (int i = 0; whole && i < count; ++i) {
            whole = PQgetlength(tiles, i, 0) == bytes;
            if (whole)
                tarkel::unpackTile(entry.raster, i, reinterpret_cast<const uint8_t*>(PQgetvalue(tiles, i, 0)));
        }
        PQclear(tiles);
        if (!whole)
            return fail("tiles");
        if (contours_[m]) {
            PGresult* contours =
                run("select id$cnt,col$cnt,tot$cnt from " + m + "$cnt where rid$cnt = $1 order by id$cnt", {r.c_str()});
            if (!contours)
                return fail("contours");
            // All the point rows of this image come in one query whose id list is an array literal
            // such as "{1001,1002}". Ordering by contour id, and then by point id, lets one cursor
            // walk the points contour by contour.
            std::string ids = "{";
            for (int i = 0; i < PQntuples(contours); ++i)
                ids += (i ? "," : "") + std::to_string(bigEndian32(PQgetvalue(contours, i, 0)));
            ids += "}";
            PGresult* points = run(
                "select x$vtx,y$vtx,rid$vtx from " + m + "$vtx where rid$vtx = any($1::int[]) order by rid$vtx,id$vtx",
                {ids.c_str()});
            if (!points) {
                PQclear(contours);
                return fail("points");
            }
            int point = 0;
            for (int i = 0; i < PQntuples(contours); ++i) {
                tarkel::Contour c;
                const int32_t id = bigEndian32(PQgetvalue(contours, i, 0));
                c.colour = bigEndian32(PQgetvalue(contours, i, 1));
                c.points.reserve(static_cast<size_t>(bigEndian32(PQgetvalue(contours, i, 2))));
                // The points are taken while their contour id equals the current contour's, which
                // works because both results are ordered by contour id.
                for (; point < PQntuples(points) && bigEndian32(PQgetvalue(points, point, 2)) == id; ++point)
                    c.points.emplace_back(bigEndian32(PQgetvalue(points, point, 0)),
                                          bigEndian32(PQgetvalue(points, point, 1)));
                entry.contours.push_back(std::move(c));
            }
            PQclear(points);
            PQclear(contours);
        }
        return command("commit");
    }

    void dropTables(const std::string& m) override
    {
        for (const char* suffix : {"$vtx", "$cnt", "$img", ""})
            command("drop table if exists " + m + suffix);
    }

    std::string error() const override { return error_; }
    // This is the pid of the baseline's own backend, so its server time is measured apart from
    // Tarkel's connection.
    int serverPid() const override { return PQbackendPID(conn_); }

private:
    // The first message is kept, so an error already set by command, run or copy is not replaced
    // by the caller's shorter one. The rollback's result is discarded.
    bool fail(const std::string& what)
    {
        if (error_.empty())
            error_ = what;
        PGresult* r = PQexec(conn_, "rollback");
        PQclear(r);
        return false;
    }
    // Only PGRES_COMMAND_OK counts, so a statement that returns rows fails here and goes through
    // run instead.
    bool command(const std::string& sql)
    {
        PGresult* r = PQexec(conn_, sql.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok)
            error_ = sql + ": " + PQresultErrorMessage(r);
        PQclear(r);
        return ok;
    }
    // Text parameters, binary results; null (with the error kept) on failure.
    PGresult* run(const std::string& sql, const std::vector<const char*>& params)
    {
        PGresult* r = PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr, params.data(), nullptr,
                                   nullptr, 1);
        if (PQresultStatus(r) == PGRES_TUPLES_OK)
            return r;
        error_ = sql + ": " + PQresultErrorMessage(r);
        PQclear(r);
        return nullptr;
    }
    // The values are appended to column without clearing it, which is why save clears ids before
    // reusing it.
    bool query(const std::string& sql, const std::vector<const char*>& params, std::vector<int32_t>& column)
    {
        PGresult* r = run(sql, params);
        if (!r)
            return false;
        for (int i = 0; i < PQntuples(r); ++i)
            column.push_back(bigEndian32(PQgetvalue(r, i, 0)));
        PQclear(r);
        return true;
    }
    // copy appends the trailer, starts the COPY, sends the whole buffer in one call, and ends the
    // data before reading the command's result.
    bool copy(const std::string& sql, CopyRows& rows)
    {
        rows.end();
        PGresult* r = PQexec(conn_, sql.c_str());
        const bool started = PQresultStatus(r) == PGRES_COPY_IN;
        PQclear(r);
        if (!started || PQputCopyData(conn_, rows.bytes.data(), static_cast<int>(rows.bytes.size())) != 1 ||
            PQputCopyEnd(conn_, nullptr) != 1)
            return fail(sql + ": " + PQerrorMessage(conn_));
        r = PQgetResult(conn_);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok)
            error_ = sql + ": " + PQresultErrorMessage(r);
        PQclear(r);
        // libpq needs every pending result read until null before the connection takes its next
        // command.
        while ((r = PQgetResult(conn_)))
            PQclear(r);
        return ok || fail(sql);
    }

    // conn_ is owned and finished in the destructor. contours_ and error_ work as they do in the
    // SQLite class.
    PGconn* conn_;
    std::map<std::string, bool> contours_;
    std::string error_;
};

// A libpq connection string value, quoted.
std::string quoted(const std::string& value)
{
    // A backslash is put before each quote and backslash, and the value is wrapped in single
    // quotes, so a value with spaces such as "a b" reaches libpq whole as 'a b'.
    std::string q = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + "'";
}

}  // namespace

std::unique_ptr<EngineBaseline> engineBaseline(const std::string& odbc)
{
    // The driver name is lowercased and searched for "sqlite" first; "psqlodbc" or "postgresql"
    // selects libpq, and any other driver gives null.
    std::string driver = attribute(odbc, "Driver");
    for (char& c : driver)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (driver.find("sqlite") != std::string::npos)
        return std::make_unique<SqliteBaseline>(attribute(odbc, "Database"));
    if (driver.find("psqlodbc") == std::string::npos && driver.find("postgresql") == std::string::npos)
        return nullptr;
    std::string conninfo;
    // Each ODBC attribute present becomes the matching libpq keyword. Absent ones are left out, so
    // libpq uses its defaults for them.
    for (auto [odbcName, pqName] :
         {std::pair{"Servername", "host"}, std::pair{"Port", "port"}, std::pair{"Database", "dbname"},
          std::pair{"Username", "user"}, std::pair{"Password", "password"}}) {
        const std::string value = attribute(odbc, odbcName);
        if (!value.empty())
            conninfo += std::string(pqName) + "=" + quoted(value) + " ";
    }
    return std::make_unique<PostgresBaseline>(conninfo);
}

}  // namespace bench
