#include "database/sql_statements.h"

#include <sqlext.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#include "database/raster_tiles.h"
#include "document/text_limits.h"

namespace tarkel {

namespace {

constexpr SQLULEN kTagColumnSize = 30;
constexpr SQLLEN kStringBytes = 260;
// Rows read in one fetch: enough to spare the round trips of a server, small enough for a few
// megabytes of buffer.
constexpr size_t kRowsPerBlock = 256;
// Rows written by one statement: a few hundred parameters, well within what the databases take
// (SQL Server the fewest, 2,100).
constexpr size_t kRowsPerInsert = 100;

// Two hex digits (either case) per byte of `bytes`, whose size is a multiple of 16 as every
// tile's is; false for anything else. Sixteen bytes at a time in vectors of bytes: a load
// decodes every byte of every tile.
bool decodeHex(const char* text, std::vector<uint8_t>& bytes)
{
    using Bytes = uint8_t __attribute__((vector_size(16)));
    if (bytes.size() % sizeof(Bytes) != 0)
        return false;
    Bytes bad{};
    for (size_t at = 0; at < bytes.size(); at += sizeof(Bytes)) {
        Bytes first, second;
        std::memcpy(&first, text + 2 * at, sizeof first);
        std::memcpy(&second, text + 2 * at + sizeof first, sizeof second);
        const Bytes high =
            __builtin_shufflevector(first, second, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        const Bytes low =
            __builtin_shufflevector(first, second, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
        // Digits and letters of either case; a letter's value is its low four bits and 9.
        auto bad1 = [](Bytes d) { return ~((Bytes)(d - '0' < 10) | (Bytes)((d | 0x20) - 'a' < 6)); };
        auto value = [](Bytes d) { return (d & 0xF) + (d >> 6) * 9; };
        bad |= bad1(high) | bad1(low);
        const Bytes decoded = (Bytes)(value(high) << 4) | value(low);
        std::memcpy(bytes.data() + at, &decoded, sizeof decoded);
    }
    for (size_t i = 0; i < sizeof(Bytes); ++i)
        if (bad[i])
            return false;
    return true;
}

bool executed(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA; }

bool bindTag(DatabaseLink& link, SQLHSTMT st, const std::string& tag, SQLLEN& length)
{
    length = static_cast<SQLLEN>(tag.size());
    return !reportOdbcError(link, SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, kTagColumnSize, 0,
                                                   const_cast<char*>(tag.c_str()), length, &length));
}

bool bindIntegers(DatabaseLink& link, SQLHSTMT st, SQLUSMALLINT number, int32_t* values, SQLLEN* lengths)
{
    return !reportOdbcError(link, SQLBindParameter(st, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, values,
                                                   sizeof(int32_t), lengths));
}

bool setStatementAttr(DatabaseLink& link, SQLHSTMT st, SQLINTEGER attribute, SQLULEN value)
{
    return !reportOdbcError(link, SQLSetStmtAttr(st, attribute, reinterpret_cast<SQLPOINTER>(value), 0));
}

// Runs a query; on a failed execution reports it or, quietly, undoes the open transaction.
bool runQuery(DatabaseLink& link, SQLHSTMT st, const std::string& sql, OnFailure onFailure)
{
    SQLRETURN rc = SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS);
    if (executed(rc))
        return true;
    if (onFailure == OnFailure::Report)
        reportOdbcError(link, rc);
    else
        rollbackWork(link);
    return false;
}

// One column of a multi-row insert: its values one after the other, `width` bytes each.
struct InsertColumn {
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    SQLLEN width;
    const uint8_t* values;
};

InsertColumn integerColumn(const std::vector<int32_t>& values)
{
    return {SQL_C_SLONG, SQL_INTEGER, sizeof(int32_t), reinterpret_cast<const uint8_t*>(values.data())};
}

InsertColumn blobColumn(const std::vector<uint8_t>& values, int width)
{
    return {SQL_C_BINARY, SQL_BINARY, width, values.data()};
}

// Multi-row inserts kept prepared on a link: enough for the statement sizes (below) of every
// part table of a few master tables.
constexpr size_t kKeptInserts = 48;

// The insert of `rows` rows of `sql` kept on the link, prepared and bound to its buffers at its
// first use; null (reported) when that fails.
KeptInsert* keptInsert(DatabaseLink& link, const std::string& sql, const std::vector<InsertColumn>& columns,
                       size_t rows)
{
    const std::string text = insertRowsSql(sql, rows);
    // The same text may take tiles of another size: a table's blob width is not checked by SQLite.
    auto sameWidths = [&](const KeptInsert& k) {
        return std::equal(k.widths.begin(), k.widths.end(), columns.begin(), columns.end(),
                          [](SQLLEN w, const InsertColumn& c) { return w == c.width; });
    };
    for (KeptInsert& k : link.keptInserts)
        if (k.sql == text && sameWidths(k))
            return &k;
    if (link.keptInserts.size() == kKeptInserts) {
        SQLFreeHandle(SQL_HANDLE_STMT, link.keptInserts.front().handle);
        link.keptInserts.pop_front();
    }
    KeptInsert k;
    k.sql = text;
    for (const InsertColumn& c : columns) {
        k.staging.emplace_back(rows * static_cast<size_t>(c.width));
        k.widths.push_back(c.width);
    }
    if (reportOdbcError(link, SQLAllocHandle(SQL_HANDLE_STMT, link.connection, &k.handle)))
        return nullptr;
    // Kept first, so the handle is freed with the others whatever happens next. The list keeps
    // its elements in place: the driver holds the addresses of their buffers.
    KeptInsert& kept = link.keptInserts.emplace_back(std::move(k));
    link.statement = kept.handle;
    if (reportOdbcError(link, SQLPrepare(kept.handle, (SQLCHAR*)text.c_str(), SQL_NTS)))
        return nullptr;
    SQLUSMALLINT number = 1;
    for (size_t row = 0; row < rows; ++row)
        for (size_t c = 0; c < columns.size(); ++c, ++number) {
            const SQLLEN width = kept.widths[c];
            if (reportOdbcError(link, SQLBindParameter(kept.handle, number, SQL_PARAM_INPUT, columns[c].cType,
                                                       columns[c].sqlType, static_cast<SQLULEN>(width), 0,
                                                       kept.staging[c].data() + row * static_cast<size_t>(width), width,
                                                       &kept.widths[c])))
                return nullptr;
        }
    link.statement = SQL_NULL_HSTMT;
    return &kept;
}

// Inserts `count` rows with the single-row insert `sql`: kRowsPerInsert rows a statement (its row
// of markers repeated), the rest in statements of 64, 32, ... rows. These few sizes are kept
// prepared on the link, and the rows are copied into their buffers: the drivers pay for each
// parameter set of an array about as much as for a statement, binding costs a call through the
// driver manager per parameter, and preparing a long insert about as much as running it.
bool insertRows(DatabaseLink& link, const std::string& sql, const std::vector<InsertColumn>& columns, size_t count)
{
    if (!isConnected(link))
        return false;
    for (size_t first = 0; first < count;) {
        size_t rows = std::min(kRowsPerInsert, count - first);
        if (rows < kRowsPerInsert)
            rows = size_t{1} << (std::bit_width(rows) - 1);
        KeptInsert* k = keptInsert(link, sql, columns, rows);
        if (!k)
            return false;
        for (size_t c = 0; c < columns.size(); ++c)
            std::copy_n(columns[c].values + first * static_cast<size_t>(k->widths[c]),
                        rows * static_cast<size_t>(k->widths[c]), k->staging[c].data());
        link.statement = k->handle;
        SQLRETURN rc = SQLExecute(k->handle);
        if (!executed(rc) && reportOdbcError(link, rc))
            return false;  // the kept inserts are gone with the connection
        link.statement = SQL_NULL_HSTMT;
        first += rows;
    }
    return true;
}

// The text of an array of integers, "{1,-2,3}".
std::string integerArray(const std::vector<int32_t>& values)
{
    std::string text(values.size() * 12 + 2, '\0');
    char* at = text.data();
    *at++ = '{';
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            *at++ = ',';
        at = std::to_chars(at, text.data() + text.size(), values[i]).ptr;
    }
    *at++ = '}';
    text.resize(static_cast<size_t>(at - text.data()));
    return text;
}

// A parameter of an insert at once: the text of an array, or binary bytes.
struct WholeValue {
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    const void* data;
    size_t bytes;
};

WholeValue arrayValue(const std::string& text) { return {SQL_C_CHAR, SQL_LONGVARCHAR, text.data(), text.size()}; }

// Runs an insert whose markers each take one value holding every row.
bool insertAtOnce(DatabaseLink& link, const std::string& sql, const std::vector<WholeValue>& values)
{
    StatementHandle st(link);
    if (!st.valid())
        return false;
    std::vector<SQLLEN> lengths(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        lengths[i] = static_cast<SQLLEN>(values[i].bytes);
        if (reportOdbcError(link, SQLBindParameter(st.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                                                   values[i].cType, values[i].sqlType, values[i].bytes, 0,
                                                   const_cast<void*>(values[i].data), lengths[i], &lengths[i])))
            return false;
    }
    SQLRETURN rc = SQLExecDirect(st.get(), (SQLCHAR*)sql.c_str(), SQL_NTS);
    return executed(rc) || !reportOdbcError(link, rc);
}

}  // namespace

bool executeSql(DatabaseLink& link, const std::string& sql, const std::string* tag)
{
    StatementHandle st(link);
    if (!st.valid())
        return false;
    SQLLEN tagLength = 0;
    if (tag && !bindTag(link, st.get(), *tag, tagLength))
        return false;
    SQLRETURN rc = SQLExecDirect(st.get(), (SQLCHAR*)sql.c_str(), SQL_NTS);
    return executed(rc) || !reportOdbcError(link, rc);
}

std::optional<std::vector<int32_t>> queryIntegers(DatabaseLink& link, const std::string& sql, const std::string* tag,
                                                  OnFailure onFailure)
{
    StatementHandle st(link);
    if (!st.valid())
        return std::nullopt;
    SQLLEN tagLength = 0;
    if (tag && !bindTag(link, st.get(), *tag, tagLength))
        return std::nullopt;
    if (!runQuery(link, st.get(), sql, onFailure))
        return std::nullopt;
    std::vector<int32_t> values;
    for (;;) {
        SQLRETURN rc = SQLFetch(st.get());
        if (rc == SQL_NO_DATA)
            break;
        int32_t value = 0;
        SQLLEN length = 0;
        if (reportOdbcError(link, rc) ||
            reportOdbcError(link, SQLGetData(st.get(), 1, SQL_C_SLONG, &value, sizeof value, &length)))
            return std::nullopt;
        if (length == SQL_NULL_DATA)
            return std::nullopt;
        values.push_back(value);
    }
    if (values.empty())
        return std::nullopt;
    return values;
}

std::optional<std::vector<std::string>> queryStrings(DatabaseLink& link, const std::string& sql, OnFailure onFailure)
{
    StatementHandle st(link);
    if (!st.valid() || !runQuery(link, st.get(), sql, onFailure))
        return std::nullopt;
    std::vector<std::string> values;
    for (;;) {
        SQLRETURN rc = SQLFetch(st.get());
        if (rc == SQL_NO_DATA)
            break;
        char text[kStringBytes] = {};
        SQLLEN length = 0;
        if (reportOdbcError(link, rc) ||
            reportOdbcError(link, SQLGetData(st.get(), 1, SQL_C_CHAR, text, sizeof text, &length)))
            return std::nullopt;
        if (length == SQL_NULL_DATA)
            return std::nullopt;
        std::string value = trimmedText(text);
        if (!value.empty())
            values.push_back(value);
    }
    if (values.empty())
        return std::nullopt;
    return values;
}

bool insertTiles(DatabaseLink& link, const std::string& m, Part part, const cv::Mat& raster, int rid)
{
    const std::vector<uint8_t> tiles = packTiles(raster);
    const size_t count = static_cast<size_t>(tileCount(raster.size()));
    const int bytes = tileBytes(raster.channels());
    if (movesRowsAtOnce(link.dialect))
        return insertAtOnce(link, insertTilesAtOnceSql(m, part, rid, static_cast<int>(count), bytes),
                            {{SQL_C_BINARY, SQL_LONGVARBINARY, tiles.data(), tiles.size()}});
    const std::vector<int32_t> rids(count, rid);
    return insertRows(link, insertTileSql(link.dialect, m, part), {blobColumn(tiles, bytes), integerColumn(rids)},
                      count);
}

int readTiles(DatabaseLink& link, const std::string& m, Part part, int rid, cv::Mat& raster)
{
    StatementHandle st(link);
    if (!st.valid())
        return -1;
    const size_t bytes = static_cast<size_t>(tileBytes(raster.channels()));
    const SQLLEN hexChars = static_cast<SQLLEN>(2 * bytes), hexBytes = hexChars + 1;
    const int count = tileCount(raster.size());
    std::vector<char> block(kRowsPerBlock * static_cast<size_t>(hexBytes));
    std::vector<SQLLEN> lengths(kRowsPerBlock);
    std::vector<uint8_t> tile(bytes);
    SQLULEN fetched = 0;
    if (!setStatementAttr(link, st.get(), SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN) ||
        !setStatementAttr(link, st.get(), SQL_ATTR_ROW_ARRAY_SIZE, kRowsPerBlock) ||
        reportOdbcError(link, SQLSetStmtAttr(st.get(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)) ||
        !runQuery(link, st.get(), selectTilesSql(link.dialect, m, part, rid), OnFailure::Report) ||
        reportOdbcError(link, SQLBindCol(st.get(), 1, SQL_C_CHAR, block.data(), hexBytes, lengths.data())))
        return -1;
    int index = 0;
    for (;;) {
        SQLRETURN rc = SQLFetch(st.get());
        if (rc == SQL_NO_DATA)
            break;
        if (reportOdbcError(link, rc))
            return -1;
        for (SQLULEN row = 0; row < fetched; ++row, ++index) {
            if (index >= count || lengths[row] != hexChars ||
                !decodeHex(block.data() + row * static_cast<size_t>(hexBytes), tile))
                return -1;
            unpackTile(raster, index, tile.data());
        }
    }
    return index;
}

bool insertContourRows(DatabaseLink& link, const std::string& m, int rid, const std::vector<const Contour*>& outlines)
{
    std::vector<int32_t> colours, totals;
    for (const Contour* c : outlines) {
        colours.push_back(c->colour);
        totals.push_back(static_cast<int32_t>(c->points.size()));
    }
    if (movesRowsAtOnce(link.dialect))
        return insertAtOnce(link, insertContoursAtOnceSql(m, rid),
                            {arrayValue(integerArray(colours)), arrayValue(integerArray(totals))});
    const std::vector<int32_t> rids(outlines.size(), rid);
    return insertRows(link, insertContourSql(link.dialect, m),
                      {integerColumn(colours), integerColumn(totals), integerColumn(rids)}, outlines.size());
}

bool insertVertices(DatabaseLink& link, const std::string& m, const std::vector<int32_t>& contourIds,
                    const std::vector<const Contour*>& outlines)
{
    // The points of every outline in one go: the statements of an image are few, whatever the
    // number of its contours.
    std::vector<int32_t> xs, ys, ids;
    for (size_t i = 0; i < outlines.size(); ++i)
        for (const cv::Point& p : outlines[i]->points) {
            xs.push_back(p.x);
            ys.push_back(p.y);
            ids.push_back(contourIds[i]);
        }
    if (movesRowsAtOnce(link.dialect))
        return insertAtOnce(
            link, insertVerticesAtOnceSql(m),
            {arrayValue(integerArray(xs)), arrayValue(integerArray(ys)), arrayValue(integerArray(ids))});
    return insertRows(link, insertVertexSql(link.dialect, m),
                      {integerColumn(xs), integerColumn(ys), integerColumn(ids)}, xs.size());
}

bool insertLabels(DatabaseLink& link, int rid, const std::vector<Label>& labels, const std::string& sql)
{
    StatementHandle st(link);
    if (!st.valid())
        return false;
    int32_t x = 0, y = 0, id = rid;
    // 71 characters of up to four bytes each.
    char text[kMaxLabelCharacters * 4 + 1] = {};
    SQLLEN xLength = sizeof x, yLength = sizeof y, textLength = 0, idLength = sizeof id;
    if (reportOdbcError(link, SQLPrepare(st.get(), (SQLCHAR*)sql.c_str(), SQL_NTS)) ||
        !bindIntegers(link, st.get(), 1, &x, &xLength) || !bindIntegers(link, st.get(), 2, &y, &yLength) ||
        reportOdbcError(link, SQLBindParameter(st.get(), 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                               kMaxLabelCharacters, 0, text, sizeof text, &textLength)) ||
        !bindIntegers(link, st.get(), 4, &id, &idLength))
        return false;
    for (const Label& label : labels) {
        x = label.x;
        y = label.y;
        std::string fitted = label.text;
        fitLabelText(fitted);
        fitted.resize(std::min(fitted.size(), sizeof text - 1));  // only for bytes that are no UTF-8
        textLength = static_cast<SQLLEN>(fitted.size());
        std::copy_n(fitted.data(), fitted.size(), text);
        SQLRETURN rc = SQLExecute(st.get());
        if (!executed(rc) && reportOdbcError(link, rc))
            return false;
    }
    return true;
}

}  // namespace tarkel
