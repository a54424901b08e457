/*
 * Prints the canvas as one page. printCanvas runs the print dialog limited to page 1 and one copy.
 * printCanvasOn then renders the canvas into an image, scales it across the page width and draws
 * it. While the job runs, the main window is hidden and a non-modal box with an Abort button is
 * shown. Events are processed between steps so that a click can set the box's flag and make the
 * job abort the printer.
 */
#include "annotation/ui/printing.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "annotation/ui/canvas_widget.h"
#include "document/ui/workstation.h"

namespace tarkel {

namespace {

// The box shown while the page is made: its "Abort" sets the flag that the job checks between
// its steps.
class AbortBox : public QDialog {
public:
    AbortBox(QWidget* owner, const QString& deviceName) : QDialog(owner)
    {
        setObjectName("PRINTDLG");
        setWindowTitle(deviceName);
        auto* layout = new QVBoxLayout(this);
        auto* text = new QLabel("Print", this);
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
        auto* abort = new QPushButton("Abort", this);
        abort->setObjectName("1000");
        abort->setDefault(true);
        layout->addWidget(abort);
        connect(abort, &QPushButton::clicked, this, [this] {
            aborted = true;
            hide();
        });
    }
    bool aborted = false;
};

// Lets the box answer, then tells whether the job is to stop.
bool abortRequested(const AbortBox& box)
{
    // Processing events here is what lets an Abort click reach the box, since the job itself runs
    // without returning to the event loop.
    QApplication::processEvents();
    return box.aborted;
}

}  // namespace

QRect printPlacement(int pageWidth, int pageHeight, int canvasWidth, int canvasHeight)
{
    // An empty canvas gives an empty rectangle instead of a division by zero.
    if (canvasWidth <= 0 || canvasHeight <= 0)
        return {};
    // The height keeps the canvas's aspect ratio at full page width, computed in 64 bits. A 4800
    // by 6400 page with an 800 by 600 canvas gives height 3600 at y 1400.
    int height = static_cast<int>(static_cast<long long>(pageWidth) * canvasHeight / canvasWidth);
    return QRect(0, (pageHeight - height) / 2, pageWidth - 5, height);
}

bool printCanvasOn(Workstation& workstation, QPrinter& printer)
{
    CanvasWidget* canvas = workstation.canvas();
    QWidget* mainWindow = workstation.mainWindow();
    if (!canvas)
        return false;
    AbortBox box(mainWindow, printer.printerName());
    QPainter painter;
    // Returning false here happens before the window is hidden or the box is shown, so nothing
    // needs restoring.
    if (!painter.begin(&printer))
        return false;
    if (mainWindow)
        mainWindow->hide();
    box.show();
    QImage view = canvas->renderView();
    bool aborted = abortRequested(box);
    if (!aborted) {
        // Device pixels of the printable area, where the painter's origin lies.
        QRect placement = printPlacement(printer.width(), printer.height(), view.width(), view.height());
        painter.drawImage(placement, view, view.rect());
        aborted = abortRequested(box);
    }
    // Abort discards the spooled page, yet true is still returned because the job did start.
    if (aborted)
        printer.abort();
    painter.end();
    box.close();
    if (mainWindow)
        mainWindow->show();
    return true;
}

void printCanvas(Workstation& workstation)
{
    QPrinter printer;
    printer.setCopyCount(1);
    printer.setFromTo(1, 1);
    QPrintDialog dialog(&printer, workstation.mainWindow());
    dialog.setMinMax(1, 1);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printCanvasOn(workstation, printer);
}

}  // namespace tarkel
