// The actions of atl that store images in a database and load them back.
#pragma once

#include "document/atl_action.h"

namespace tarkel {

AtlActionGroup databaseActions();

}  // namespace tarkel
