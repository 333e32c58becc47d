// What the shared contract needs from the module it is linked into: the id of
// the module's description text. qx_plugin writes its definition from the
// module's resource header, so the contract itself is compiled once.
#pragma once

#include <windows.h>

namespace qx {

extern const UINT kDescriptionStringId;

}  // namespace qx
