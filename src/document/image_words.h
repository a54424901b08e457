// The application words that work on an image: each subsystem declares its words as rows (the
// arguments they take and their stack comment) and one wrapper runs them all. The wrapper
// checks that the stack holds the arguments plus the imageCell ("Stack underflow") and that the
// imageCell names an open entry ("No image"), runs the routine, and drops the arguments when
// the routine did its work. Routines read their arguments where they lie, so that a word that
// stops leaves the stack to the error routine.
#pragma once

#include <opencv2/core.hpp>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "document/app_state.h"
#include "script/interp.h"

namespace tarkel {

// The work of a word on the entry the imageCell names; true when it did it (the wrapper then
// drops the arguments). A routine that returns false has stopped the line or found nothing to
// do, and has changed nothing.
using ImageWordWork = bool (*)(InterpState& st, ImageEntry& entry);

struct ImageWordRow {
    int tableRow;             // the row it takes in the PrimitiveTable: the words join in this order
    const char* flaggedName;  // "0" and the stored name
    WordRoutine routine;      // the wrapper around the word's work
    int arity;                // argument cells above the imageCell (a real counts two)
    const char* stackComment;
    const char* what;  // one line of what it does, for `atl --words`
};

// The wrapper every image word runs through.
template <ImageWordWork Work, int Arity>
void runImageWord(InterpState& st)
{
    ImageEntry* entry = imageForWord(st, Arity);
    if (entry && Work(st, *entry))
        st.stackPointer -= Arity;
}

// The row of a word: its work and the argument cells it takes are given once, as the template's
// arguments, so the wrapper and the row cannot disagree.
template <ImageWordWork Work, int Arity>
constexpr ImageWordRow imageWord(int tableRow, const char* flaggedName, const char* stackComment, const char* what)
{
    static_assert(Arity >= 0);
    return {tableRow, flaggedName, &runImageWord<Work, Arity>, Arity, stackComment, what};
}

// Joins the rows, given in table order, to the core words in place of any joined before; call
// before the interpreter's first line.
void installImageWords(InterpState& st, const std::vector<ImageWordRow>& rows);

// Most words need pixels: "No image" for an entry without a raster.
bool needRaster(InterpState& st, const ImageEntry& entry);

// `cellsAbove` counts the argument cells above the one read (0 = top of stack).
inline Cell cellArgument(const InterpState& st, int cellsAbove) { return st.stackPointer[-1 - cellsAbove]; }
inline double realArgument(const InterpState& st, int cellsAbove)
{
    double r;
    std::memcpy(&r, st.stackPointer - 2 - cellsAbove, sizeof r);
    return r;
}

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
