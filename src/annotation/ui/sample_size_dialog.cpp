/*
 * Builds the Sample Size dialog in page units, with width and height number edits and OK as the
 * default button. The values passed in are shown in the edits. They are overwritten only when the
 * dialog is accepted.
 */
#include "annotation/ui/sample_size_dialog.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "shell/ui/dialog_controls.h"

namespace tarkel {

bool askSampleSize(QWidget* parent, uint32_t& width, uint32_t& height)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("SMPSZDLG"));
    dialog.setWindowTitle(QStringLiteral("Sample Size"));
    const Units u = Units::Page;
    dialog.resize(dialogRect(u, 0, 0, 92, 46).size());
    addText(&dialog, QStringLiteral("Width:"), dialogRect(u, 4, 6, 26, 9));
    QLineEdit* widthEdit = addEdit(&dialog, 1006, dialogRect(u, 32, 5, 26, 10), EditKind::Number);
    addText(&dialog, QStringLiteral("Height:"), dialogRect(u, 4, 19, 26, 9));
    QLineEdit* heightEdit = addEdit(&dialog, 1007, dialogRect(u, 32, 18, 26, 10), EditKind::Number);
    QPushButton* ok = addButton(&dialog, 1, QStringLiteral("OK"), dialogRect(u, 62, 5, 26, 12));
    QPushButton* cancel = addButton(&dialog, 2, QStringLiteral("Cancel"), dialogRect(u, 62, 20, 26, 12));
    ok->setDefault(true);
    writeNumber(widthEdit, width);
    writeNumber(heightEdit, height);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Cancel, Escape or closing the window leaves width and height untouched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Whatever readNumber makes of the edits is stored, a zero included, so rejecting a zero side
    // is up to the caller.
    width = readNumber(widthEdit);
    height = readNumber(heightEdit);
    return true;
}

}  // namespace tarkel
