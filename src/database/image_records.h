// One image with its annotation as a record: a row of a master table and the rows of its five
// companion tables (contours, vertices, labels, raster tiles, mask tiles).
#pragma once

#include <string>

#include "database/database_link.h"
#include "document/app_state.h"
#include "document/result_sheet.h"

namespace tarkel {

// The longest tag the tag column holds.
constexpr size_t kMaxTagLength = 30;

// Stores the parts the entry has (raster, mask, contours, labels) under the tag in master table
// `master`, creating the tables it lacks; a part the entry lacks keeps what was stored for it
// before. One transaction: on any failure nothing of this save stays and the record stored
// earlier is whole. A refused name or tag is warned about before any SQL runs.
// With `results`, the image's results (its rows of both sheets) are stored in the same
// transaction beside the record, replacing those stored before.
bool saveImageRecord(DatabaseLink& link, const std::string& master, const std::string& tag, const ImageEntry& entry,
                     const ResultSheets* results = nullptr);

// Fills the entry's raster, mask, contours and labels from the record of that tag. A record
// without a stored raster is refused with a warning; parts whose tables are missing stay empty.
bool loadImageRecord(DatabaseLink& link, const std::string& master, const std::string& tag, ImageEntry& entry);

// The tags stored in the master table, in the order they were first stored; none when the
// table cannot be read (nothing is reported then, and the link stays open).
std::optional<std::vector<std::string>> listTags(DatabaseLink& link, const std::string& master);

}  // namespace tarkel
