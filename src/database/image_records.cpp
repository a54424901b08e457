#include "database/image_records.h"

#include <sqlext.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <numeric>
#include <system_error>

#include "database/raster_tiles.h"
#include "database/result_records.h"
#include "database/sql_statements.h"
#include "document/raster_limits.h"
#include "document/text_limits.h"
#include "document/user_interface.h"

namespace tarkel {

namespace {

constexpr std::array<Part, 5> kParts = {Part::Contours, Part::Vertices, Part::Labels, Part::Raster, Part::Mask};

// Which of the master's tables the database has.
struct TablesPresent {
    bool master = false;
    std::array<bool, kParts.size()> parts{};
    bool& has(Part p) { return parts[static_cast<size_t>(p)]; }
};

// One query rather than a listing of the tables, which costs the drivers a catalog search.
bool readTablesPresent(DatabaseLink& link, const std::string& m, TablesPresent& present)
{
    auto flags = queryIntegers(link, selectTablesPresentSql(link.dialect, m), nullptr, OnFailure::Report);
    if (!flags || flags->size() != 1)
        return false;
    present.master = (flags->front() & 1) != 0;
    for (Part p : kParts)
        present.has(p) = (flags->front() & (2 << static_cast<int>(p))) != 0;
    return true;
}

// After a query of the master table failed quietly, which it does for want of the table: when
// the database cannot be read at all (a file that is not a database, say), the catalog query
// reports the driver's message as a save does, and the link closes.
void reportUnreadableDatabase(DatabaseLink& link, const std::string& m)
{
    TablesPresent present;
    if (isConnected(link) && readTablesPresent(link, m, present))
        rollbackWork(link);
}

bool warnRefused(const DatabaseLink& link, const std::string& caption, const char* text)
{
    if (link.ui)
        link.ui->warn(caption, text);
    return false;
}

// Name and tag are checked before any SQL runs.
bool acceptedNames(const DatabaseLink& link, const std::string& master, const std::string& tag)
{
    if (!validMasterName(master))
        return warnRefused(link, kProductCaption, kInvalidMasterName);
    if (characterCount(tag) > kMaxTagLength)
        return warnRefused(link, tag, "Tag longer than 30 characters!");
    return isConnected(link);
}

bool createPart(DatabaseLink& link, const std::string& m, Part part, int blobBytes = 0)
{
    return executeSql(link, createPartSql(link.dialect, m, part, blobBytes)) &&
           executeSql(link, createPartIndexSql(m, part));
}

// The id of the tag's master row, inserted when there is none.
std::optional<int32_t> recordId(DatabaseLink& link, const std::string& m, const std::string& tag)
{
    auto ids = queryIntegers(link, selectIdForSaveSql(link.dialect, m), &tag, OnFailure::Report);
    if (!ids) {
        if (!isConnected(link) || !executeSql(link, insertTagSql(link.dialect, m), &tag))
            return std::nullopt;
        ids = queryIntegers(link, lastInsertedIdSql(link.dialect), nullptr, OnFailure::Report);
    }
    if (!ids || ids->size() != 1)
        return std::nullopt;
    return ids->front();
}

bool storeTiles(DatabaseLink& link, const std::string& m, Part part, const cv::Mat& image, int rid, bool exists)
{
    if (exists ? !executeSql(link, deletePartRowsSql(link.dialect, m, part, rid))
               : !createPart(link, m, part, tileBytes(image.channels())))
        return false;
    if (part == Part::Raster && !executeSql(link, updateSizeSql(m, image.cols, image.rows, image.channels(), rid)))
        return false;
    return insertTiles(link, m, part, image, rid);
}

bool storeContours(DatabaseLink& link, const std::string& m, const std::vector<Contour>& chain, int rid,
                   TablesPresent& present)
{
    std::vector<const Contour*> outlines;
    for (const Contour& c : chain)
        if (c.points.size() >= 2)
            outlines.push_back(&c);
    if (outlines.empty())
        return false;
    if (present.has(Part::Contours)) {
        auto ids = queryIntegers(link, selectContourIdsSql(m, rid), nullptr, OnFailure::Report);
        if (!isConnected(link))
            return false;
        if (ids) {
            if (present.has(Part::Vertices))
                for (int32_t id : *ids)
                    if (!executeSql(link, deletePartRowsSql(link.dialect, m, Part::Vertices, id)))
                        return false;
            if (!executeSql(link, deletePartRowsSql(link.dialect, m, Part::Contours, rid)))
                return false;
        }
    } else {
        if (present.has(Part::Vertices) && !executeSql(link, dropPartSql(m, Part::Vertices)))
            return false;
        if (!createPart(link, m, Part::Contours))
            return false;
        present.has(Part::Vertices) = false;
    }
    if (!present.has(Part::Vertices) && !createPart(link, m, Part::Vertices))
        return false;
    if (!insertContourRows(link, m, rid, outlines))
        return false;
    // Read back rather than counted back from the last id: another client's rows may lie between.
    auto ids = queryIntegers(link, selectContourIdsSql(m, rid), nullptr, OnFailure::Report);
    if (!ids || ids->size() != outlines.size())
        return false;
    return insertVertices(link, m, *ids, outlines);
}

// Whether a table this save writes into is still to be made.
bool createsTables(TablesPresent& present, const ImageEntry& entry)
{
    return !present.master || (!entry.raster.empty() && !present.has(Part::Raster)) ||
           (!entry.mask.empty() && !present.has(Part::Mask)) ||
           (!entry.contours.empty() && (!present.has(Part::Contours) || !present.has(Part::Vertices))) ||
           (!entry.labels.empty() && !present.has(Part::Labels));
}

bool storeRecord(DatabaseLink& link, const std::string& m, const std::string& tag, const ImageEntry& entry,
                 const ResultSheets* results)
{
    TablesPresent present;
    std::optional<int> resultTables = results ? readResultTablesPresent(link, m) : 3;
    if (!readTablesPresent(link, m, present) || !resultTables)
        return false;
    // Several clients saving into a new master table at once would each create it; on a server
    // the first takes a lock until its commit, and the others then find the tables it made.
    // Taken before anything is written, so no save holds rows another is waiting for.
    const std::string lock = createTablesLockSql(link.dialect);
    if (!lock.empty() && (createsTables(present, entry) || (*resultTables & 3) != 3)) {
        if (!executeSql(link, lock) || !readTablesPresent(link, m, present))
            return false;
        if (results && !(resultTables = readResultTablesPresent(link, m)))
            return false;
    }
    if (!present.master && results) {
        if (!dropResultTables(link, m, *resultTables))
            return false;
        resultTables = 0;
    }
    if (!present.master) {
        // Companion tables left from an earlier master of that name would not fit this one.
        // The vertices go first: they refer to the contours.
        for (Part p : {Part::Vertices, Part::Contours, Part::Labels, Part::Raster, Part::Mask})
            if (present.has(p) && !executeSql(link, dropPartSql(m, p)))
                return false;
        if (!executeSql(link, createMasterSql(link.dialect, qualifyTableName(link, m))))
            return false;
        present.parts.fill(false);
    }
    std::optional<int32_t> rid = recordId(link, m, tag);
    if (!rid)
        return false;
    if (!entry.raster.empty() && !storeTiles(link, m, Part::Raster, entry.raster, *rid, present.has(Part::Raster)))
        return false;
    if (!entry.mask.empty() && !storeTiles(link, m, Part::Mask, entry.mask, *rid, present.has(Part::Mask)))
        return false;
    if (!entry.contours.empty() && !storeContours(link, m, entry.contours, *rid, present))
        return false;
    if (!entry.labels.empty()) {
        if (present.has(Part::Labels) ? !executeSql(link, deletePartRowsSql(link.dialect, m, Part::Labels, *rid))
                                      : !createPart(link, m, Part::Labels))
            return false;
        if (!insertLabels(link, *rid, entry.labels, insertLabelSql(link.dialect, m)))
            return false;
    }
    return !results || (makeResultTables(link, m, *results, *resultTables) &&
                        storeResults(link, m, *rid, entry.contours, *results,
                                     present.has(Part::Contours) || !entry.contours.empty()));
}

// The rows of a query of three 32-bit integers. Fetched a block at a time into bound arrays: a
// value at a time would cost a call through the driver manager per point.
struct Row {
    std::array<int32_t, 3> values{};
};

bool queryRows(DatabaseLink& link, const std::string& sql, std::vector<Row>& rows)
{
    constexpr size_t kBlock = 256;
    StatementHandle st(link);
    if (!st.valid())
        return false;
    std::array<std::vector<int32_t>, 3> values;
    std::array<std::vector<SQLLEN>, 3> lengths;
    SQLULEN fetched = 0;
    if (reportOdbcError(link, SQLSetStmtAttr(st.get(), SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)SQL_BIND_BY_COLUMN, 0)) ||
        reportOdbcError(link, SQLSetStmtAttr(st.get(), SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)kBlock, 0)) ||
        reportOdbcError(link, SQLSetStmtAttr(st.get(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)))
        return false;
    SQLRETURN rc = SQLExecDirect(st.get(), (SQLCHAR*)sql.c_str(), SQL_NTS);
    if (rc != SQL_NO_DATA && reportOdbcError(link, rc))
        return false;
    for (size_t c = 0; c < values.size(); ++c) {
        values[c].resize(kBlock);
        lengths[c].resize(kBlock);
        if (reportOdbcError(link, SQLBindCol(st.get(), static_cast<SQLUSMALLINT>(c + 1), SQL_C_SLONG, values[c].data(),
                                             sizeof(int32_t), lengths[c].data())))
            return false;
    }
    for (;;) {
        rc = SQLFetch(st.get());
        if (rc == SQL_NO_DATA)
            return true;
        if (reportOdbcError(link, rc))
            return false;
        for (SQLULEN r = 0; r < fetched; ++r) {
            Row row;
            for (size_t c = 0; c < values.size(); ++c) {
                if (lengths[c][r] == SQL_NULL_DATA)
                    return false;
                row.values[c] = values[c][r];
            }
            rows.push_back(row);
        }
    }
}

// The integers of a text "1,-2,3" (as many as fit); false for anything else.
bool parseIntegers(const char* text, size_t length, std::vector<int32_t>& values)
{
    const char* at = text;
    const char* end = text + length;
    while (at < end) {
        int32_t value = 0;
        auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc() || (next != end && *next != ','))
            return false;
        values.push_back(value);
        at = next == end ? end : next + 1;
    }
    return true;
}

// One row of point lists: a contour id and its one or three texts of integers.
struct PointLists {
    int32_t id = 0;
    std::vector<std::string> texts;
};

// The value of a text column, however long: a long one comes in pieces, each call filling the
// buffer but its last byte (the end mark).
bool readLongText(DatabaseLink& link, SQLHSTMT st, SQLUSMALLINT column, std::string& text)
{
    char piece[4096];
    for (;;) {
        SQLLEN length = 0;
        SQLRETURN rc = SQLGetData(st, column, SQL_C_CHAR, piece, sizeof piece, &length);
        if (rc == SQL_NO_DATA)
            return true;
        if (reportOdbcError(link, rc))
            return false;
        if (length == SQL_NULL_DATA)
            return true;
        const bool whole = length != SQL_NO_TOTAL && static_cast<size_t>(length) < sizeof piece;
        text.append(piece, whole ? static_cast<size_t>(length) : sizeof piece - 1);
        if (whole)
            return true;
    }
}

bool queryPointLists(DatabaseLink& link, const std::string& sql, std::vector<PointLists>& lists)
{
    StatementHandle st(link);
    if (!st.valid())
        return false;
    SQLRETURN rc = SQLExecDirect(st.get(), (SQLCHAR*)sql.c_str(), SQL_NTS);
    SQLSMALLINT columns = 0;
    if ((rc != SQL_NO_DATA && reportOdbcError(link, rc)) || reportOdbcError(link, SQLNumResultCols(st.get(), &columns)))
        return false;
    if (columns != 2 && columns != 4)
        return false;
    for (;;) {
        rc = SQLFetch(st.get());
        if (rc == SQL_NO_DATA)
            return true;
        PointLists row;
        SQLLEN length = 0;
        if (reportOdbcError(link, rc) ||
            reportOdbcError(link, SQLGetData(st.get(), 1, SQL_C_SLONG, &row.id, sizeof row.id, &length)))
            return false;
        if (length == SQL_NULL_DATA)
            return false;
        row.texts.resize(static_cast<size_t>(columns - 1));
        for (SQLUSMALLINT c = 2; c <= columns; ++c)
            if (!readLongText(link, st.get(), c, row.texts[c - 2]))
                return false;
        lists.push_back(std::move(row));
    }
}

// The numbers of the lists, kept from one contour to the next.
using ListValues = std::array<std::vector<int32_t>, 3>;

// The points of one row of lists, in point order; false for a text that is not a list of them.
bool parsePointLists(const PointLists& row, ListValues& values, std::vector<cv::Point>& points)
{
    for (size_t t = 0; t < row.texts.size(); ++t) {
        values[t].clear();
        if (!parseIntegers(row.texts[t].data(), row.texts[t].size(), values[t]))
            return false;
    }
    if (row.texts.size() == 1) {
        if (values[0].size() % 2 != 0)
            return false;
        for (size_t i = 0; i < values[0].size(); i += 2)
            points.emplace_back(values[0][i], values[0][i + 1]);
        return true;
    }
    const std::vector<int32_t>& ids = values[0];
    if (values[1].size() != ids.size() || values[2].size() != ids.size())
        return false;
    std::vector<size_t> order;  // the places in id order, where the lists are not in it already
    if (!std::is_sorted(ids.begin(), ids.end())) {
        order.resize(ids.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ids[a] < ids[b]; });
    }
    points.reserve(points.size() + ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        const size_t at = order.empty() ? i : order[i];
        points.emplace_back(values[1][at], values[2][at]);
    }
    return true;
}

bool readContours(DatabaseLink& link, const std::string& m, int rid, bool vertices, std::vector<Contour>& chain)
{
    std::vector<Row> contours, points;
    std::vector<PointLists> lists;
    if (!queryRows(link, selectContoursSql(m, rid), contours))
        return false;
    constexpr size_t kIdsPerQuery = 256;
    for (size_t first = 0; vertices && first < contours.size(); first += kIdsPerQuery) {
        std::vector<int32_t> ids;
        for (size_t i = first; i < std::min(contours.size(), first + kIdsPerQuery); ++i)
            ids.push_back(contours[i].values[0]);
        if (readsPointLists(link.dialect) ? !queryPointLists(link, selectVertexListsSql(link.dialect, m, ids), lists)
                                          : !queryRows(link, selectVerticesSql(m, ids), points))
            return false;
    }
    // Both come in contour id order: the points of each contour follow one another.
    auto point = points.begin();
    auto list = lists.begin();
    ListValues values;
    for (const Row& row : contours) {
        Contour c;
        c.colour = row.values[1];
        for (; point != points.end() && point->values[2] == row.values[0]; ++point)
            c.points.emplace_back(point->values[0], point->values[1]);
        if (list != lists.end() && list->id == row.values[0]) {
            if (!parsePointLists(*list, values, c.points))
                return false;
            ++list;
        }
        chain.push_back(std::move(c));
    }
    return true;
}

// Each text is read whole, whatever the column holds (a table made or filled elsewhere may hold
// more than the 71 characters of a label), and cut to that limit; `cut` tells whether any was.
bool readLabels(DatabaseLink& link, const std::string& m, int rid, std::vector<Label>& labels, bool& cut)
{
    StatementHandle st(link);
    if (!st.valid())
        return false;
    SQLRETURN rc = SQLExecDirect(st.get(), (SQLCHAR*)selectLabelsSql(m, rid).c_str(), SQL_NTS);
    if (rc != SQL_NO_DATA && reportOdbcError(link, rc))
        return false;
    for (;;) {
        rc = SQLFetch(st.get());
        if (rc == SQL_NO_DATA)
            return true;
        Label label;
        SQLLEN xLength = 0, yLength = 0;
        if (reportOdbcError(link, rc) ||
            reportOdbcError(link, SQLGetData(st.get(), 1, SQL_C_SLONG, &label.x, sizeof label.x, &xLength)) ||
            reportOdbcError(link, SQLGetData(st.get(), 2, SQL_C_SLONG, &label.y, sizeof label.y, &yLength)) ||
            !readLongText(link, st.get(), 3, label.text))
            return false;
        if (xLength == SQL_NULL_DATA || yLength == SQL_NULL_DATA)
            return false;
        cut = fitLabelText(label.text) || cut;
        labels.push_back(std::move(label));
    }
}

// The id of the tag's record, its raster size (empty before a raster is stored) and which of
// its part tables exist. False, without a message, when there is no such record or the master
// table cannot be read.
bool readRecordRow(DatabaseLink& link, const std::string& m, const std::string& tag, int& rid, cv::Size& size,
                   int& channels, TablesPresent& present)
{
    StatementHandle st(link);
    if (!st.valid())
        return false;
    SQLLEN tagLength = static_cast<SQLLEN>(tag.size());
    if (reportOdbcError(link, SQLBindParameter(st.get(), 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, kMaxTagLength, 0,
                                               const_cast<char*>(tag.c_str()), tagLength, &tagLength)))
        return false;
    SQLRETURN rc = SQLExecDirect(st.get(), (SQLCHAR*)selectRecordByTagSql(link.dialect, m).c_str(), SQL_NTS);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA) {
        rollbackWork(link);  // PostgreSQL has aborted the transaction anyway
        reportUnreadableDatabase(link, m);
        return false;
    }
    rc = SQLFetch(st.get());
    if (rc == SQL_NO_DATA || reportOdbcError(link, rc))
        return false;
    int32_t id = 0, w = 0, h = 0;
    int16_t bp = 0;
    SQLLEN il = 0, wl = 0, hl = 0, bl = 0;
    if (reportOdbcError(link, SQLGetData(st.get(), 1, SQL_C_SLONG, &id, sizeof id, &il)) ||
        reportOdbcError(link, SQLGetData(st.get(), 2, SQL_C_SLONG, &w, sizeof w, &wl)) ||
        reportOdbcError(link, SQLGetData(st.get(), 3, SQL_C_SLONG, &h, sizeof h, &hl)) ||
        reportOdbcError(link, SQLGetData(st.get(), 4, SQL_C_SSHORT, &bp, sizeof bp, &bl)))
        return false;
    for (Part p : kParts) {
        int32_t exists = 0;
        SQLLEN length = 0;
        if (reportOdbcError(link, SQLGetData(st.get(), static_cast<SQLUSMALLINT>(5 + static_cast<int>(p)), SQL_C_SLONG,
                                             &exists, sizeof exists, &length)))
            return false;
        present.has(p) = length != SQL_NULL_DATA && exists != 0;
    }
    if (il == SQL_NULL_DATA || SQLFetch(st.get()) != SQL_NO_DATA)
        return false;
    present.master = true;
    rid = id;
    size = {};
    channels = 0;
    if (wl != SQL_NULL_DATA && hl != SQL_NULL_DATA && bl != SQL_NULL_DATA && rasterSizeAllowed(w, h) &&
        (bp == 1 || bp == 3)) {
        size = {w, h};
        channels = bp;
    }
    return true;
}

bool fetchRecord(DatabaseLink& link, const std::string& m, const std::string& tag, ImageEntry& entry)
{
    int rid = 0, channels = 0;
    cv::Size size;
    TablesPresent present;
    if (!readRecordRow(link, m, tag, rid, size, channels, present))
        return false;
    if (present.has(Part::Contours) && !readContours(link, m, rid, present.has(Part::Vertices), entry.contours))
        return false;
    bool labelsCut = false;
    if (present.has(Part::Labels) && !readLabels(link, m, rid, entry.labels, labelsCut))
        return false;
    if (!present.has(Part::Raster) || channels == 0) {
        warnRefused(link, tag, "No raster stored for this tag!");
        return false;
    }
    entry.raster = cv::Mat(size, CV_8UC(channels), cv::Scalar::all(0));
    const int tiles = readTiles(link, m, Part::Raster, rid, entry.raster);
    if (tiles != tileCount(size)) {
        if (isConnected(link))
            warnRefused(link, tag,
                        tiles == 0 ? "No raster stored for this tag!" : "Stored raster does not match its size!");
        return false;
    }
    if (present.has(Part::Mask)) {
        cv::Mat mask(size, CV_8UC1, cv::Scalar::all(0));
        int rows = readTiles(link, m, Part::Mask, rid, mask);
        // An image saved without a mask has no mask rows.
        if (rows == tileCount(size))
            entry.mask = mask;
        else if (rows != 0)
            return false;
    }
    if (labelsCut && link.ui)
        link.ui->warn(tag, kLabelsCut);
    return true;
}

}  // namespace

bool saveImageRecord(DatabaseLink& link, const std::string& master, const std::string& tag, const ImageEntry& entry,
                     const ResultSheets* results)
{
    if (!acceptedNames(link, master, tag) || (results && !plainNames(*results)))
        return false;
    if (!beginWork(link, true))
        return false;
    if (!storeRecord(link, masterNameKey(master), tag, entry, results)) {
        rollbackWork(link);
        return false;
    }
    return commitWork(link);
}

bool loadImageRecord(DatabaseLink& link, const std::string& master, const std::string& tag, ImageEntry& entry)
{
    if (!acceptedNames(link, master, tag))
        return false;
    ImageEntry loaded;
    if (!beginWork(link, false))
        return false;
    bool ok = fetchRecord(link, masterNameKey(master), tag, loaded);
    // Ends the read transaction, so a reader holds no lock on the file between loads.
    if (!ok) {
        rollbackWork(link);
        return false;
    }
    if (!commitWork(link))
        return false;
    entry.raster = std::move(loaded.raster);
    entry.mask = std::move(loaded.mask);
    entry.contours = std::move(loaded.contours);
    entry.labels = std::move(loaded.labels);
    return true;
}

std::optional<std::vector<std::string>> listTags(DatabaseLink& link, const std::string& master)
{
    if (!validMasterName(master)) {
        warnRefused(link, kProductCaption, kInvalidMasterName);
        return std::nullopt;
    }
    const std::string m = masterNameKey(master);
    auto tags = queryStrings(link, selectTagsSql(m), OnFailure::Quiet);
    if (!tags && isConnected(link))
        reportUnreadableDatabase(link, m);
    if (isConnected(link))
        rollbackWork(link);
    return tags;
}

}  // namespace tarkel
