// The actions of atl that read and write annotation files.
#pragma once

#include "document/atl_action.h"

namespace tarkel {

AtlActionGroup annotationActions();

}  // namespace tarkel
