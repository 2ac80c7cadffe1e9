// The page build, embedded in the window executable (generated into the build directory).
#pragma once

#include "platform/assets.h"

namespace brindlemar {

AssetSet embedded_assets();

}  // namespace brindlemar
