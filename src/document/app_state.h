// The image document: the open images, the current one, and the cell of the interpreter's
// data stack through which image words find it.
#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/interp.h"

namespace tarkel {

class Console;
class UserInterface;

// A closed polygon in pixel coordinates: the last point joins the first. An entry's contours
// form its chain; a contour's number is its position + 1.
struct Contour {
    std::vector<cv::Point> points;
    int colour = 0;  // drawn as a grey level; any value above 255 draws 255
};

struct Label {
    int x = 0;  // left end of the text's baseline
    int y = 0;
    std::string text;  // at most 71 characters
};

// The colour of contours drawn with the mouse until the user picks another (0xC8D0D8).
constexpr int kInitialContourColour = 13160664;

struct ImageEntry {
    cv::Mat raster;  // 8-bit, 1 channel or 3 (blue-green-red)
    cv::Mat mask;    // 8-bit, 1 channel, the raster's size, or empty
    std::vector<Contour> contours;
    std::vector<Label> labels;
    int selectedContour = 0;  // 1-based, 0 = none
    cv::Mat loadedCopy;       // the raster as loaded; source of Undo and of the restore after Trace
    std::string path;
    // For an image that came from no file: what made it and when (originName), which names it
    // where a file name would, as its database tag. Empty for an image read from a file.
    std::string origin;
    Addr handle = 0;  // what the imageCell holds while this entry is current
};

struct AppState {
    std::vector<std::unique_ptr<ImageEntry>> images;
    ImageEntry* current = nullptr;
    // The files the user worked with last, which the window offers again and the settings keep.
    std::string recentImage;                    // the path of the entry that became current last through Open or select
    std::string recentAnnotation;               // the annotation file loaded last
    std::string batchText;                      // recorded command lines, each followed by one blank
    std::vector<int> batchIndex;                // end offset of each recorded line in batchText
    int currentColour = kInitialContourColour;  // given to every contour the mouse draws

    // The files opened whose pixels were deeper than 8 bits (full paths): saving over one asks first.
    std::vector<std::string> deepFiles;

    std::string scriptFolder;
    std::string startupArgument;  // the command line the workstation was started with

    // Closing the current image stops and releases the video capture, which lives with the
    // capture subsystem: it leaves its release here.
    std::function<void()> releaseVideoCapture;

    InterpState* interp = nullptr;
    Console* console = nullptr;
    UserInterface* ui = nullptr;

    // Handles live in the interpreter's record cells, so `@` and `!` accept them.
    std::unordered_map<Addr, ImageEntry*> byHandle;
    uint32_t nextHandleSlot = 0;

    AppState() = default;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;
};

// Ties the document to an initialised interpreter (after the line "0").
void attachInterpreter(AppState& app, InterpState& interp);

ImageEntry& appendEntry(AppState& app, cv::Mat raster, std::string path);

// Moves every point of the entry's contours into its raster (a point left of or above it to
// column or row 0, one beyond it to the last), as drawing keeps them: contours read from a file
// or a database may lie anywhere, and far points would make every walk over the image's pixels
// along them take for ever. An entry without a raster keeps its points.
void keepContoursInRaster(ImageEntry& entry);
int indexOf(const AppState& app, const ImageEntry* entry);  // -1 if absent

void setCurrentEntry(AppState& app, ImageEntry* entry);
// Writes the entry's handle (0 for none) into the top cell of the data stack, or pushes it
// onto an empty stack; the current entry does not change (the Batch replay uses this).
void writeImageCell(AppState& app, const ImageEntry* entry);
// After a line that emptied the data stack the imageCell is put back.
void restoreImageCell(AppState& app);

void selectImage(AppState& app, int index);
void closeCurrentImage(AppState& app);
void closeOtherImages(AppState& app);
void releaseAllImages(AppState& app);

// For application words: checks that the stack holds `argumentCells` plus the imageCell and
// returns the entry the imageCell names. Reports "Stack underflow" or "No image" and returns
// nullptr otherwise.
ImageEntry* imageForWord(InterpState& st, int argumentCells);

}  // namespace tarkel
