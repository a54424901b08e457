// The actions of atl that measure the open images and filter their objects.
#pragma once

#include "document/atl_action.h"

namespace tarkel {

AtlActionGroup densityActions();

}  // namespace tarkel
