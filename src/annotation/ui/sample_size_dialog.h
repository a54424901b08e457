// The "Sample Size" dialog (SMPSZDLG): width and height of the sample-size oval or of the
// training samples.
#pragma once

#include <cstdint>

class QWidget;

namespace tarkel {

// Shows the two values; OK copies the edits back and gives true, Cancel gives false.
bool askSampleSize(QWidget* parent, uint32_t& width, uint32_t& height);

}  // namespace tarkel
