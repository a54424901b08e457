// The application words: the rows that follow the core words in the PrimitiveTable.
#pragma once

#include <vector>

#include "script/interp.h"

namespace tarkel {

// The rows in table order.
std::vector<PrimitiveRow> applicationWordRows();

// Joins the rows to the core words; call before the interpreter's first line.
void installApplicationWords(InterpState& st);

}  // namespace tarkel
