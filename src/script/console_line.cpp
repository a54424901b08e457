/*
 * Cuts a typed line to its limit, evaluates it, and on failure echoes the cut text after "Unable
 * to".
 */
#include "script/console_line.h"

#include <string>

#include "script/console.h"

namespace tarkel {

int evaluateConsoleLine(InterpState& st, std::string_view line)
{
    std::string text(line.substr(0, kConsoleLineChars));
    if (text.empty())
        return 0;
    int result = evaluateLine(st, text);
    if (result)
        consolePrint(st.console, "\nUnable to %s", text.c_str());
    return result;
}

}  // namespace tarkel
