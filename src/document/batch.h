// Command recording: the Batch of recorded command lines, script files, replay on every open
// image, Undo, and the start-up script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "document/app_state.h"

namespace tarkel {

// The longest command line: with its trailing blank and a NUL it fills 260 bytes.
constexpr size_t kMaxCommandChars = 258;

// Echoes the command (with its trailing blank and a line feed) into the console, evaluates it
// and, if it succeeded, appends it to the Batch. True when recorded. A command longer than 258
// characters is refused with a message and not evaluated.
bool executeAndRecord(AppState& app, std::string_view command);

// A line typed into the console and sent with Enter: evaluated, never recorded; a failure is
// reported with "\nUnable to %s". The imageCell is put back if the line emptied the stack.
int runConsoleLine(AppState& app, std::string_view line);

// The recorded commands without their trailing blanks, in order. Offsets beyond the text are
// ignored.
std::vector<std::string> splitBatchLines(const std::string& batchText, const std::vector<int>& batchIndex);

// Writes one recorded command per line. False (after the warning "Unable to save!" captioned
// with the path) when the file cannot be written.
bool saveBatch(AppState& app, const std::string& path);

// The names of the .atl files in the folder (the extension in any letter case), which becomes
// the process's current folder.
std::vector<std::string> listScriptFolder(const std::string& folder);

// Executes and records every non-empty line of the file on the current image, then (with replay)
// evaluates the whole Batch once on every other open image in list order, stopping at the first
// image where it fails; so each image receives the script once. True when every line and the
// replay succeeded.
bool runScriptFile(AppState& app, const std::string& path, bool replay);

// Rebuilds the current image from its kept copy by replaying the Batch without its last
// command. False, with nothing changed, while fewer than two commands are recorded or when the
// image has no kept copy (then with a warning).
bool undoLastCommand(AppState& app);

// Loads the first token of the start-up argument as ATL source when it names an .atl file; a
// relative name is taken from `folder` (the folder the program started in).
void loadStartupScript(AppState& app, const std::string& startupFile, const std::string& folder);
// Loads a file as ATL source, as at start-up; false when it cannot be opened.
bool loadScriptSource(AppState& app, const std::string& path);

// Enabling of the Batch group ("Home" needs a current image; the script combo needs names).
bool canChooseScriptFolder(const AppState& app);
bool canSaveBatch(const AppState& app);
bool canUndo(const AppState& app);

}  // namespace tarkel
