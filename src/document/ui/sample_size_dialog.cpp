/*
 * Builds a modal form with two number edits and OK/Cancel on each call. The dialog lives on the
 * stack, so its edits still exist when they are read after exec and go with it on return.
 */
#include "document/ui/sample_size_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "document/ui/number_edit.h"

namespace tarkel {

std::optional<cv::Size> askSampleSize(QWidget* parent, cv::Size preset)
{
    QDialog dialog(parent);
    // The "DLG" name and the numeric control names are what findDialog and findControl search by.
    dialog.setObjectName("SMPSZDLG");
    dialog.setWindowTitle("Sample Size");
    auto* layout = new QFormLayout(&dialog);
    QLineEdit* width = makeNumberEdit(&dialog, 1006);
    QLineEdit* height = makeNumberEdit(&dialog, 1007);
    width->setText(QString::number(preset.width));
    height->setText(QString::number(preset.height));
    layout->addRow("Width:", width);
    layout->addRow("Height:", height);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("1");
    // As the default button, OK also confirms on Enter in either field.
    ok->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("2");
    layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // A field left empty reads 0, and one beyond the int range reads INT_MAX.
    return cv::Size(numberEditValue(width), numberEditValue(height));
}

}  // namespace tarkel
