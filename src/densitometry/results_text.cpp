#include "densitometry/results_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "document/file_replace.h"
#include "script/text_format.h"

namespace tarkel {

namespace {

// One cell's text, built without the locale.
std::string number(double value)
{
    char text[64];
    auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 9).ptr;
    return std::string(text, end);
}

std::string number(int value) { return std::to_string(value); }

template <typename Row>
struct Column {
    const char* name;
    const char* unit;  // "au" units get the pixel length added
    std::function<std::string(const Row&, const ResultsTables&)> cell;
};

using ObjectColumn = Column<ObjectRow>;
using ImageColumn = Column<ImageRow>;

const std::vector<ObjectColumn>& objectColumns()
{
    static const std::vector<ObjectColumn> columns = {
        {"image", "", [](const ObjectRow& r, const ResultsTables&) { return number(r.image); }},
        {"path", "", [](const ObjectRow& r, const ResultsTables& t) { return t.paths[r.image]; }},
        {"contour", "", [](const ObjectRow& r, const ResultsTables&) { return number(r.contour); }},
        {"colour", "", [](const ObjectRow& r, const ResultsTables&) { return number(r.colour); }},
        {"area_px", "px^2", [](const ObjectRow& r, const ResultsTables&) { return number(r.measure.area); }},
        {"area", "au^2",
         [](const ObjectRow& r, const ResultsTables& t) {
             return number(r.measure.area * t.pixelLength * t.pixelLength);
         }},
        {"perimeter", "px", [](const ObjectRow& r, const ResultsTables&) { return number(r.measure.perimeter); }},
        {"arc_length", "px", [](const ObjectRow& r, const ResultsTables&) { return number(r.measure.arcLength); }},
        {"centroid_x", "px", [](const ObjectRow& r, const ResultsTables&) { return number(r.measure.centroid.x); }},
        {"centroid_y", "px", [](const ObjectRow& r, const ResultsTables&) { return number(r.measure.centroid.y); }},
        {"box_x", "px", [](const ObjectRow& r, const ResultsTables&) { return number(r.measure.box.x); }},
        {"box_y", "px", [](const ObjectRow& r, const ResultsTables&) { return number(r.measure.box.y); }},
        {"box_width", "px", [](const ObjectRow& r, const ResultsTables&) { return number(r.measure.box.width); }},
        {"box_height", "px", [](const ObjectRow& r, const ResultsTables&) { return number(r.measure.box.height); }},
        {"major_axis", "px", [](const ObjectRow& r, const ResultsTables&) { return number(r.measure.majorAxis); }},
        {"minor_axis", "px", [](const ObjectRow& r, const ResultsTables&) { return number(r.measure.minorAxis); }},
        {"angle", "deg", [](const ObjectRow& r, const ResultsTables&) { return number(r.measure.angle); }},
        {"circularity", "", [](const ObjectRow& r, const ResultsTables&) { return number(r.measure.circularity); }},
        {"solidity", "", [](const ObjectRow& r, const ResultsTables&) { return number(r.measure.solidity); }},
        {"mean", "grey", [](const ObjectRow& r, const ResultsTables&) { return number(r.measure.mean); }},
        {"min", "grey", [](const ObjectRow& r, const ResultsTables&) { return number(r.measure.minimum); }},
        {"max", "grey", [](const ObjectRow& r, const ResultsTables&) { return number(r.measure.maximum); }},
        {"integrated_density", "grey*px^2",
         [](const ObjectRow& r, const ResultsTables&) { return number(r.measure.integratedDensity); }},
        {"optical_density", "log10", [](const ObjectRow& r, const ResultsTables&) { return number(r.opticalDensity); }},
        {"touches_edge", "0/1", [](const ObjectRow& r, const ResultsTables&) { return number(r.measure.touchesEdge); }},
    };
    return columns;
}

const std::vector<ImageColumn>& imageColumns()
{
    static const std::vector<ImageColumn> columns = {
        {"image", "", [](const ImageRow& r, const ResultsTables&) { return number(r.image); }},
        {"path", "", [](const ImageRow& r, const ResultsTables& t) { return t.paths[r.image]; }},
        {"count", "", [](const ImageRow& r, const ResultsTables&) { return number(r.record.count); }},
        {"area_ratio", "", [](const ImageRow& r, const ResultsTables&) { return number(r.record.areaRatio); }},
        {"fg_mean", "grey", [](const ImageRow& r, const ResultsTables&) { return number(r.record.fgMean); }},
        {"bg_mean", "grey", [](const ImageRow& r, const ResultsTables&) { return number(r.record.bgMean); }},
        {"optical_density", "log10", [](const ImageRow& r, const ResultsTables&) { return number(r.opticalDensity); }},
        {"mean_length_px", "px", [](const ImageRow& r, const ResultsTables&) { return number(r.record.meanLength); }},
        {"mean_length", "au",
         [](const ImageRow& r, const ResultsTables& t) { return number(r.record.meanLength * t.pixelLength); }},
    };
    return columns;
}

// A field that holds the separator, a quote or a line break is quoted (CSV), or has those
// characters replaced by blanks (tab-separated text cannot hold them).
std::string field(const std::string& text, TableFormat format)
{
    if (format == TableFormat::Tab) {
        std::string plain = text;
        std::replace_if(
            plain.begin(), plain.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
        return plain;
    }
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
    std::vector<std::string> names, units;
    for (const Column<Row>& c : columns) {
        names.emplace_back(c.name);
        std::string unit = c.unit;
        // The user unit is the density tab's pixel length; the line says how long one pixel is.
        if (unit.rfind("au", 0) == 0)
            unit += " (1 px = " + number(tables.pixelLength) + " au)";
        units.push_back(unit);
    }
    std::string out;
    appendRow(out, names, format);
    appendRow(out, units, format);
    std::vector<std::string> cells(columns.size());
    for (const Row& row : rows) {
        for (size_t i = 0; i < columns.size(); ++i)
            cells[i] = columns[i].cell(row, tables);
        appendRow(out, cells, format);
    }
    return out;
}

}  // namespace

TableFormat tableFormatFor(const std::string& name)
{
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
    auto write = [&](std::FILE* file) { return std::fwrite(text.data(), 1, text.size(), file) == text.size(); };
    if (name == "-")
        return write(stdout) && std::fflush(stdout) == 0;
    return writeFileReplacing(name, write);
}

std::string summaryNameFor(const std::string& resultsName)
{
    std::filesystem::path path(resultsName);
    std::string extension = path.extension().string();
    return path.replace_extension().string() + "_summary" + extension;
}

}  // namespace tarkel
