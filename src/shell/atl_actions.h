// atl's action table, assembled from the groups the subsystems contribute, and the texts made
// from its rows: the help, the man page and the bash completion.
#pragma once

#include <string>
#include <vector>

#include "document/atl_action.h"

namespace tarkel {

// Every group in the order the help lists them; the last holds the help action, which has no
// run: it is answered while the command line is read.
const std::vector<AtlActionGroup>& atlActionGroups();

// The row of an action spelled `name`; null when there is none.
const AtlAction* findAtlAction(const std::string& name);

// Every word the interpreter starts with, core words first, each in table order.
struct WordHelp {
    std::string name;
    std::string stackComment;
    std::string what;
};
std::vector<WordHelp> atlWords();

std::string atlUsage();
std::string atlManPage();
std::string atlBashCompletion();

}  // namespace tarkel
