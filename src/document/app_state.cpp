/*
 * Keeps the list of open images and the current one, and ties each image to a handle the script
 * interpreter can hold. A handle is the address of a record cell, registered in byHandle so that
 * words can find the image again. The current image's handle lives in the top cell of the
 * interpreter's stack, and each change of the current image rewrites that cell. attachInterpreter
 * must run before any call that reaches app.interp. Closing images removes their handles from
 * byHandle, so those addresses can name later images.
 */
#include "document/app_state.h"

#include <algorithm>

#include "script/console.h"

namespace tarkel {

namespace {

Addr newHandle(AppState& app)
{
    const InterpState& st = *app.interp;
    // Slots are tried round-robin from nextHandleSlot, so a freed handle is not handed out again
    // until the counter comes back round to it.
    for (uint32_t tries = 0; tries < kRecordCells; ++tries) {
        Addr handle = st.recordsStart + (app.nextHandleSlot++ % kRecordCells) * kCellBytes;
        if (!app.byHandle.count(handle))
            return handle;
    }
    return 0;  // every record cell names an open image
}

void releaseEntry(AppState& app, ImageEntry& entry) { app.byHandle.erase(entry.handle); }

}  // namespace

void attachInterpreter(AppState& app, InterpState& interp)
{
    app.interp = &interp;
    interp.host = &app;
}

ImageEntry& appendEntry(AppState& app, cv::Mat raster, std::string path)
{
    auto entry = std::make_unique<ImageEntry>();
    entry->raster = std::move(raster);
    entry->path = std::move(path);
    // A handle of 0 is never registered, so imageForWord cannot reach this image from a script.
    entry->handle = newHandle(app);
    if (entry->handle)
        app.byHandle[entry->handle] = entry.get();
    app.images.push_back(std::move(entry));
    return *app.images.back();
}

void keepContoursInRaster(ImageEntry& entry)
{
    if (entry.raster.empty())
        return;
    // Points are clamped to the last column and row: in a 100x50 raster, (120, -3) becomes (99,
    // 0).
    const int right = entry.raster.cols - 1, bottom = entry.raster.rows - 1;
    for (Contour& contour : entry.contours)
        for (cv::Point& p : contour.points)
            p = {std::clamp(p.x, 0, right), std::clamp(p.y, 0, bottom)};
}

int indexOf(const AppState& app, const ImageEntry* entry)
{
    for (size_t i = 0; i < app.images.size(); ++i)
        if (app.images[i].get() == entry)
            return static_cast<int>(i);
    // A null pointer or an entry not in the list gives -1.
    return -1;
}

void writeImageCell(AppState& app, const ImageEntry* entry)
{
    InterpState& st = *app.interp;
    Cell cell = entry ? static_cast<Cell>(entry->handle) : 0;
    // An empty stack gets the cell pushed; otherwise the top cell is overwritten and the depth
    // stays the same.
    if (st.stackPointer == st.stackBottom)
        push(st, cell);  // the cell was lost with an emptied stack
    else
        st.stackPointer[-1] = cell;
}

void setCurrentEntry(AppState& app, ImageEntry* entry)
{
    app.current = entry;
    writeImageCell(app, entry);
}

void restoreImageCell(AppState& app)
{
    InterpState& st = *app.interp;
    // Unlike writeImageCell, an existing top cell is left untouched.
    if (st.stackPointer == st.stackBottom)
        push(st, app.current ? static_cast<Cell>(app.current->handle) : 0);
}

void selectImage(AppState& app, int index)
{
    if (app.images.empty())
        return;
    index = std::clamp(index, 0, static_cast<int>(app.images.size()) - 1);
    ImageEntry* entry = app.images[index].get();
    // Selecting the current image again does nothing, and recentImage is not updated.
    if (entry == app.current)
        return;
    setCurrentEntry(app, entry);
    app.recentImage = entry->path;
}

void closeCurrentImage(AppState& app)
{
    int i = indexOf(app, app.current);
    if (i >= 0) {
        releaseEntry(app, *app.images[i]);
        app.images.erase(app.images.begin() + i);
        // The image before the closed one becomes current, or the new first one when index 0
        // closed: closing index 2 of four leaves index 1 current.
        setCurrentEntry(app, app.images.empty() ? nullptr : app.images[std::max(i - 1, 0)].get());
    } else {
        setCurrentEntry(app, nullptr);
    }
    // The recorded lines belong to the image they were made on.
    app.batchIndex.clear();
    app.batchText.clear();
    if (app.console)
        app.console->clear();
    if (app.releaseVideoCapture)
        app.releaseVideoCapture();
}

void closeOtherImages(AppState& app)
{
    int i = indexOf(app, app.current);
    if (i < 0)
        return;
    // The kept entry is moved out first so clearing the list does not destroy it, and its handle
    // stays registered.
    std::unique_ptr<ImageEntry> kept = std::move(app.images[i]);
    app.images.erase(app.images.begin() + i);
    for (auto& entry : app.images)
        releaseEntry(app, *entry);
    app.images.clear();
    app.images.push_back(std::move(kept));
    setCurrentEntry(app, app.images[0].get());
}

void releaseAllImages(AppState& app)
{
    // closeCurrentImage also clears the recorded lines and the console and releases video capture
    // before the rest are released.
    closeCurrentImage(app);
    for (auto& entry : app.images)
        releaseEntry(app, *entry);
    app.images.clear();
    app.current = nullptr;
}

ImageEntry* imageForWord(InterpState& st, int argumentCells)
{
    // Needs the argument cells plus the handle cell below them: with two argument cells the handle
    // is read from stackPointer[-3].
    if (!needCells(st, argumentCells + 1))
        return nullptr;
    auto* app = static_cast<AppState*>(st.host);
    Addr handle = static_cast<Addr>(st.stackPointer[-1 - argumentCells]);
    if (app && handle) {
        auto found = app->byHandle.find(handle);
        if (found != app->byHandle.end())
            return found->second;
    }
    // A missing host, a zero handle and a handle with no registered image all raise kNoImage.
    raiseError(st, kNoImage);
    return nullptr;
}

}  // namespace tarkel
