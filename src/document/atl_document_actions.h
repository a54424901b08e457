// The actions of atl that work on the document: console lines, ATL files, the Batch and the
// image files.
#pragma once

#include "document/atl_action.h"

namespace tarkel {

AtlActionGroup documentActions();
// What atl runs when it is given no action: console lines from standard input.
const AtlAction& standardInputAction();

}  // namespace tarkel
