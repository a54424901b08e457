// The rows of atl's action table. Each subsystem contributes the actions it owns as a group of
// rows; atl parses its arguments, runs them and writes its help, man page and completion from
// the rows alone, so an action is added by adding its row.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/app_state.h"

namespace tarkel {

class StdoutConsole;

// What an action runs against: the document and the console of one atl run.
struct AtlContext {
    AppState& app;
    StdoutConsole& console;
    int actionIndex = 0;        // the position of the running action among those given
    std::string_view action;    // its name, for its messages
};

using AtlArguments = std::vector<std::string>;

struct AtlAction {
    // The spelling on the command line; a second one follows after ", ".
    std::string_view name;
    // One upper-case word per argument the action takes ("PATH", "FOLDER BACKGROUND.tif");
    // a word of lower-case choices parted by '|' lists what the argument may be.
    std::string_view arguments = {};
    // One paragraph; the help text wraps it, the man page leaves that to man.
    std::string_view help = {};
    // Runs the action; 0 when it succeeded, 1 when it failed.
    std::function<int(AtlContext&, const AtlArguments&)> run = {};
    // Checks the first argument while the command line is read: the fault ("needs a number,
    // not 'x'") makes a usage error; empty when the argument serves.
    std::function<std::string(const std::string&)> check = {};
    // What a usage error says the action lacks when its arguments are missing.
    std::string_view missing = "an argument";
};

// The rows one subsystem contributes, under a heading when they are the options of others.
struct AtlActionGroup {
    std::span<const AtlAction> actions;
    std::string_view heading = {};
    // Called after the last action of the run, to let go of what the group's actions hold.
    std::function<void(AtlContext&)> finish = {};
};

// The words of a row's `arguments`, and the spellings of its `name`.
std::vector<std::string_view> atlArgumentWords(const AtlAction& action);
std::vector<std::string_view> atlActionNames(const AtlAction& action);

// Prints the running action's fault to standard error: "atl: " and its name before `text`
// (": no image is open", " needs two recorded commands").
void atlFault(const AtlContext& context, const std::string& text);

// An action's status from an operation's success.
inline int atlStatus(bool done) { return done ? 0 : 1; }

// A whole argument that is a count from 0 to INT32_MAX.
bool readAtlCount(const std::string& text, int& value);

}  // namespace tarkel
