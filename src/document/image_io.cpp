/*
 * Opens and saves the document's images, sending TIFF paths to the TIFF codec and all others to
 * readOtherImageFile and writeOtherImageFile. openImages resolves each name and appends its pages
 * through appendFile; the last entry becomes current only when every file was read. Files read
 * through a depth mapping are remembered in app.deepFiles, so that saveImage can ask before
 * overwriting them. Warnings go through the ui and are dropped when there is none.
 */
#include "document/image_io.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "document/file_kinds.h"
#include "document/image_files.h"
#include "document/tiff_codec.h"
#include "document/tiff_reader.h"
#include "document/user_interface.h"

namespace tarkel {

namespace {

void warn(AppState& app, const std::string& caption, const std::string& text)
{
    if (app.ui)
        app.ui->warn(caption, text);
}

void warnCodec(AppState& app, const std::string& codecError)
{
    // An empty message means the codec had nothing to say, so no box appears.
    if (!codecError.empty())
        warn(app, kJpegErrorCaption, codecError);
}

// The full path of an existing file, or empty.
std::string resolvePath(const std::string& name)
{
    // Spaces and tabs are trimmed at both ends. An all-blank name becomes empty, because npos + 1
    // wraps to 0 in the second erase, and it is refused below.
    std::string trimmed = name;
    trimmed.erase(0, trimmed.find_first_not_of(" \t"));
    trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(trimmed, ec);
    if (ec || trimmed.empty() || !std::filesystem::is_regular_file(full, ec))
        return {};
    // Normalised so that the same file opened twice gives the same string in app.deepFiles.
    return full.lexically_normal().string();
}

void noteDeepFile(AppState& app, const std::string& path, const std::vector<DepthMapping>& mappings)
{
    if (!mappings.empty() && std::find(app.deepFiles.begin(), app.deepFiles.end(), path) == app.deepFiles.end())
        app.deepFiles.push_back(path);
}

// Whether `name` is a file opened with pixels deeper than 8 bits.
bool isDeepFile(const AppState& app, const std::string& name)
{
    std::error_code ec;
    // equivalent compares the files themselves, so another spelling of a deep file's path still
    // matches; an error reported through ec counts as no match.
    for (const std::string& deep : app.deepFiles)
        if (std::filesystem::equivalent(name, deep, ec))
            return true;
    return false;
}

// Appends the images of one file; false if it could not be read.
bool appendFile(AppState& app, const std::string& path, char kind)
{
    if (kind == 't') {
        TiffPages tiff = readTiffPages(path, true);
        printDepthMappings(app.console, path, tiff.mappings);
        noteDeepFile(app, path, tiff.mappings);
        // Pages decoded before a failure are appended too; the return value still reports the
        // failure.
        for (size_t page = 0; page < tiff.pages.size(); ++page)
            appendEntry(app, std::move(tiff.pages[page]), tiffPageName(path, page));
        return tiff.ok;
    }
    ReadNotes notes;
    cv::Mat raster = readOtherImageFile(path, notes);
    // Mappings and the codec message are reported before the empty check, so a JPEG refused with a
    // message still shows it.
    printDepthMappings(app.console, path, notes.mappings);
    noteDeepFile(app, path, notes.mappings);
    warnCodec(app, notes.codecError);
    if (raster.empty())
        return false;
    appendEntry(app, std::move(raster), path);
    return true;
}

bool writeRaster(const std::string& path, const cv::Mat& raster, std::string& codecError)
{
    if (fileLetterOf(path) == 't')
        return writeTiffFile(path, {raster});
    return writeOtherImageFile(path, raster, codecError);
}

}  // namespace

cv::Mat loadImageFile(const std::string& path)
{
    if (fileLetterOf(path) == 't') {
        TiffPages tiff = readTiffPages(path, false);
        // No console lines and no deepFiles entry come from this path: mappings and codec messages
        // go unreported.
        return tiff.ok && !tiff.pages.empty() ? tiff.pages[0] : cv::Mat();
    }
    ReadNotes notes;
    return readOtherImageFile(path, notes);
}

std::vector<cv::Mat> loadImagePages(const std::string& path, bool keepDepth)
{
    if (fileLetterOf(path) == 't') {
        TiffPages tiff = readTiffPages(path, true, keepDepth);
        return tiff.ok ? std::move(tiff.pages) : std::vector<cv::Mat>();
    }
    cv::Mat raster = loadImageFile(path);
    return raster.empty() ? std::vector<cv::Mat>() : std::vector<cv::Mat>{raster};
}

bool saveImageFile(const std::string& path, const cv::Mat& raster)
{
    std::string codecError;
    return writeRaster(path, raster, codecError);
}

bool openImages(AppState& app, const std::vector<std::string>& names)
{
    std::vector<ClassifiedName> files = fileKindOf(names);
    if (files.empty())
        return true;
    // Only a Yes closes the current image; without a ui the open images stay.
    if (!app.images.empty() && app.ui && app.ui->askYesNo(kProductCaption, "Close current image ?"))
        closeCurrentImage(app);
    if (app.ui)
        app.ui->setWaitCursor(true);
    bool ok = true;
    for (const ClassifiedName& file : files) {
        std::string path = resolvePath(file.name);
        if (path.empty() || !appendFile(app, path, fileLetterOf(path))) {
            // The caption is always the first name given, whichever name failed.
            warn(app, names.front(), kUnableToRead);
            ok = false;
            break;
        }
    }
    if (ok && !app.images.empty()) {
        ImageEntry* last = app.images.back().get();
        setCurrentEntry(app, last);
        // clone makes a separate copy of the pixels, so later edits to raster leave loadedCopy as
        // it was loaded.
        last->loadedCopy = last->raster.clone();
        app.recentImage = last->path;
    }
    // No return lies between setting and clearing the wait cursor, so it is always restored.
    if (app.ui)
        app.ui->setWaitCursor(false);
    return ok;
}

bool saveImage(AppState& app, const std::string& name)
{
    if (!app.current)
        return true;
    // The rasters hold 8-bit grey levels mapped from the file's own values: writing them over the
    // file would lose those values for good.
    if (isDeepFile(app, name) && saveActionFor(name, app.images.size()) != SaveAction::nothing &&
        !(app.ui && app.ui->askYesNoDefaultNo(kProductCaption, name + " holds pixels deeper than 8 bits. Replace "
                                                                      "them by the 8-bit grey levels shown?")))
        return false;
    bool saved = false;
    std::string codecError;
    switch (saveActionFor(name, app.images.size())) {
    // A name that Save ignores returns true with no message.
    case SaveAction::nothing: return true;
    case SaveAction::singleImage:
        saved = writeRaster(name, app.current->raster, codecError);
        warnCodec(app, codecError);
        break;
    case SaveAction::tiffStack: {
        std::vector<cv::Mat> pages;
        // Every entry's raster becomes one page in list order, whether or not it is current.
        for (const auto& entry : app.images)
            pages.push_back(entry->raster);
        saved = writeTiffFile(name, pages);
        break;
    }
    // saved stays false here, so kUnableToSave follows this warning.
    case SaveAction::refuseStack: warn(app, kProductCaption, kStackNeedsTiff); break;
    }
    if (!saved)
        warn(app, name, kUnableToSave);
    return saved;
}

}  // namespace tarkel
