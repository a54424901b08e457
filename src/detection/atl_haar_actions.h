// The actions of atl that write samples, train cascades and detect with them, and the options
// that set the Haar tab's values for them.
#pragma once

#include "document/atl_action.h"

namespace tarkel {

AtlActionGroup haarActions();
AtlActionGroup haarOptions();

}  // namespace tarkel
