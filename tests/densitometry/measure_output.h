// Reading what atl --measure prints.
#pragma once

#include <sstream>
#include <string>

namespace tarkel::test {

// The text after the tab of the line that starts with `name`.
inline std::string fieldText(const std::string& out, const std::string& name)
{
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + "\t", 0) == 0)
            return line.substr(name.size() + 1);
    return "(missing)";
}

}  // namespace tarkel::test
