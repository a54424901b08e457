/*
 * Records and replays command lines for the document. executeAndRecord echoes and evaluates a
 * line, then appends it to batchText if it succeeded and pushes its end offset onto batchIndex.
 * splitBatchLines cuts the text back into lines from those offsets for saveBatch and undo. Undo
 * empties the Batch and the image's annotations, restores the loaded raster and re-executes all
 * lines but the last, recording them afresh. Every evaluation is followed by restoreImageCell, so
 * the next word still finds the image.
 */
#include "document/batch.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "document/file_replace.h"
#include "document/user_interface.h"
#include "script/console.h"
#include "script/console_line.h"
#include "script/text_format.h"
#include "document/file_kinds.h"

namespace tarkel {

namespace {

// Without a user interface (ui null) nothing is shown.
void waitCursor(AppState& app, bool on)
{
    if (app.ui)
        app.ui->setWaitCursor(on);
}

bool hasAtlExtension(const std::string& path) { return lowerCase(extensionOf(path)) == ".atl"; }

}  // namespace

bool executeAndRecord(AppState& app, std::string_view command)
{
    // The limit is checked before the trailing blank is added, so 258 characters is the longest
    // command accepted.
    if (command.size() > kMaxCommandChars) {
        consolePrint(app.console, "\nCommand of %zu characters refused: at most %zu.\n", command.size(),
                     kMaxCommandChars);
        return false;
    }
    std::string line(command);
    // The trailing blank separates commands inside batchText, so the whole text can be evaluated
    // as one line during replay.
    line += ' ';
    if (app.console)
        app.console->print(line + "\n");
    waitCursor(app, true);
    int result = evaluateLine(*app.interp, line);
    restoreImageCell(app);
    if (result)
        return false;
    // Only successful lines are recorded, and each offset counts the blank: recording "A" then
    // "BC" gives the text "A BC " and offsets 2 and 5.
    app.batchText += line;
    app.batchIndex.push_back(static_cast<int>(app.batchText.size()));
    return true;
}

int runConsoleLine(AppState& app, std::string_view line)
{
    int result = evaluateConsoleLine(*app.interp, line);
    restoreImageCell(app);
    return result;
}

std::vector<std::string> splitBatchLines(const std::string& batchText, const std::vector<int>& batchIndex)
{
    std::vector<std::string> lines;
    int start = 0;
    for (int end : batchIndex) {
        // An offset that does not advance or lies past the text is skipped with start unchanged,
        // so the next valid offset takes its text as well.
        if (end <= start || end > static_cast<int>(batchText.size()))
            continue;
        lines.push_back(batchText.substr(start, end - 1 - start));  // without the trailing blank
        start = end;
    }
    return lines;
}

bool saveBatch(AppState& app, const std::string& path)
{
    std::vector<std::string> lines = splitBatchLines(app.batchText, app.batchIndex);
    // A failed fprintf makes the writer return false, which writeFileReplacing reports as a failed
    // save.
    bool saved = writeFileReplacing(path, [&](std::FILE* file) {
        for (const std::string& line : lines)
            if (std::fprintf(file, "%s\n", line.c_str()) < 0)
                return false;
        return true;
    });
    if (!saved && app.ui)
        app.ui->warn(path, "Unable to save!");
    return saved;
}

std::vector<std::string> listScriptFolder(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // Changing into the folder first means a folder that cannot be entered gives an empty list;
    // the change stays in effect after return.
    std::filesystem::current_path(folder, ec);
    if (ec)
        return names;
    for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
        // A separate error code keeps an entry whose type cannot be read from ending the listing;
        // such an entry counts as not a directory.
        std::error_code typeError;
        if (!item.is_directory(typeError) && hasAtlExtension(item.path().string()))
            names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool runScriptFile(AppState& app, const std::string& path, bool replay)
{
    bool ok = true;
    std::ifstream in(path, std::ios::binary);
    if (in) {
        waitCursor(app, true);
        std::string line;
        while (std::getline(in, line)) {
            // Cuts at the first CR or LF, so files with CRLF line ends read as plain lines.
            line = line.substr(0, line.find_first_of("\r\n"));
            // A failing line marks the run as failed, but later lines still execute.
            if (!line.empty() && !executeAndRecord(app, line))
                ok = false;
        }
    } else {
        ok = false;
    }
    if (replay) {
        // The current image has just received the Batch line by line: replaying it there too
        // would apply the script twice.
        for (const auto& entry : app.images) {
            if (entry.get() == app.current)
                continue;
            writeImageCell(app, entry.get());
            // The whole Batch is evaluated as one line of blank-separated commands with the
            // imageCell naming the other entry, including commands recorded before this script.
            if (evaluateLine(*app.interp, app.batchText)) {
                ok = false;
                break;
            }
        }
        // The imageCell names the current entry again, even after a failed replay.
        writeImageCell(app, app.current);
    }
    waitCursor(app, false);
    return ok;
}

bool undoLastCommand(AppState& app)
{
    if (!canUndo(app) || !app.current)
        return false;
    ImageEntry& entry = *app.current;
    if (entry.loadedCopy.empty()) {
        if (app.ui)
            app.ui->warn(kProductCaption, "Unable to undo: the image has no copy as loaded.");
        return false;
    }
    waitCursor(app, true);
    // All offsets but the last drop the last command; canUndo guarantees at least two offsets, so
    // at least one line is replayed.
    std::vector<int> index(app.batchIndex.begin(), app.batchIndex.end() - 1);
    std::vector<std::string> lines = splitBatchLines(app.batchText, index);
    // The Batch is emptied first because executeAndRecord appends each replayed line again.
    app.batchText.clear();
    app.batchIndex.clear();
    if (app.console)
        app.console->clear();
    entry.mask.release();
    entry.contours.clear();
    entry.labels.clear();
    entry.selectedContour = 0;
    // A clone, so later commands cannot change the kept copy.
    entry.raster = entry.loadedCopy.clone();
    // Results are ignored: a line that now fails is simply not recorded again.
    for (const std::string& line : lines)
        executeAndRecord(app, line);
    waitCursor(app, false);
    return true;
}

void loadStartupScript(AppState& app, const std::string& startupFile, const std::string& folder)
{
    size_t start = startupFile.find_first_not_of(" \t\n\r");
    if (start == std::string::npos)
        return;
    // Only the first token without blanks counts: "  run.atl extra" gives "run.atl".
    std::string name = startupFile.substr(start, startupFile.find_first_of(" \t\n\r", start) - start);
    if (!hasAtlExtension(name))
        return;
    // Cut first, then resolve: a blank in the folder's own path must not cut the name.
    std::filesystem::path path(name);
    if (path.is_relative() && !folder.empty())
        path = std::filesystem::path(folder) / path;
    // A file that cannot be opened is ignored without a message.
    loadScriptSource(app, path.string());
}

bool loadScriptSource(AppState& app, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // The load's result is not reported; only a file that cannot be opened returns false.
    loadScriptStream(*app.interp, in);
    restoreImageCell(app);
    return true;
}

bool canChooseScriptFolder(const AppState& app) { return app.current && !app.current->raster.empty(); }
bool canSaveBatch(const AppState& app) { return !app.batchText.empty(); }
bool canUndo(const AppState& app) { return app.batchIndex.size() >= 2; }

}  // namespace tarkel
