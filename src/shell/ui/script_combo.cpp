#include "shell/ui/script_combo.h"

#include <QComboBox>

#include "document/batch.h"

namespace tarkel {

void listScriptsInto(QComboBox* combo, const std::string& folder)
{
    combo->clear();
    for (const std::string& name : listScriptFolder(folder))
        combo->addItem(QString::fromLocal8Bit(name));
    combo->setCurrentIndex(-1);  // so that choosing the first name is a change
    combo->setEnabled(combo->count() > 0);
}

std::string scriptPath(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "/" + name;
}

}  // namespace tarkel
