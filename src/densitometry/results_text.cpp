/*
 * Turns the measured tables into delimited text or into numeric sheets. Each table is a fixed list
 * of named columns, and each column holds a function that renders one row's cell as text.
 * tableText writes the names and then every row through appendRow and field. sheetOf parses that
 * same cell text back into numbers, so files and sheets carry the same values. Lengths and areas
 * in user units are converted while rendering, from the tables' pixelLength.
 */
#include "densitometry/results_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "document/file_replace.h"
#include "script/text_format.h"

namespace tarkel {

namespace {

// One cell's text, built without the locale.
std::string number(double value)
{
    // std::to_chars ignores the locale, so the decimal mark is always a point. General format with
    // 9 significant digits turns 0.1 into "0.1" and 1234567891 into "1.23456789e+09", and 64
    // characters hold any such result.
    char text[64];
    auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 9).ptr;
    return std::string(text, end);
}

std::string number(int value) { return std::to_string(value); }
// Flags become 1 or 0 so that they stay numeric and parse back in sheetOf.
std::string number(bool value) { return value ? "1" : "0"; }

// The unit of a column is in its name: _px for pixels (of length or, for areas, count), _au
// and _au2 for the density tab's user unit and its square, _deg for degrees; grey levels,
// ratios and flags have none.
template <typename Row>
struct Column {
    const char* name;
    // The cell function receives the whole tables as well as the row, because unit columns need
    // pixelLength and the path column needs paths.
    std::function<std::string(const Row&, const ResultsTables&)> cell;
};

using ObjectColumn = Column<ObjectRow>;
using ImageColumn = Column<ImageRow>;

// Every cell a number, so that a table reader sees numeric columns; the image's file is in the
// summary table.
const std::vector<ObjectColumn>& objectColumns()
{
    using R = ObjectRow;
    using T = ResultsTables;
    // Built once, on first use. The order here is the column order both in the text and in the
    // sheet. Areas in user units scale by pixelLength squared: 50 px at 0.2 au per pixel gives 50
    // × 0.04 = 2 au2.
    static const std::vector<ObjectColumn> columns = {
        {"image", [](const R& r, const T&) { return number(r.image); }},
        {"contour", [](const R& r, const T&) { return number(r.contour); }},
        {"colour", [](const R& r, const T&) { return number(r.colour); }},
        {"area_px", [](const R& r, const T&) { return number(r.measure.area); }},
        {"area_au2",
         [](const R& r, const T& t) { return number(r.measure.area * t.pixelLength * t.pixelLength); }},
        {"outline_area_px", [](const R& r, const T&) { return number(r.measure.outlineArea); }},
        {"mask_parts", [](const R& r, const T&) { return number(r.measure.parts); }},
        {"perimeter_px", [](const R& r, const T&) { return number(r.measure.perimeter); }},
        {"perimeter_au", [](const R& r, const T& t) { return number(r.measure.perimeter * t.pixelLength); }},
        {"arc_length_px", [](const R& r, const T&) { return number(r.measure.arcLength); }},
        {"centroid_x_px", [](const R& r, const T&) { return number(r.measure.centroid.x); }},
        {"centroid_y_px", [](const R& r, const T&) { return number(r.measure.centroid.y); }},
        {"box_x_px", [](const R& r, const T&) { return number(r.measure.box.x); }},
        {"box_y_px", [](const R& r, const T&) { return number(r.measure.box.y); }},
        {"box_width_px", [](const R& r, const T&) { return number(r.measure.box.width); }},
        {"box_height_px", [](const R& r, const T&) { return number(r.measure.box.height); }},
        {"major_axis_px", [](const R& r, const T&) { return number(r.measure.majorAxis); }},
        {"minor_axis_px", [](const R& r, const T&) { return number(r.measure.minorAxis); }},
        {"angle_deg", [](const R& r, const T&) { return number(r.measure.angle); }},
        {"feret_px", [](const R& r, const T&) { return number(r.measure.feret); }},
        {"circularity", [](const R& r, const T&) { return number(r.measure.circularity); }},
        {"aspect_ratio", [](const R& r, const T&) { return number(r.measure.aspectRatio); }},
        {"roundness", [](const R& r, const T&) { return number(r.measure.roundness); }},
        {"solidity", [](const R& r, const T&) { return number(r.measure.solidity); }},
        {"mean", [](const R& r, const T&) { return number(r.measure.mean); }},
        {"sd", [](const R& r, const T&) { return number(r.measure.deviation); }},
        {"median", [](const R& r, const T&) { return number(r.measure.median); }},
        {"min", [](const R& r, const T&) { return number(r.measure.minimum); }},
        {"max", [](const R& r, const T&) { return number(r.measure.maximum); }},
        {"integrated_density", [](const R& r, const T&) { return number(r.measure.integratedDensity); }},
        {"optical_density", [](const R& r, const T&) { return number(r.opticalDensity); }},
        {"touches_edge", [](const R& r, const T&) { return number(r.measure.touchesEdge); }},
    };
    return columns;
}

const std::vector<ImageColumn>& imageColumns()
{
    using R = ImageRow;
    using T = ResultsTables;
    // Only the path column holds text. It indexes paths by the row's image number, which relies on
    // buildResultsTables pushing one path per image.
    static const std::vector<ImageColumn> columns = {
        {"image", [](const R& r, const T&) { return number(r.image); }},
        {"count", [](const R& r, const T&) { return number(r.record.count); }},
        {"area_ratio", [](const R& r, const T&) { return number(r.record.areaRatio); }},
        {"fg_mean", [](const R& r, const T&) { return number(r.record.fgMean); }},
        {"bg_mean", [](const R& r, const T&) { return number(r.record.bgMean); }},
        {"optical_density", [](const R& r, const T&) { return number(r.opticalDensity); }},
        {"mean_length_px", [](const R& r, const T&) { return number(r.record.meanLength); }},
        {"mean_length_au", [](const R& r, const T& t) { return number(r.record.meanLength * t.pixelLength); }},
        {"pixel_length_au", [](const R&, const T& t) { return number(t.pixelLength); }},
        {"path", [](const R& r, const T& t) { return t.paths[r.image]; }},
    };
    return columns;
}

// A field that holds the separator, a quote or a line break is quoted (CSV), or has those
// characters replaced by blanks (tab-separated text cannot hold them).
std::string field(const std::string& text, TableFormat format)
{
    // Tab text has no quoting, so tabs, carriage returns and line feeds become blanks and every
    // other character is kept.
    if (format == TableFormat::Tab) {
        std::string plain = text;
        std::replace_if(
            plain.begin(), plain.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
        return plain;
    }
    // A CSV field is quoted only when it holds a comma, quote, CR or LF. Inner quotes are doubled,
    // so a"b,c becomes "a""b,c".
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

void appendRow(std::string& out, const std::vector<std::string>& cells, TableFormat format)
{
    // Cells are joined with the separator, with none after the last cell. Each row ends with a
    // bare line feed.
    const char separator = format == TableFormat::Csv ? ',' : '\t';
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i)
            out += separator;
        out += field(cells[i], format);
    }
    out += '\n';
}

template <typename Row>
std::string tableText(const std::vector<Column<Row>>& columns, const std::vector<Row>& rows,
                      const ResultsTables& tables, TableFormat format)
{
    std::vector<std::string> names;
    for (const Column<Row>& c : columns)
        names.emplace_back(c.name);
    std::string out;
    appendRow(out, names, format);
    // One vector of cells is reused for every row; each row overwrites all of its entries before
    // it is written.
    std::vector<std::string> cells(columns.size());
    for (const Row& row : rows) {
        for (size_t i = 0; i < columns.size(); ++i)
            cells[i] = columns[i].cell(row, tables);
        appendRow(out, cells, format);
    }
    return out;
}

template <typename Row>
ResultSheet sheetOf(const std::vector<Column<Row>>& columns, const std::vector<Row>& rows, const ResultsTables& tables)
{
    ResultSheet sheet;
    for (const Column<Row>& c : columns) {
        // The path column is skipped by its name, since a path cannot become a number.
        if (std::string_view(c.name) == "path")
            continue;
        SheetColumn& column = sheet.columns.emplace_back();
        column.name = c.name;
        column.values.reserve(rows.size());
        for (const Row& row : rows) {
            const std::string text = c.cell(row, tables);
            double value = 0;
            // from_chars is locale-free, matching how number() wrote the text. When a cell does
            // not parse, the value keeps its initial 0.
            std::from_chars(text.data(), text.data() + text.size(), value);
            column.values.push_back(value);
        }
    }
    return sheet;
}

}  // namespace

ResultSheets resultSheets(const ResultsTables& tables)
{
    // The sheet of objects comes first and the summary sheet second.
    return {sheetOf(objectColumns(), tables.objects, tables), sheetOf(imageColumns(), tables.images, tables)};
}

TableFormat tableFormatFor(const std::string& name)
{
    // The extension is lower-cased before comparing, so "R.CSV" gives Csv. "-" has no extension
    // and gives Tab.
    return lowerCase(std::filesystem::path(name).extension().string()) == ".csv" ? TableFormat::Csv
                                                                                 : TableFormat::Tab;
}

std::string resultsTableText(const ResultsTables& tables, TableFormat format)
{
    return tableText(objectColumns(), tables.objects, tables, format);
}

std::string summaryTableText(const ResultsTables& tables, TableFormat format)
{
    return tableText(imageColumns(), tables.images, tables, format);
}

bool writeTableText(const std::string& name, const std::string& text)
{
    // A write counts as good only when fwrite takes every byte.
    auto write = [&](std::FILE* file) { return std::fwrite(text.data(), 1, text.size(), file) == text.size(); };
    if (name == "-")
        return write(stdout) && std::fflush(stdout) == 0;
    return writeFileReplacing(name, write);
}

std::string summaryNameFor(const std::string& resultsName)
{
    std::filesystem::path path(resultsName);
    std::string extension = path.extension().string();
    // Called with no argument, replace_extension removes the extension, so "r.csv" becomes "r" +
    // "_summary" + ".csv". A name with no extension gives "r_summary".
    return path.replace_extension().string() + "_summary" + extension;
}

}  // namespace tarkel
