// "Print" of the View tab: what the canvas shows, as one page, across the page width and
// centred vertically.
#pragma once

#include <QRect>

class QPrinter;

namespace tarkel {

class Workstation;

// Where a canvas of w x h lands on a page with printable width P and height V.
QRect printPlacement(int pageWidth, int pageHeight, int canvasWidth, int canvasHeight);

// Prints the canvas on a printer already set up; false when the job could not start.
bool printCanvasOn(Workstation& workstation, QPrinter& printer);

// The button: the print dialog, then the page, with an "Abort" box while it spools.
void printCanvas(Workstation& workstation);

}  // namespace tarkel
