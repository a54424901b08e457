// The results of the open images as the parts that store them see them, without measuring:
// named columns of numbers, one value per row, the numbers the results files hold.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarkel {

struct AppState;

struct SheetColumn {
    std::string name;  // letters, digits and '_', as in the header of the results file
    std::vector<double> values;
};

struct ResultSheet {
    std::vector<SheetColumn> columns;
    size_t rows() const { return columns.empty() ? 0 : columns.front().values.size(); }
    const SheetColumn* column(const std::string& name) const
    {
        for (const SheetColumn& c : columns)
            if (c.name == name)
                return &c;
        return nullptr;
    }
};

// One row per object (with its columns "image", the index of its image among the open ones, and
// "contour", its number in that image's chain from 1) and one row per image ("image").
struct ResultSheets {
    ResultSheet objects;
    ResultSheet images;
};

// How the measuring part gives the sheets of the open images to those that store them; none,
// after a message, when the images cannot be measured.
using ResultSheetsSource = std::function<std::optional<ResultSheets>(AppState&)>;

inline ResultSheetsSource& resultSheetsSource()
{
    static ResultSheetsSource source;
    return source;
}

}  // namespace tarkel
