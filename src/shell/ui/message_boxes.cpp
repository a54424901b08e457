/*
 * Answers the core's questions with modal Qt dialogs parented on the workstation's main window, so
 * each call blocks in exec() until the person replies. Every caption and text arrives as a local
 * 8-bit std::string and is converted with fromLocal8Bit before display. The wait cursor is not
 * drawn here but passed to the workstation's cursor setter.
 */
#include "shell/ui/message_boxes.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "document/ui/workstation.h"

namespace tarkel {

void MessageBoxInterface::warn(const std::string& caption, const std::string& text)
{
    QMessageBox box(QMessageBox::Warning, QString::fromLocal8Bit(caption), QString::fromLocal8Bit(text),
                    QMessageBox::Ok, ws_.mainWindow());
    box.exec();
}

bool MessageBoxInterface::askYesNo(const std::string& caption, const std::string& question)
{
    QMessageBox box(QMessageBox::Information, QString::fromLocal8Bit(caption), QString::fromLocal8Bit(question),
                    QMessageBox::Yes | QMessageBox::No, ws_.mainWindow());
    // Any way of closing the box other than pressing Yes returns false.
    return box.exec() == QMessageBox::Yes;
}

bool MessageBoxInterface::askYesNoDefaultNo(const std::string& caption, const std::string& question)
{
    QMessageBox box(QMessageBox::Warning, QString::fromLocal8Bit(caption), QString::fromLocal8Bit(question),
                    QMessageBox::Yes | QMessageBox::No, ws_.mainWindow());
    // Unlike askYesNo, both Enter and Escape choose No here, so only an explicit Yes goes ahead.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// The login dialog: unixODBC never asks for a password the connection string lacks.
bool MessageBoxInterface::askPassword(const std::string& caption, const std::string& prompt, std::string& password)
{
    bool ok = false;
    QString typed = QInputDialog::getText(ws_.mainWindow(), QString::fromLocal8Bit(caption),
                                          QString::fromLocal8Bit(prompt), QLineEdit::Password, {}, &ok);
    // On cancel the caller's password string keeps whatever it held before.
    if (ok)
        password = typed.toStdString();
    return ok;
}

// Turning the wait cursor off always restores the arrow, never a cursor that was set before.
void MessageBoxInterface::setWaitCursor(bool on) { ws_.setAppCursor(on ? AppCursor::Wait : AppCursor::Arrow); }

}  // namespace tarkel
