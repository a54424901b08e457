// The start-up that atl and tarkel share: the application words of every subsystem joined to
// the interpreter, the interpreter started, the document tied to it.
#pragma once

#include <vector>

#include "document/app_state.h"
#include "document/image_words.h"

namespace tarkel {

// Every subsystem's rows, in table order.
std::vector<ImageWordRow> applicationWordRows();

// Joins the rows to the core words; call before the interpreter's first line.
void installApplicationWords(InterpState& st);

// Installs the application words, evaluates the line "0" that starts the interpreter and
// makes the imageCell, and ties the document to the interpreter. False when the line failed:
// the document is then left without an interpreter.
bool startDocument(AppState& app, InterpState& st);

}  // namespace tarkel
