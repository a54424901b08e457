// A line typed into the console and sent with Enter.
#pragma once

#include <string_view>

#include "script/interp.h"

namespace tarkel {

constexpr size_t kConsoleLineChars = 259;

// Evaluates at most the first 259 characters of the line; an empty line does nothing. A line
// that fails is reported with "\nUnable to %s". Returns the result of the evaluation.
int evaluateConsoleLine(InterpState& st, std::string_view line);

}  // namespace tarkel
