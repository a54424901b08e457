// The statement operations of record storage: each allocates its statement on the link, passes
// every failure to reportOdbcError (which closes the link) unless it says otherwise, and frees
// the statement when it is done.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/database_link.h"
#include "document/app_state.h"
#include "document/result_sheet.h"

namespace tarkel {

// Runs the text directly; a tag, when given, is bound to its one '?'. A statement that affects
// no row succeeds too.
bool executeSql(DatabaseLink& link, const std::string& sql, const std::string* tag = nullptr);

// What a query does when its execution fails: report it like every other failure, or (where
// the caller takes a failure for "nothing there") say nothing, undo the open transaction, which
// PostgreSQL has aborted anyway, and keep the link.
enum class OnFailure { Report, Quiet };

// Column 1 of every row; none when the query fails or returns no rows, or a value is null.
std::optional<std::vector<int32_t>> queryIntegers(DatabaseLink& link, const std::string& sql, const std::string* tag,
                                                  OnFailure onFailure);
// Column 1 of every row as text of up to 259 characters, blanks and tabs at both ends removed,
// empty values left out.
std::optional<std::vector<std::string>> queryStrings(DatabaseLink& link, const std::string& sql, OnFailure onFailure);

// Writes every tile of the raster into the table of the part (Raster or Mask) of master `m`, in
// tiling order.
bool insertTiles(DatabaseLink& link, const std::string& m, Part part, const cv::Mat& raster, int rid);
// Fills the raster from the tiles stored for the part (Raster or Mask) of record `rid`, one row
// per tile in tiling order, each read as text of two hex digits per byte. Returns the number of
// tiles read, or -1 after a failure or for a tile of another size.
int readTiles(DatabaseLink& link, const std::string& m, Part part, int rid, cv::Mat& raster);

// One contour row (colour, number of points, rid) per outline, in chain order.
bool insertContourRows(DatabaseLink& link, const std::string& m, int rid, const std::vector<const Contour*>& outlines);
// The points of every outline, in point order, each with the id of its contour row.
bool insertVertices(DatabaseLink& link, const std::string& m, const std::vector<int32_t>& contourIds,
                    const std::vector<const Contour*>& outlines);
bool insertLabels(DatabaseLink& link, int rid, const std::vector<Label>& labels, const std::string& sql);

// The rows of one record's results: for objects, each row's contour id (a NaN for none) and
// values; rows in order.
bool insertResultRows(DatabaseLink& link, const std::string& m, ResultTable table, int rid,
                      const std::vector<double>& contourIds, const ResultSheet& sheet);

}  // namespace tarkel
