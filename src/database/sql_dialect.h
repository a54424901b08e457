// The SQL of record storage in the three dialects a link may speak. The table and column names,
// the tiling and the row order are the same in all of them; what differs is how a column gets its
// identity, how the id just inserted is read back, the insert and delete forms and the blob type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarkel {

enum class Dialect {
    TransactSql,  // SQL Server, and any source this system does not recognise
    Sqlite,
    PostgreSql,
};

// The dialect of a source from its DBMS name as the driver reports it.
Dialect dialectOf(const std::string& dbmsName);

// The companion tables of a master table, in the order their names are built.
enum class Part { Contours, Vertices, Labels, Raster, Mask };

// "$cnt", "$vtx", "$lab", "$img", "$msk".
const char* partSuffix(Part part);

// Statements with the master name `m` (already checked: letters, digits and '_'). A "?" is a
// bound parameter; the tag is always bound, never formatted into the text.
std::string createMasterSql(Dialect d, const std::string& qualifiedName);
// The create statement of a companion table; `blobBytes` is the width of a tile for the raster
// and mask tables.
std::string createPartSql(Dialect d, const std::string& m, Part part, int blobBytes = 0);
// The index on the image (or contour) id and the row id, so that reading one image's rows in
// order touches only those rows.
std::string createPartIndexSql(const std::string& m, Part part);
std::string dropPartSql(const std::string& m, Part part);
// Deletes the rows of the part whose reference column equals `rid`.
std::string deletePartRowsSql(Dialect d, const std::string& m, Part part, int rid);

// A lock held until the end of the transaction, taken before a save creates tables; empty where
// the database needs none (SQLite locks the whole file for a writer).
std::string createTablesLockSql(Dialect d);

std::string selectIdByTagSql(const std::string& m);
// The same for a save: on a server the row stays locked until the save ends, so that a second
// save of the tag waits and then sees the rows of the first, instead of adding its own to them.
std::string selectIdForSaveSql(Dialect d, const std::string& m);
std::string insertTagSql(Dialect d, const std::string& m);
std::string lastInsertedIdSql(Dialect d);
std::string updateSizeSql(const std::string& m, int width, int height, int channels, int rid);
std::string insertTileSql(Dialect d, const std::string& m, Part part);  // Raster or Mask
std::string insertContourSql(Dialect d, const std::string& m);
std::string insertVertexSql(Dialect d, const std::string& m);
std::string insertLabelSql(Dialect d, const std::string& m);
// A single-row insert from above with its row of markers given `rows` times: one statement
// inserting that many rows in order.
std::string insertRowsSql(const std::string& sql, size_t rows);

// Whether a save writes all rows of a part with one statement whose parameters carry every row,
// and a load reads each contour's points as one value (PostgreSQL): each statement costs a round
// trip to the server, a statement of many rows costs the server planning per row, and the driver
// works per row and value. Elsewhere rows go in multi-row inserts and points come back one by one.
bool movesRowsAtOnce(Dialect d);
// Those statements (PostgreSQL), rows inserted in order: `count` tiles of `bytes` bytes one after
// the other in one binary value; the contours' colours and point counts, the points' x, y and
// contour ids, each as the text of an array of integers.
std::string insertTilesAtOnceSql(const std::string& m, Part part, int rid, int count, int bytes);  // Raster or Mask
std::string insertContoursAtOnceSql(const std::string& m, int rid);
std::string insertVerticesAtOnceSql(const std::string& m);

std::string selectContourIdsSql(const std::string& m, int rid);
std::string selectContoursSql(const std::string& m, int rid);
// The points of the contours with these ids (in increasing order), contour after contour.
std::string selectVerticesSql(const std::string& m, const std::vector<int32_t>& contourIds);
// Whether a load reads the points as lists, one row per contour (PostgreSQL and SQLite), rather
// than one row per point.
bool readsPointLists(Dialect d);
// Those rows, in contour id order: the contour's id, then its points as text. PostgreSQL: one
// value "x,y,x,y,..." in point order. SQLite: three values "a,b,c", the point ids, the xs and the
// ys, each in the same order, though not necessarily that of the ids.
std::string selectVertexListsSql(Dialect d, const std::string& m, const std::vector<int32_t>& contourIds);
std::string selectLabelsSql(const std::string& m, int rid);
// The id and the raster size (width, height, channels; null before a raster is stored) of a tag,
// then for each part, in the order of Part, 1 when its table exists and 0 when not: a load needs
// no listing of the tables.
std::string selectRecordByTagSql(Dialect d, const std::string& m);
// One number telling which of the tables exist: 1 for the master, and for each part 2 to the
// power of one more than its place in Part.
std::string selectTablesPresentSql(Dialect d, const std::string& m);
// The tiles of a raster or mask, each as text of two hex digits per byte.
std::string selectTilesSql(Dialect d, const std::string& m, Part part, int rid);
std::string selectTagsSql(const std::string& m);

}  // namespace tarkel

namespace tarkel {

// The results stored beside a master table: one row per object ("$obj") and one per image
// ("$sum"), each keyed to the image's record, an object also to its contour's row.
enum class ResultTable { Objects, Images };

// "$obj", "$sum".
const char* resultSuffix(ResultTable table);

// The create statement: the id, the record's id (rid), for objects the id of the contour's row
// (cnt, null for a contour too short to be stored), then a floating-point column per name, each
// name with the suffix. The names are those of the results file's header (checked by the caller).
std::string createResultTableSql(Dialect d, const std::string& m, ResultTable table,
                                 const std::vector<std::string>& columns);
// The indexes on the keys: the record and row id; for objects also the contour.
std::vector<std::string> createResultIndexSql(const std::string& m, ResultTable table);
// 1 when "$obj" exists, plus 2 when "$sum" does, plus 4 when "$cnt" does; read from the catalog
// as the statement starts.
std::string selectResultTablesPresentSql(Dialect d, const std::string& m);
std::string deleteResultRowsSql(Dialect d, const std::string& m, ResultTable table, int rid);
// The single-row insert: markers for rid, cnt (objects only) and every named column.
std::string insertResultSql(Dialect d, const std::string& m, ResultTable table, const std::vector<std::string>& columns);
// PostgreSQL: every row of one record at once, rows in order; the markers take the text of an
// array each, cnt's (objects only) then one per named column.
std::string insertResultsAtOnceSql(const std::string& m, ResultTable table, int rid,
                                   const std::vector<std::string>& columns);

}  // namespace tarkel
