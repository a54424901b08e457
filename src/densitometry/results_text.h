// The results and summary tables as text: comma-separated for a ".csv" name, tab-separated for
// any other, one row of column names (units in the names), then one row per object or image.
// The results table holds numbers only; the summary ends with each image's path. Numbers are
// written the same in every locale (a point before the decimals).
#pragma once

#include <string>

#include "densitometry/results_tables.h"

namespace tarkel {

enum class TableFormat { Csv, Tab };

// Csv for a name ending in ".csv" (any case), Tab for every other name and for "-".
TableFormat tableFormatFor(const std::string& name);

std::string resultsTableText(const ResultsTables& tables, TableFormat format);
std::string summaryTableText(const ResultsTables& tables, TableFormat format);

// Writes the text to the named file, replacing it only when the whole text reached the disk,
// or to standard output for "-". False when it could not be written.
bool writeTableText(const std::string& name, const std::string& text);

// The name the window gives the summary table beside the chosen results file: "_summary"
// before the extension ("/d/cells.csv" gives "/d/cells_summary.csv").
std::string summaryNameFor(const std::string& resultsName);

}  // namespace tarkel
