// The results of an image stored beside its record: its objects' rows in `M`$obj and its own row
// in `M`$sum, replaced whenever they are stored again.
#pragma once

#include <optional>
#include <string>

#include "database/database_link.h"
#include "document/app_state.h"
#include "document/result_sheet.h"

namespace tarkel {

// The rows of open image `image` (by the column "image") of both sheets.
ResultSheets imageResults(const ResultSheets& all, int image);

// Whether every column name of the sheets is one the SQL text may hold (a lower-case letter,
// then lower-case letters, digits and '_').
bool plainNames(const ResultSheets& results);

// Within the caller's transaction. Which of `M`$obj (1), `M`$sum (2) and `M`$cnt (4) exist.
std::optional<int> readResultTablesPresent(DatabaseLink& link, const std::string& m);
// Makes those of the two results tables that `present` lacks, with their indexes.
bool makeResultTables(DatabaseLink& link, const std::string& m, const ResultSheets& results, int present);
// Drops those that `present` has (left from an earlier master table of the name).
bool dropResultTables(DatabaseLink& link, const std::string& m, int present);
// Replaces the rows of record `rid` by those of `results`. Each object row is keyed to the row of
// its contour in `M`$cnt (when `contoursTable` says it exists), which must hold the chain's
// contours of two points or more, in order; false when it holds another number of them.
bool storeResults(DatabaseLink& link, const std::string& m, int rid, const std::vector<Contour>& chain,
                  const ResultSheets& results, bool contoursTable);

// The results of an image already stored under the tag, in a transaction of their own. Refused
// with a warning when there is no such record or its stored contours are not the entry's.
bool saveImageResults(DatabaseLink& link, const std::string& master, const std::string& tag, const ImageEntry& entry,
                      const ResultSheets& results);

}  // namespace tarkel
