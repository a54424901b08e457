// Zoom tracking: a borderless strip under the View tab's zoom button; the mouse's x on it sets
// the zoom while the view stays centred; any key or button ends it.
#pragma once

class QWidget;
class QLineEdit;

namespace tarkel {

class Workstation;

void startZoomTracking(Workstation& workstation, QWidget* button, QLineEdit* zoomEdit);

}  // namespace tarkel
