// The actions of atl that preview and grab video.
#pragma once

#include "document/atl_action.h"

namespace tarkel {

AtlActionGroup captureActions();

}  // namespace tarkel
