// The registry on Windows: the Win32 API behind the registry seam.
#pragma once

#include "platform/reg/registry.h"

namespace qvl::reg {

// The one instance (Windows builds only).
Registry& Win32Registry();

}  // namespace qvl::reg
