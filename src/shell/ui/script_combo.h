// The Batch group's script combo (1042): the .atl files of the script folder.
#pragma once

#include <string>

class QComboBox;

namespace tarkel {

// Lists the folder's .atl files into the combo (the folder becomes the current directory); the
// combo is enabled when it holds a name.
void listScriptsInto(QComboBox* combo, const std::string& folder);

// The path of a script chosen in the combo: in the script folder, or, when no folder is set
// (a cancelled "Home"), in the current directory, where the combo's names were listed from.
std::string scriptPath(const std::string& folder, const std::string& name);

}  // namespace tarkel
