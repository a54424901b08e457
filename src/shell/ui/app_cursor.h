// The cursors the workstation shows: the system's arrow, I-beam, wait and cross, and its own
// "REF" cursor for picking a point or a contour on the canvas.
#pragma once

#include <QCursor>

#include "document/ui/workstation.h"

namespace tarkel {

QCursor appCursor(AppCursor cursor);

}  // namespace tarkel
