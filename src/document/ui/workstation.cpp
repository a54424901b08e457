/*
 * Finds dialogs and controls by their object names: templates end in "DLG", and controls carry
 * their ids in decimal.
 */
#include "document/ui/workstation.h"

#include <QWidget>

namespace tarkel {

namespace {

// A dialog's template name ends in "DLG"; its controls are named by their ids.
bool isDialog(const QObject* object) { return object->objectName().endsWith(QLatin1String("DLG")); }

QWidget* findIn(QObject* parent, const QString& name)
{
    for (QObject* child : parent->children()) {
        // The search does not descend into nested dialogs, so an id finds this dialog's control
        // and not a same-numbered one in a child dialog.
        if (!child->isWidgetType() || isDialog(child))
            continue;
        if (child->objectName() == name)
            return static_cast<QWidget*>(child);
        // Depth-first: a match under an earlier child wins over a later sibling.
        if (QWidget* found = findIn(child, name))
            return found;
    }
    return nullptr;
}

}  // namespace

QWidget* findControl(QWidget* dialog, int id) { return dialog ? findIn(dialog, QString::number(id)) : nullptr; }

QWidget* findDialog(QWidget* mainWindow, const char* templateName)
{
    if (!mainWindow)
        return nullptr;
    if (mainWindow->objectName() == QLatin1String(templateName))
        return mainWindow;
    // findChild searches every descendant, nested dialogs included.
    return mainWindow->findChild<QWidget*>(QLatin1String(templateName));
}

}  // namespace tarkel
