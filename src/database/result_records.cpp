/*
 * Stores an image's result sheets in the two results tables beside a master table.
 * saveImageResults checks the names and opens a transaction, then reads which tables exist. When a
 * results table is missing, it takes the table-creation lock and reads again. It then finds the
 * record's id for the tag and makes the missing tables. storeResults finally deletes the record's
 * old rows and inserts the new ones, each object row keyed to its contour's row id. Any failure
 * rolls the whole transaction back. imageResults cuts one image's rows out of the full sheets
 * beforehand.
 */
#include "database/result_records.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "database/image_records.h"
#include "database/sql_statements.h"
#include "document/user_interface.h"

namespace tarkel {

namespace {

constexpr ResultTable kResultTables[] = {ResultTable::Objects, ResultTable::Images};

const ResultSheet& sheetOf(const ResultSheets& results, ResultTable table)
{
    return table == ResultTable::Objects ? results.objects : results.images;
}

// Matches the flags 1 and 2 that readResultTablesPresent reports.
int presentBit(ResultTable table) { return table == ResultTable::Objects ? 1 : 2; }

// A column name goes into the SQL text: only what the results files' headers are made of.
bool plainName(const std::string& name)
{
    // "area_2" passes; "", "Area", "2area" and names over 40 characters are refused.
    if (name.empty() || name.size() > 40 || !std::islower(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name)
        if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

}  // namespace

bool plainNames(const ResultSheets& results)
{
    for (ResultTable t : kResultTables)
        for (const SheetColumn& c : sheetOf(results, t).columns)
            if (!plainName(c.name))
                return false;
    return true;
}

namespace {

std::vector<std::string> namesOf(const ResultSheet& sheet)
{
    std::vector<std::string> names;
    for (const SheetColumn& c : sheet.columns)
        names.push_back(c.name);
    return names;
}

// The row id in `M`$cnt of each object's contour, a NaN where it has none: the chain's contours
// of two points or more were stored in order, so the n-th of them has the n-th id.
std::optional<std::vector<double>> contourIdsOf(DatabaseLink& link, const std::string& m, int rid,
                                                const std::vector<Contour>& chain, const ResultSheet& objects,
                                                bool contoursTable)
{
    // An image without objects keeps whatever contours its record holds (a save without
    // contours leaves them): none of its rows needs them.
    if (objects.rows() == 0)
        return std::vector<double>();
    // place maps each chain index to that contour's position among the stored ones, -1 for one of
    // fewer than two points: point counts 5, 1, 3 give 0, -1, 1.
    std::vector<int> place(chain.size(), -1);
    int stored = 0;
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i].points.size() >= 2)
            place[i] = stored++;
    std::vector<int32_t> ids;
    if (contoursTable) {
        // A dropped link gives up at once; a failed read leaves ids empty, which the count check
        // below catches unless nothing is stored.
        auto read = queryIntegers(link, selectContourIdsSql(m, rid), nullptr, OnFailure::Report);
        if (!isConnected(link))
            return std::nullopt;
        if (read)
            ids = std::move(*read);
    }
    // A count other than the chain's storable contours (also none read while some are storable) is
    // refused; saveImageResults then warns that the stored contours differ.
    if (ids.size() != static_cast<size_t>(stored))
        return std::nullopt;
    const double none = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> contourIds(objects.rows(), none);
    // Without a "contour" column every row keeps NaN.
    if (const SheetColumn* number = objects.column("contour"))
        for (size_t r = 0; r < contourIds.size(); ++r) {
            const double n = number->values[r];
            // Numbers are 1-based chain positions; NaN, out-of-range numbers and contours too
            // short to be stored leave NaN. With place 0, -1, 1, number 3 maps to ids[1].
            if (n >= 1 && n <= static_cast<double>(chain.size()) && place[static_cast<size_t>(n) - 1] >= 0)
                contourIds[r] = ids[static_cast<size_t>(place[static_cast<size_t>(n) - 1])];
        }
    return contourIds;
}

bool warnRefusal(const DatabaseLink& link, const std::string& caption, const std::string& text)
{
    // Without a user interface the refusal is silent; the false lets callers return it directly.
    if (link.ui)
        link.ui->warn(caption, text);
    return false;
}

}  // namespace

ResultSheets imageResults(const ResultSheets& all, int image)
{
    ResultSheets one;
    for (ResultTable t : kResultTables) {
        const ResultSheet& from = sheetOf(all, t);
        ResultSheet& to = t == ResultTable::Objects ? one.objects : one.images;
        // Without an "image" column the copy keeps the column names but gets no rows.
        const SheetColumn* index = from.column("image");
        for (const SheetColumn& c : from.columns)
            to.columns.push_back({c.name, {}});
        for (size_t r = 0; index && r < from.rows(); ++r)
            if (index->values[r] == image)
                for (size_t c = 0; c < from.columns.size(); ++c)
                    to.columns[c].values.push_back(from.columns[c].values[r]);
    }
    return one;
}

std::optional<int> readResultTablesPresent(DatabaseLink& link, const std::string& m)
{
    auto flags = queryIntegers(link, selectResultTablesPresentSql(link.dialect, m), nullptr, OnFailure::Report);
    // Anything but exactly one value counts as failure.
    if (!flags || flags->size() != 1)
        return std::nullopt;
    return flags->front();
}

bool makeResultTables(DatabaseLink& link, const std::string& m, const ResultSheets& results, int present)
{
    for (ResultTable t : kResultTables) {
        if (present & presentBit(t))
            continue;
        // A new table takes its columns from this save's sheet names; an existing one is left as
        // it is.
        if (!executeSql(link, createResultTableSql(link.dialect, m, t, namesOf(sheetOf(results, t)))))
            return false;
        for (const std::string& sql : createResultIndexSql(m, t))
            if (!executeSql(link, sql))
                return false;
    }
    return true;
}

bool dropResultTables(DatabaseLink& link, const std::string& m, int present)
{
    for (ResultTable t : kResultTables)
        if ((present & presentBit(t)) && !executeSql(link, "drop table " + m + resultSuffix(t)))
            return false;
    return true;
}

bool storeResults(DatabaseLink& link, const std::string& m, int rid, const std::vector<Contour>& chain,
                  const ResultSheets& results, bool contoursTable)
{
    auto contourIds = contourIdsOf(link, m, rid, chain, results.objects, contoursTable);
    if (!contourIds)
        return false;
    // Old rows of the record are deleted before the new ones go in, so storing again replaces
    // rather than adds.
    for (ResultTable t : kResultTables)
        if (!executeSql(link, deleteResultRowsSql(link.dialect, m, t, rid)) ||
            !insertResultRows(link, m, t, rid, *contourIds, sheetOf(results, t)))
            return false;
    return true;
}

bool saveImageResults(DatabaseLink& link, const std::string& master, const std::string& tag, const ImageEntry& entry,
                      const ResultSheets& results)
{
    // The master name is checked before any SQL runs.
    if (!validMasterName(master))
        return warnRefusal(link, "Tarkel", kInvalidMasterName);
    if (!plainNames(results) || !isConnected(link) || !beginWork(link, true))
        return false;
    const std::string m = masterNameKey(master);
    // fail rolls back only while the link is up and warns, with the tag as caption, only for a
    // non-empty reason.
    auto fail = [&](const std::string& why) {
        if (isConnected(link))
            rollbackWork(link);
        if (!why.empty())
            warnRefusal(link, tag, why);
        return false;
    };
    std::optional<int> present = readResultTablesPresent(link, m);
    if (!present)
        return fail("");
    // Made under the lock of every save that makes tables, before any row is touched.
    const std::string lock = createTablesLockSql(link.dialect);
    // The lock is taken only when a results table is missing, and the presence is read again under
    // it, since another save may have made the tables meanwhile; an empty lock skips this.
    if ((*present & 3) != 3 && !lock.empty() &&
        (!executeSql(link, lock) || !(present = readResultTablesPresent(link, m))))
        return fail("");
    // The tag is bound as a parameter. Zero rows and duplicate rows are both refused.
    auto ids = queryIntegers(link, selectIdForSaveSql(link.dialect, m), &tag, OnFailure::Quiet);
    if (!ids || ids->size() != 1)
        return fail(isConnected(link) ? "No record stored for this tag!" : "");
    if (!makeResultTables(link, m, results, *present))
        return fail("");
    // Bit 4 tells storeResults whether the contours table exists.
    if (!storeResults(link, m, ids->front(), entry.contours, results, (*present & 4) != 0))
        return fail(isConnected(link) ? "The stored contours are not those of the open image!" : "");
    // The commit's outcome is the save's result.
    return commitWork(link);
}

}  // namespace tarkel
