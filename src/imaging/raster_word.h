// What every word on the current raster shares: finding the entry, reading its arguments in
// place, and stopping the line when the work cannot be done.
#pragma once

#include <opencv2/core.hpp>

#include <cstring>
#include <new>
#include <string>

#include "document/app_state.h"
#include "script/interp.h"

namespace tarkel {

// Checks the stack for the word's arguments plus the imageCell, and that the entry it names
// holds a raster; reports "Stack underflow" or "No image" and returns nullptr otherwise.
ImageEntry* rasterEntryForWord(InterpState& st, int argumentCells);

// Arguments are read where they lie, so that a word that stops leaves the stack to the error
// routine; `cellsAbove` counts the argument cells above the one read (0 = top of stack).
inline Cell cellArgument(const InterpState& st, int cellsAbove) { return st.stackPointer[-1 - cellsAbove]; }
inline double realArgument(const InterpState& st, int cellsAbove)
{
    double r;
    std::memcpy(&r, st.stackPointer - 2 - cellsAbove, sizeof r);
    return r;
}
inline void dropArguments(InterpState& st, int cells) { st.stackPointer -= cells; }

// Stops the line with a message ("Bad argument" code); the word must not have changed anything.
void stopWord(InterpState& st, const std::string& message);

// Stops the line because the library could not do the work ("Image operation failed" code).
void stopFailedWork(InterpState& st, const std::string& why);

// Runs the library work of a word. OpenCV throws on every argument error whatever its error
// mode; the exception stops the line instead of leaving the interpreter.
template <class Work>
bool runImageWork(InterpState& st, Work&& work)
{
    try {
        work();
        return true;
    } catch (const cv::Exception& e) {
        stopFailedWork(st, e.err);
    } catch (const std::bad_alloc&) {
        stopFailedWork(st, "out of memory");
    }
    return false;
}

}  // namespace tarkel
